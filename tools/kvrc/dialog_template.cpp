// DIALOG and DIALOGEX statements to DLGTEMPLATE / DLGTEMPLATEEX images with
// their DLGITEMTEMPLATE(EX) items, in dialog units as written.
#include <strings.h>

#include "resource_script.h"

namespace kvrc {
namespace {

constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t DS_SETFONT = 0x0040;

// The predefined window classes are written as atoms.
constexpr uint16_t kButtonAtom = 0x0080;
constexpr uint16_t kEditAtom = 0x0081;
constexpr uint16_t kStaticAtom = 0x0082;
constexpr uint16_t kListBoxAtom = 0x0083;
constexpr uint16_t kScrollBarAtom = 0x0084;
constexpr uint16_t kComboBoxAtom = 0x0085;
// Stands before the number in a menu, class or text field, so that the number is not taken for the
// first character of a string.
constexpr uint16_t kOrdinalMark = 0xFFFF;
// The same value as kOrdinalMark in another role: as the second word of the image it tells a
// DLGTEMPLATEEX from a DLGTEMPLATE, which begins with its 32-bit style.
constexpr uint16_t kExtendedSignature = 0xFFFF;

// A name-or-ordinal field: a string, or 0xFFFF and a number; empty is 0.
struct SzOrOrdinal {
    // Decides which of the other two members PutField writes; the other one is ignored. A fresh
    // field therefore counts as an empty string.
    bool isOrdinal = false;
    uint16_t ordinal = 0;
    std::u16string text;
};

// One item between BEGIN and END, in the same form for DIALOG and DIALOGEX. The plain image has no
// place for helpId and takes just the low 16 bits of id.
struct Control {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    uint32_t helpId = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;
    SzOrOrdinal windowClass;
    SzOrOrdinal text;
};

// Gathers the whole statement before a byte is written, because the header holds the final style
// and the number of controls, and both depend on lines further down the script.
struct Dialog {
    // Holds as long as the script gives no STYLE: 0x80880000. A STYLE statement replaces it whole
    // instead of adding to it.
    uint32_t style = WS_POPUP | WS_BORDER | WS_SYSMENU;
    uint32_t exStyle = 0;
    uint32_t helpId = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    SzOrOrdinal menu;
    SzOrOrdinal windowClass;
    std::u16string caption;
    // Kept apart from the text so that CAPTION "" still turns on WS_CAPTION.
    bool captionGiven = false;
    bool hasFont = false;
    uint16_t pointSize = 0;
    uint16_t weight = 0;
    uint8_t italic = 0;
    uint8_t charset = 1;
    std::u16string typeface;
    std::vector<Control> controls;
};

// The ordinal 101 goes out as the words 0xFFFF 0x0065. A text goes out as its UTF-16 units and a
// terminator, so an empty one is the single word 0.
void PutField(rcformat::Bytes& out, const SzOrOrdinal& field) {
    if (field.isOrdinal) {
        rcformat::PutWord(out, kOrdinalMark);
        rcformat::PutWord(out, field.ordinal);
    } else {
        rcformat::PutUtf16(out, field.text, true);
    }
}

SzOrOrdinal Ordinal(uint16_t value) {
    SzOrOrdinal field;
    field.isOrdinal = true;
    field.ordinal = value;
    return field;
}

// The narrowed copy serves only the comparison, which ignores case: "Button" becomes the atom
// 0x0080. A class that is not in the list keeps its name exactly as passed in.
SzOrOrdinal ClassByName(const std::u16string& name) {
    std::string ascii(name.begin(), name.end());
    struct Known {
        const char* name;
        uint16_t atom;
    };
    for (Known known : {Known{"BUTTON", kButtonAtom}, Known{"EDIT", kEditAtom}, Known{"STATIC", kStaticAtom},
                        Known{"LISTBOX", kListBoxAtom}, Known{"SCROLLBAR", kScrollBarAtom},
                        Known{"COMBOBOX", kComboBoxAtom}}) {
        if (strcasecmp(ascii.c_str(), known.name) == 0) return Ordinal(known.atom);
    }
    SzOrOrdinal field;
    field.text = name;
    return field;
}

// A quoted string keeps its case, a bare name is put in upper case, and anything else must be a
// number, which is cut to 16 bits.
SzOrOrdinal ReadSzOrOrdinal(TokenReader& reader) {
    if (reader.Peek().kind == TokenKind::String) {
        SzOrOrdinal field;
        field.text = reader.Text();
        return field;
    }
    if (reader.Peek().kind == TokenKind::Name) {
        std::string name = reader.Next().text;
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        SzOrOrdinal field;
        field.text = std::u16string(name.begin(), name.end());
        return field;
    }
    return Ordinal(static_cast<uint16_t>(reader.Number()));
}

// The comma is optional, but Number takes a following minus as a subtraction: "10, -5" is two
// coordinates, while "10 -5" is the single value 5. A negative value arrives wrapped to 32 bits,
// and the cast gives it its sign back.
int16_t Coordinate(TokenReader& reader) {
    reader.Accept(",");
    return static_cast<int16_t>(reader.Number());
}

void ReadRectangle(TokenReader& reader, Control& control) {
    control.x = Coordinate(reader);
    control.y = Coordinate(reader);
    control.cx = Coordinate(reader);
    control.cy = Coordinate(reader);
}

// The optional tail of a control: [, style [, exstyle [, helpid]]].
void ReadOptionalStyles(TokenReader& reader, Control& control, uint32_t defaultStyle, bool extended) {
    // Set before the first return, so a control without a tail still gets its full default. Style
    // then starts from the same default, so a written style adds to it, and NOT can take bits
    // away.
    control.style = defaultStyle;
    if (!reader.Accept(",")) return;
    control.style = reader.Style(defaultStyle);
    if (!reader.Accept(",")) return;
    control.exStyle = reader.Number();
    if (extended && reader.Accept(",")) control.helpId = reader.Number();
}

struct ControlKind {
    const char* keyword;
    uint16_t classAtom;
    uint32_t style;  // besides WS_CHILD and WS_VISIBLE
    // False for EDITTEXT, whose first argument is the id; its text field in the image stays empty.
    bool hasText;
};

// The order of the rows is free, because Accept compares whole tokens: CHECKBOX cannot match the
// start or the end of another keyword.
constexpr ControlKind kControlKinds[] = {
    {"LTEXT", kStaticAtom, 0x0000 | WS_GROUP, true},
    {"CTEXT", kStaticAtom, 0x0001 | WS_GROUP, true},
    {"RTEXT", kStaticAtom, 0x0002 | WS_GROUP, true},
    {"EDITTEXT", kEditAtom, 0x0000 | WS_BORDER | WS_TABSTOP, false},
    {"PUSHBUTTON", kButtonAtom, 0x0000 | WS_TABSTOP, true},
    {"DEFPUSHBUTTON", kButtonAtom, 0x0001 | WS_TABSTOP, true},
    {"GROUPBOX", kButtonAtom, 0x0007, true},
    {"CHECKBOX", kButtonAtom, 0x0002 | WS_TABSTOP, true},
    {"AUTOCHECKBOX", kButtonAtom, 0x0003 | WS_TABSTOP, true},
    {"RADIOBUTTON", kButtonAtom, 0x0004, true},
    {"AUTORADIOBUTTON", kButtonAtom, 0x0009, true},
};

// Reads one control and leaves the reader at the token after it. The general CONTROL form names
// its class and has its style before the rectangle; the keyword forms take the class from the
// table and have the style after it.
Control ReadControl(TokenReader& reader, bool extended) {
    Control control;
    if (reader.Accept("CONTROL")) {
        // CONTROL text, id, class, style, x, y, cx, cy [, exstyle [, helpid]]
        control.text = ReadSzOrOrdinal(reader);
        reader.Accept(",");
        control.id = reader.Number();
        reader.Accept(",");
        control.windowClass = reader.Peek().kind == TokenKind::String ? ClassByName(reader.Text()) : ReadSzOrOrdinal(reader);
        // Also turns an unquoted class into its atom: the bare name Button arrives as BUTTON and
        // becomes 0x0080. A class given as a number is already an ordinal and is left alone.
        if (!control.windowClass.isOrdinal) control.windowClass = ClassByName(control.windowClass.text);
        reader.Accept(",");
        // Child and visible are implied here too: NOT WS_VISIBLE alone turns 0x50000000 into
        // 0x40000000.
        control.style = reader.Style(WS_CHILD | WS_VISIBLE);
        ReadRectangle(reader, control);
        if (reader.Accept(",")) {
            control.exStyle = reader.Number();
            if (extended && reader.Accept(",")) control.helpId = reader.Number();
        }
        return control;
    }
    for (const ControlKind& kind : kControlKinds) {
        if (!reader.Accept(kind.keyword)) continue;
        if (kind.hasText) {
            control.text = ReadSzOrOrdinal(reader);
            reader.Accept(",");
        }
        control.id = reader.Number();
        ReadRectangle(reader, control);
        control.windowClass = Ordinal(kind.classAtom);
        // For LTEXT the default is 0x50020000, for DEFPUSHBUTTON 0x50010001. The tail may drop one
        // of these bits again, for instance with NOT WS_GROUP.
        ReadOptionalStyles(reader, control, WS_CHILD | WS_VISIBLE | kind.style, extended);
        return control;
    }
    // Nothing is returned after this call, so the function relies on Error not coming back.
    reader.Error("unknown control statement '" + reader.Peek().text + "'");
}

void ReadDialogStatements(TokenReader& reader, Dialog& dialog, bool extended) {
    // Statements may come in any order, and a repeated one overwrites the earlier value. The loop
    // stops in front of BEGIN without consuming it; ParseDialog does that.
    while (!reader.IsBegin()) {
        if (reader.AtEnd()) reader.Error("BEGIN expected");
        if (reader.Accept("STYLE")) {
            // Starts from 0, not from the default in Dialog, so popup, border and system menu must
            // be named again if they are wanted.
            dialog.style = reader.Style(0);
        } else if (reader.Accept("EXSTYLE")) {
            dialog.exStyle = reader.Number();
        } else if (reader.Accept("CAPTION")) {
            dialog.caption = reader.Text();
            dialog.captionGiven = true;
        } else if (reader.Accept("FONT")) {
            dialog.hasFont = true;
            dialog.pointSize = static_cast<uint16_t>(reader.Number());
            reader.Accept(",");
            dialog.typeface = reader.Text();
            // Only DIALOGEX has weight, italic and charset. In a plain DIALOG the comma stays
            // unread, and the next turn of the loop reports it as an unknown statement.
            if (extended && reader.Accept(",")) {
                dialog.weight = static_cast<uint16_t>(reader.Number());
                if (reader.Accept(",")) dialog.italic = static_cast<uint8_t>(reader.Number());
                if (reader.Accept(",")) dialog.charset = static_cast<uint8_t>(reader.Number());
            }
        } else if (reader.Accept("CLASS")) {
            dialog.windowClass = ReadSzOrOrdinal(reader);
        } else if (reader.Accept("MENU")) {
            dialog.menu = ReadSzOrOrdinal(reader);
        } else if (reader.Accept("LANGUAGE")) {
            // The dialog's language is the script's; the statement is accepted.
            reader.Number();
            reader.Accept(",");
            reader.Number();
        } else if (reader.Accept("CHARACTERISTICS") || reader.Accept("VERSION")) {
            reader.Number();
        } else {
            reader.Error("unknown dialog statement '" + reader.Peek().text + "'");
        }
    }
}

// The fixed part is 18 bytes: style, extended style, count and rectangle. Field order and widths
// are those of DLGTEMPLATE, so nothing may be moved or widened.
rcformat::Bytes EncodeDialog(const Dialog& dialog) {
    rcformat::Bytes out;
    rcformat::PutDword(out, dialog.style);
    rcformat::PutDword(out, dialog.exStyle);
    rcformat::PutWord(out, static_cast<uint16_t>(dialog.controls.size()));
    for (int16_t value : {dialog.x, dialog.y, dialog.cx, dialog.cy}) rcformat::PutWord(out, static_cast<uint16_t>(value));
    PutField(out, dialog.menu);
    PutField(out, dialog.windowClass);
    rcformat::PutUtf16(out, dialog.caption, true);
    // The style bit, not hasFont, decides, because the bit is what tells a reader of the template
    // that font fields follow the caption.
    if (dialog.style & DS_SETFONT) {
        rcformat::PutWord(out, dialog.pointSize);
        rcformat::PutUtf16(out, dialog.typeface, true);
    }
    for (const Control& control : dialog.controls) {
        // Items must start on a 4-byte boundary. With no menu, class or font, the caption "A" ends
        // the header at 18 + 2 + 2 + 4 = 26 bytes, so two bytes of padding come before the first
        // item.
        rcformat::AlignTo(out, 4);
        rcformat::PutDword(out, control.style);
        rcformat::PutDword(out, control.exStyle);
        for (int16_t value : {control.x, control.y, control.cx, control.cy}) rcformat::PutWord(out, static_cast<uint16_t>(value));
        rcformat::PutWord(out, static_cast<uint16_t>(control.id));
        PutField(out, control.windowClass);
        PutField(out, control.text);
        rcformat::PutWord(out, 0);  // no creation data
    }
    return out;
}

// Not just EncodeDialog with extra fields: the style comes after the extended style here, both in
// the header and in the items, and each item's id takes 32 bits instead of 16.
rcformat::Bytes EncodeDialogEx(const Dialog& dialog) {
    rcformat::Bytes out;
    rcformat::PutWord(out, 1);
    rcformat::PutWord(out, kExtendedSignature);
    rcformat::PutDword(out, dialog.helpId);
    rcformat::PutDword(out, dialog.exStyle);
    rcformat::PutDword(out, dialog.style);
    rcformat::PutWord(out, static_cast<uint16_t>(dialog.controls.size()));
    for (int16_t value : {dialog.x, dialog.y, dialog.cx, dialog.cy}) rcformat::PutWord(out, static_cast<uint16_t>(value));
    PutField(out, dialog.menu);
    PutField(out, dialog.windowClass);
    rcformat::PutUtf16(out, dialog.caption, true);
    if (dialog.style & DS_SETFONT) {
        rcformat::PutWord(out, dialog.pointSize);
        rcformat::PutWord(out, dialog.weight);
        out.push_back(dialog.italic);
        out.push_back(dialog.charset);
        rcformat::PutUtf16(out, dialog.typeface, true);
    }
    for (const Control& control : dialog.controls) {
        rcformat::AlignTo(out, 4);
        rcformat::PutDword(out, control.helpId);
        rcformat::PutDword(out, control.exStyle);
        rcformat::PutDword(out, control.style);
        for (int16_t value : {control.x, control.y, control.cx, control.cy}) rcformat::PutWord(out, static_cast<uint16_t>(value));
        // Full width, so an id of -1 is stored as 0xFFFFFFFF here and as 0xFFFF in a plain
        // template.
        rcformat::PutDword(out, control.id);
        PutField(out, control.windowClass);
        PutField(out, control.text);
        rcformat::PutWord(out, 0);  // no creation data
    }
    return out;
}

}  // namespace

// name DIALOG[EX] [options] x, y, cx, cy [, helpid]  statements  BEGIN controls END
rcformat::Bytes ParseDialog(TokenReader& reader, bool extended) {
    Dialog dialog;
    reader.SkipMemoryOptions();
    dialog.x = static_cast<int16_t>(reader.Number());
    dialog.y = Coordinate(reader);
    dialog.cx = Coordinate(reader);
    dialog.cy = Coordinate(reader);
    if (extended && reader.Accept(",")) dialog.helpId = reader.Number();
    ReadDialogStatements(reader, dialog, extended);
    // A CAPTION adds the caption style; a FONT the font style.
    if (dialog.captionGiven) dialog.style |= WS_CAPTION;
    // Both bits are added only after all statements are read, since a STYLE that follows CAPTION
    // or FONT would otherwise wipe them out. The default style with both becomes 0x80C80040.
    if (dialog.hasFont) dialog.style |= DS_SETFONT;
    reader.ExpectBegin();
    while (!reader.IsEnd()) {
        if (reader.AtEnd()) reader.Error("END expected");
        dialog.controls.push_back(ReadControl(reader, extended));
    }
    // Consumes the END at which the loop stopped, so the caller goes on with the next statement of
    // the script.
    reader.Next();
    return extended ? EncodeDialogEx(dialog) : EncodeDialog(dialog);
}

}  // namespace kvrc
