// Reading the binary dialog templates of compiled resources: DLGTEMPLATE with
// DLGITEMTEMPLATE items and DLGTEMPLATEEX with DLGITEMTEMPLATEEX items. Every
// read is bounded by the image's size.
#include <cstring>

#include "codepage.h"
#include "dialogs.h"

namespace winhost {
namespace {

constexpr WORD kOrdinalMarker = 0xFFFF;
constexpr WORD kExtendedSignature = 0xFFFF;

// Reads a template front to back through one cursor, position_. Each read either takes all its
// bytes and moves the cursor past them, or answers false, and the callers give up at the first
// false. position_ is never larger than size_, which every bounds check here relies on.
class Reader {
public:
    Reader(const BYTE* data, size_t size) : data_(data), size_(size) {}

    bool Word(WORD& value) { return Bytes(&value, sizeof value); }
    bool Dword(DWORD& value) { return Bytes(&value, sizeof value); }
    // Coordinates are signed 16-bit values in the template. Reading them through int16_t keeps the
    // sign, so the bytes F6 FF give -10 and not 65526.
    bool Short(int& value) {
        int16_t raw = 0;
        if (!Bytes(&raw, sizeof raw)) return false;
        value = raw;
        return true;
    }
    bool Byte(BYTE& value) { return Bytes(&value, sizeof value); }

    // A zero-terminated UTF-16 string, converted to ANSI.
    bool String(std::string& out) {
        // The text is gathered as UTF-8 and converted once at the end, so out is untouched when
        // the data runs out before the terminating zero.
        std::string utf8;
        for (;;) {
            WORD unit = 0;
            if (!Word(unit)) return false;
            if (unit == 0) break;
            uint32_t point = unit;
            // Characters above 0xFFFF take two units. For D83D DE00 the sum is 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            if (unit >= 0xD800 && unit < 0xDC00) {
                WORD low = 0;
                if (!Word(low)) return false;
                point = 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (low - 0xDC00u);
            }
            AppendUtf8(utf8, point);
        }
        out = Utf8ToAnsi(utf8);
        return true;
    }

    // A string or an ordinal (0xFFFF followed by a number); 0 means neither.
    bool StringOrOrdinal(std::string& text, WORD& ordinal) {
        text.clear();
        ordinal = 0;
        WORD first = 0;
        // Only looks at the first word, because when it is no marker it is already the string's
        // first character and String must read it again. A first word of 0 thus gives an empty
        // text and ordinal 0.
        if (!Peek(first)) return false;
        if (first == kOrdinalMarker) {
            position_ += 2;
            return Word(ordinal);
        }
        return String(text);
    }

    // Rounds the cursor up to a multiple of alignment, counted from the start of the template and
    // not from its address in memory: with 4, position 18 becomes 20 and 20 stays 20. Padding that
    // would pass the end is refused, which keeps position_ within size_.
    bool AlignTo(size_t alignment) {
        size_t aligned = (position_ + alignment - 1) / alignment * alignment;
        if (aligned > size_) return false;
        position_ = aligned;
        return true;
    }

    bool Take(size_t count, std::vector<BYTE>& out) {
        if (count > size_ - position_) return false;
        out.assign(data_ + position_, data_ + position_ + count);
        position_ += count;
        return true;
    }

private:
    bool Bytes(void* out, size_t count) {
        // Compares with what is left instead of adding count to position_, so a huge count cannot
        // wrap around. The copy is by memcpy since the fields may lie at odd addresses.
        if (count > size_ - position_) return false;
        std::memcpy(out, data_ + position_, count);
        position_ += count;
        return true;
    }
    bool Peek(WORD& value) {
        if (sizeof value > size_ - position_) return false;
        std::memcpy(&value, data_ + position_, sizeof value);
        return true;
    }
    // Writes one code point as one to four bytes, six bits in each byte after the first. 0x20AC
    // takes the three-byte branch and becomes E2 82 AC.
    static void AppendUtf8(std::string& out, uint32_t point) {
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += static_cast<char>(0xC0 | (point >> 6));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            out += static_cast<char>(0xE0 | (point >> 12));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (point >> 18));
            out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        }
    }

    const BYTE* data_;
    size_t size_;
    size_t position_ = 0;
};

// Turns the class ordinals of the standard controls into their names. Other ordinals become a
// number sign and the decimal value, so 0x0086 gives "#134".
std::string PredefinedClass(WORD ordinal) {
    switch (ordinal) {
    case 0x0080: return "Button";
    case 0x0081: return "Edit";
    case 0x0082: return "Static";
    case 0x0083: return "ListBox";
    case 0x0084: return "ScrollBar";
    case 0x0085: return "ComboBox";
    default: return "#" + std::to_string(ordinal);
    }
}

