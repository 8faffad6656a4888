// Builds binary dialog templates (DLGTEMPLATE or DLGTEMPLATEEX) in memory, as
// a resource compiler would lay them out, for the window tests.
#ifndef TESTS_WINHOST_DIALOG_TEMPLATE_WRITER_H
#define TESTS_WINHOST_DIALOG_TEMPLATE_WRITER_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "win32.h"

// Collects a dialog's style, place, title, font and controls, and turns them into the bytes that
// the indirect dialog calls read. Font and Item return the writer, so that calls can be chained,
// and Bytes lays out the stored fields afresh through Word, Dword and String. The pointer it
// returns aims into the writer's own buffer, so it holds while the writer lives and until Bytes is
// called again. FolderDialogTemplate fills such a writer with the folder dialog's controls.
struct TemplateItem {
    std::string className;  // "Button", "Edit", "Static" are written as ordinals
    std::string text;
    WORD id;
    DWORD style;
    short x, y, cx, cy;
};

class DialogTemplateWriter {
public:
    DialogTemplateWriter(DWORD style, short x, short y, short cx, short cy, std::string title, bool extended = false)
        : style_(style), x_(x), y_(y), cx_(cx), cy_(cy), title_(std::move(title)), extended_(extended) {}

    // The style bit and the font data go together: a reader expects a point size and a face name
    // after the title just when DS_SETFONT is set, and Bytes tests the same bit before it writes
    // them.
    DialogTemplateWriter& Font(WORD points, std::string face) {
        points_ = points;
        face_ = std::move(face);
        style_ |= DS_SETFONT;
        return *this;
    }
    DialogTemplateWriter& Item(const TemplateItem& item) {
        items_.push_back(item);
        return *this;
    }

    // The template's bytes, DWORD-aligned in memory as resources are.
    const DLGTEMPLATE* Bytes() {
        // Starting from empty lets Bytes be called more than once on one writer without appending
        // a second template to the first.
        bytes_.clear();
        if (extended_) {
            // The version 1 and the 0xFFFF mark stand where the plain form has its style, which is
            // how a reader tells the two forms apart. A help id and the extended style come next,
            // and the style last; the plain form has the style first.
            Word(1);
            Word(0xFFFF);
            Dword(0);
            Dword(0);
            Dword(style_);
        } else {
            Dword(style_);
            Dword(0);
        }
        // The count has to equal the number of item records written below, as a reader has no
        // other sign of where they end.
        Word(static_cast<WORD>(items_.size()));
        Word(static_cast<WORD>(x_));
        Word(static_cast<WORD>(y_));
        Word(static_cast<WORD>(cx_));
        Word(static_cast<WORD>(cy_));
        Word(0);  // no menu
        Word(0);  // the dialog class
        String(title_);
        if ((style_ & DS_SETFONT) != 0) {
            Word(points_);
            if (extended_) {
                // The extended form alone has these between size and face: weight 400 (normal),
                // one byte for italic (off) and one for the character set, 1 being the default
                // set.
                Word(400);
                bytes_.push_back(0);
                bytes_.push_back(1);
            }
            String(face_);
        }
        // Each item record starts on a DWORD boundary counted from the template's start, so zeros
        // fill the gap first: after 70 bytes two are added, and the item begins at 72.
        for (const TemplateItem& item : items_) {
            while (bytes_.size() % 4 != 0) bytes_.push_back(0);
            if (extended_) {
                Dword(0);
                Dword(0);
                Dword(item.style);
            } else {
                Dword(item.style);
                Dword(0);
            }
            Word(static_cast<WORD>(item.x));
            Word(static_cast<WORD>(item.y));
            Word(static_cast<WORD>(item.cx));
            Word(static_cast<WORD>(item.cy));
            if (extended_) Dword(item.id);
            else Word(item.id);
            // The comparison is exact, so "button" in small letters would get 0 and be written out
            // as a class name.
            WORD ordinal = item.className == "Button" ? 0x80 : item.className == "Edit" ? 0x81
                                                            : item.className == "Static" ? 0x82 : 0;
            // 0xFFFF in the place of a name's first unit says that a class ordinal follows instead
            // of text.
            if (ordinal != 0) {
                Word(0xFFFF);
                Word(ordinal);
            } else {
                String(item.className);
            }
            String(item.text);
            Word(0);  // no creation data
        }
        // A vector of uint32_t gives the alignment that one of bytes does not promise. The size is
        // rounded up to whole DWORDs, so 70 bytes take (70 + 3) / 4 = 18 of them, the last two
        // bytes staying zero. The assignment may move the buffer, which ends the life of earlier
        // pointers.
        aligned_.assign((bytes_.size() + 3) / 4, 0);
        std::memcpy(aligned_.data(), bytes_.data(), bytes_.size());
        return reinterpret_cast<const DLGTEMPLATE*>(aligned_.data());
    }

private:
    // Low byte first, whatever the host's own order: 0x1234 is stored as 34 12. Dword builds on
    // this by writing its low half first.
    void Word(WORD value) {
        bytes_.push_back(static_cast<BYTE>(value & 0xFF));
        bytes_.push_back(static_cast<BYTE>(value >> 8));
    }
    void Dword(DWORD value) {
        Word(static_cast<WORD>(value & 0xFFFF));
        Word(static_cast<WORD>(value >> 16));
    }
    // ASCII and Latin-1 texts: each byte is one UTF-16 unit.
    void String(const std::string& text) {
        // The unsigned type matters: byte E9 becomes the unit 0x00E9, where a signed char would be
        // extended to 0xFFE9.
        for (unsigned char c : text) Word(c);
        Word(0);
    }

    DWORD style_;
    short x_, y_, cx_, cy_;
    std::string title_;
    bool extended_;
    WORD points_ = 0;
    std::string face_;
    std::vector<TemplateItem> items_;
    std::vector<BYTE> bytes_;
    std::vector<uint32_t> aligned_;
};

// The install-folder dialog's layout, as a test stand-in for resource 100.
inline DialogTemplateWriter FolderDialogTemplate(bool extended = false) {
    DialogTemplateWriter writer(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 38, 32, 209, 103, "", extended);
    // The items' order is also the tab order. The edit is the first one with WS_TABSTOP, so it
    // takes the focus when the dialog opens, and OK is the default button that Enter presses.
    // Moving an item or changing these styles changes what the dialog tests see.
    writer.Font(8, "MS Shell Dlg")
        .Item({"Static", "Setup will install Kovalt into the following folder, which it will create if necessary.", 106,
               WS_CHILD | WS_VISIBLE | SS_LEFT, 8, 8, 201, 16})
        .Item({"Static", "If you want to install Kovalt in a different folder and/or drive, type the name of the folder below:",
               107, WS_CHILD | WS_VISIBLE | SS_LEFT, 8, 32, 201, 16})
        .Item({"Static", "&Install to:", 0xFFFF, WS_CHILD | WS_VISIBLE | SS_LEFT, 8, 52, 36, 8})
        .Item({"Edit", "", 101, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_OEMCONVERT, 8, 64,
               137, 12})
        .Item({"Button", "&Browse...", 108, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 151, 63, 50, 14})
        .Item({"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 46, 83, 50, 14})
        .Item({"Button", "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 114, 83, 50, 14});
    return writer;
}

#endif
