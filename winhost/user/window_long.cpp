// GetWindowLongA / SetWindowLongA and their pointer-sized forms: the GWL_
// fields, the window's extra bytes and a dialog's own slots. On this 64-bit
// host the 32-bit calls refuse the fields that hold pointers, as Windows
// does; a dialog's slots answer to their 32-bit offsets (DWL_) through the
// 32-bit calls and to their pointer-sized offsets (DWLP_) through the others.
#include <cstring>

#include "window_manager.h"

namespace winhost {
namespace {

// Tells which family of calls is asking. It sets how many bytes are read or written, whether
// pointer fields are open, and which offsets name a dialog's slots.
enum class Width { Long, Pointer };

// Answers the address of the slot, so reading and writing share one lookup. The width has to be
// known because the offsets overlap: on a 64-bit host 8 is DWL_USER for the 32-bit calls but
// DWLP_DLGPROC for the pointer-sized ones. The dialog procedure has another type, so the callers
// handle it themselves.
LONG_PTR* DialogSlot(Window* window, int index, Width width) {
    if (window->dialog == nullptr) return nullptr;
    DialogState& dialog = *window->dialog;
    if (width == Width::Long) {
        if (index == DWL_MSGRESULT) return &dialog.messageResult;
        if (index == DWL_USER) return &dialog.user;
        return nullptr;
    }
    if (index == DWLP_MSGRESULT) return &dialog.messageResult;
    if (index == DWLP_USER) return &dialog.user;
    return nullptr;
}

// A dialog's extra bytes past its own slots; any other window's extra bytes
// from offset 0.
size_t ExtraBase(const Window* window) { return window->dialog != nullptr ? DLGWINDOWEXTRA : 0; }

// Turns an index into an offset in window->extra and checks that the whole value fits. With 8
// extra bytes in a plain window, a LONG at index 4 ends at 8 and fits, while one at index 5 would
// end at 9 and is refused. The offset may be used only when the answer is true.
bool ExtraRange(const Window* window, int index, size_t bytes, size_t& offset) {
    size_t base = ExtraBase(window);
    // Must come before the subtraction: an index below the base would wrap round to a huge
    // unsigned offset.
    if (index < static_cast<int>(base)) return false;
    offset = static_cast<size_t>(index) - base;
    return offset + bytes <= window->extra.size();
}

// Success is reported through ok because 0 is a valid value for many fields. A case that breaks
// out of the switch ends in the failure at the bottom.
LONG_PTR ReadField(Window* window, int index, Width width, bool& ok) {
    ok = true;
    switch (index) {
    case GWL_STYLE:
        // Going through LONG keeps the sign: a style with the top bit set, such as WS_POPUP, comes
        // back negative at either width.
        return static_cast<LONG>(window->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(window->exStyle);
    case GWL_ID:
        return window->id;
    case GWL_USERDATA:
        return window->userData;
    case GWL_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(window->parent != nullptr ? window->parent : window->owner);
    case GWL_WNDPROC:
        // The 32-bit calls break out to the failure below, since half a pointer would be of no use
        // to the caller.
        if (width == Width::Pointer) return reinterpret_cast<LONG_PTR>(window->procedure);
        break;
    case GWL_HINSTANCE:
        if (width == Width::Pointer) return reinterpret_cast<LONG_PTR>(window->instance);
        break;
    default:
        if (index >= 0) {
            // The slots are tried before the extra bytes, as their offsets lie below the base that
            // ExtraRange accepts for a dialog.
            if (LONG_PTR* slot = DialogSlot(window, index, width)) return *slot;
            if (window->dialog != nullptr && index == (width == Width::Long ? DWL_DLGPROC : DWLP_DLGPROC)) {
                if (width == Width::Pointer) return reinterpret_cast<LONG_PTR>(window->dialog->procedure);
                break;
            }
            size_t bytes = width == Width::Long ? sizeof(LONG) : sizeof(LONG_PTR);
            size_t offset = 0;
            if (ExtraRange(window, index, bytes, offset)) {
                if (width == Width::Long) {
                    LONG value = 0;
                    // Copied with memcpy because the caller may choose an offset that isn't
                    // aligned for the type.
                    std::memcpy(&value, window->extra.data() + offset, sizeof value);
                    return value;
                }
                LONG_PTR value = 0;
                std::memcpy(&value, window->extra.data() + offset, sizeof value);
                return value;
            }
        }
        break;
    }
    ok = false;
    return 0;
}

LONG_PTR WriteField(Window* window, int index, LONG_PTR value, Width width, bool& ok) {
    // Reading first gives the value to return and also checks the index and width. A field that
    // can't be read at this width is therefore never written, and the cases below needn't test for
    // it again.
    LONG_PTR previous = ReadField(window, index, width, ok);
    if (!ok) return 0;
    switch (index) {
    case GWL_STYLE:
        // Stores the bits and nothing more: no message is sent and nothing is invalidated, unlike
        // in ShowWindow and EnableWindow.
        window->style = static_cast<DWORD>(value);
        return previous;
    case GWL_EXSTYLE:
        window->exStyle = static_cast<DWORD>(value);
        return previous;
    case GWL_ID:
        window->id = value;
        return previous;
    case GWL_USERDATA:
        window->userData = value;
        return previous;
    case GWL_HWNDPARENT:
        // A child keeps its parent; the call still succeeds and answers that parent. For other
        // windows the value becomes the owner.
        if (window->parent == nullptr) window->owner = reinterpret_cast<HWND>(value);
        return previous;
    case GWL_WNDPROC:
        // Changes this window alone. The class record keeps its procedure, so windows created
        // later start with the class's own.
        window->procedure = reinterpret_cast<WNDPROC>(value);
        return previous;
    case GWL_HINSTANCE:
        window->instance = reinterpret_cast<HINSTANCE>(value);
        return previous;
    default:
        break;
    }
    if (LONG_PTR* slot = DialogSlot(window, index, width)) {
        *slot = value;
        return previous;
    }
    if (window->dialog != nullptr && index == DWLP_DLGPROC && width == Width::Pointer) {
        window->dialog->procedure = reinterpret_cast<DLGPROC>(value);
        return previous;
    }
    size_t offset = 0;
    if (width == Width::Long) {
        // Called for the offset only; the answer can be ignored because ReadField has already
        // passed the same index and width.
        ExtraRange(window, index, sizeof(LONG), offset);
        LONG narrow = static_cast<LONG>(value);
        std::memcpy(window->extra.data() + offset, &narrow, sizeof narrow);
    } else {
        ExtraRange(window, index, sizeof(LONG_PTR), offset);
        std::memcpy(window->extra.data() + offset, &value, sizeof value);
    }
    return previous;
}

}  // namespace
}  // namespace winhost

using winhost::Width;

LONG GetWindowLongA(HWND window, int index) {
    winhost::Window* record = winhost::WindowOrError(window);
    if (record == nullptr) return 0;
    bool ok = false;
    LONG_PTR value = winhost::ReadField(record, index, Width::Long, ok);
    // A stored 0 and a failure both answer 0, so the last error is what tells them apart. It isn't
    // cleared on success, so a caller who needs to know must clear it beforehand.
    if (!ok) SetLastError(ERROR_INVALID_INDEX);
    return static_cast<LONG>(value);
}

// Answers the previous value, 0 on failure (with the error set).
LONG SetWindowLongA(HWND window, int index, LONG newLong) {
    winhost::Window* record = winhost::WindowOrError(window);
    if (record == nullptr) return 0;
    bool ok = false;
    // The LONG widens with its sign, so -1 stored in the user data reads back as -1 through
    // GetWindowLongPtrA as well.
    LONG_PTR previous = winhost::WriteField(record, index, newLong, Width::Long, ok);
    if (!ok) SetLastError(ERROR_INVALID_INDEX);
    return static_cast<LONG>(previous);
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    winhost::Window* record = winhost::WindowOrError(window);
    if (record == nullptr) return 0;
    bool ok = false;
    LONG_PTR value = winhost::ReadField(record, index, Width::Pointer, ok);
    if (!ok) SetLastError(ERROR_INVALID_INDEX);
    return value;
}

// Unlike the 32-bit form, this one can replace the window procedure, the instance and the dialog
// procedure.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR newLong) {
    winhost::Window* record = winhost::WindowOrError(window);
    if (record == nullptr) return 0;
    bool ok = false;
    LONG_PTR previous = winhost::WriteField(record, index, newLong, Width::Pointer, ok);
    if (!ok) SetLastError(ERROR_INVALID_INDEX);
    return previous;
}