bool ReadItem(Reader& reader, bool extended, DialogItem& item) {
    // Each item begins on a four-byte boundary, while the strings and creation data before it can
    // end anywhere. Without this step the fields of the next item would be read shifted.
    if (!reader.AlignTo(4)) return false;
    if (extended) {
        // The extended form has a help id first and the extended style before the style; the old
        // form has the two styles the other way round. The help id is read only to get past it.
        DWORD helpId = 0;
        if (!reader.Dword(helpId) || !reader.Dword(item.exStyle) || !reader.Dword(item.style)) return false;
    } else {
        if (!reader.Dword(item.style) || !reader.Dword(item.exStyle)) return false;
    }
    if (!reader.Short(item.x) || !reader.Short(item.y) || !reader.Short(item.cx) || !reader.Short(item.cy)) return false;
    if (extended) {
        if (!reader.Dword(item.id)) return false;
    } else {
        // The old form stores the id in 16 bits and the extended form in 32, so it needs its own
        // read to keep the following fields in place.
        WORD id = 0;
        if (!reader.Word(id)) return false;
        item.id = id;
    }
    WORD ordinal = 0;
    if (!reader.StringOrOrdinal(item.className, ordinal)) return false;
    if (ordinal != 0) item.className = PredefinedClass(ordinal);
    if (!reader.StringOrOrdinal(item.text, ordinal)) return false;
    WORD extraCount = 0;
    if (!reader.Word(extraCount)) return false;
    // In the old form the count includes its own word.
    size_t extra = extraCount;
    // An old count of 6 therefore leaves 4 bytes of data, and a count of 0 stays 0 for an item
    // without any.
    if (!extended && extra >= 2) extra -= 2;
    return reader.Take(extra, item.creationData);
}

}  // namespace

bool ParseDialogTemplate(const BYTE* data, size_t size, DialogTemplate& out) {
    if (data == nullptr) return false;
    // Clears what an earlier parse left in out. After a failure further on, out can hold a partly
    // filled template, so callers must go by the return value.
    out = DialogTemplate{};
    Reader reader(data, size);
    WORD version = 0, signature = 0;
    {
        // A second reader looks at the first two words, leaving the main one at offset 0. In the
        // old form these words are the two halves of the style, which must then be read again as
        // one DWORD.
        Reader probe(data, size);
        if (!probe.Word(version) || !probe.Word(signature)) return false;
    }
    out.extended = version == 1 && signature == kExtendedSignature;
    WORD count = 0;
    if (out.extended) {
        DWORD helpId = 0;
        if (!reader.Word(version) || !reader.Word(signature) || !reader.Dword(helpId) || !reader.Dword(out.exStyle) ||
            !reader.Dword(out.style)) {
            return false;
        }
    } else if (!reader.Dword(out.style) || !reader.Dword(out.exStyle)) {
        return false;
    }
    if (!reader.Word(count) || !reader.Short(out.x) || !reader.Short(out.y) || !reader.Short(out.cx) ||
        !reader.Short(out.cy)) {
        return false;
    }
    std::string menu;
    WORD ordinal = 0;
    if (!reader.StringOrOrdinal(menu, ordinal)) return false;
    if (!reader.StringOrOrdinal(out.className, ordinal)) return false;
    // As with items, an ordinal class becomes a number sign and its decimal value: 0x8002 gives
    // "#32770".
    if (ordinal != 0) out.className = "#" + std::to_string(ordinal);
    if (!reader.String(out.title)) return false;
    // The font fields are in the data only when this style bit is set. Reading them without it
    // would eat into the first item.
    if ((out.style & DS_SETFONT) != 0) {
        WORD points = 0;
        if (!reader.Word(points)) return false;
        out.pointSize = points;
        if (out.extended) {
            WORD weight = 0;
            BYTE italic = 0, charset = 0;
            // The character set is not kept, but its byte must be consumed for the face name to
            // start at the right place.
            if (!reader.Word(weight) || !reader.Byte(italic) || !reader.Byte(charset)) return false;
            out.weight = weight;
            out.italic = italic != 0;
        }
        if (!reader.String(out.faceName)) return false;
    }
    for (WORD i = 0; i < count; ++i) {
        DialogItem item;
        if (!ReadItem(reader, out.extended, item)) return false;
        out.items.push_back(std::move(item));
    }
    return true;
}

}  // namespace winhost
