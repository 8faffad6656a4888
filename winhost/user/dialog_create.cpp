// Dialogs from templates: the dialog window in dialog units of its font, its
// controls, WM_SETFONT and WM_INITDIALOG, and the modal and modeless calls.
#include <climits>
#include <memory>

#include "codepage.h"
#include "dialogs.h"
#include "gdi.h"
#include "transcript.h"
#include "user_input.h"
#include "window_manager.h"

namespace winhost {
namespace {

// Multiplies in 64 bits to avoid overflow and rounds halves away from zero. With base 6 and
// divisor 4, 7 gives (42 + 2) / 4 = 11 and -7 gives -11.
int Scale(int value, int numerator, int denominator) {
    long long product = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// Needs a dialog whose DialogState is already in place. Horizontal units are quarters of baseX and
// vertical ones eighths of baseY: with bases 6 and 13, a 50 by 14 item becomes 75 by 23 pixels.
// The first control that cannot be created ends the work with false, and the caller destroys the
// dialog.
bool CreateControls(HWND dialog, HINSTANCE instance, const DialogTemplate& layout, HFONT font, int baseX, int baseY) {
    DialogState& state = *FindWindowRecord(dialog)->dialog;
    for (const DialogItem& item : layout.items) {
        DWORD style = item.style | WS_CHILD;
        DWORD exStyle = item.exStyle;
        // Edits of a dialog draw their border as a sunken edge.
        if (AnsiEqualNoCase(item.className, "Edit") && (style & WS_BORDER) != 0) {
            style &= ~static_cast<DWORD>(WS_BORDER);
            exStyle |= WS_EX_CLIENTEDGE;
        }
        const void* data = item.creationData.empty() ? nullptr : item.creationData.data();
        HWND control = CreateWindowExA(exStyle, item.className.c_str(), item.text.c_str(), style,
                                       Scale(item.x, baseX, 4), Scale(item.y, baseY, 8), Scale(item.cx, baseX, 4),
                                       Scale(item.cy, baseY, 8), dialog,
                                       reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), instance,
                                       const_cast<void*>(data));
        if (control == nullptr) return false;
        // FALSE asks for no repaint, as the dialog is still being built.
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // The first default push button in template order becomes the dialog's default; later ones
        // leave defaultId as it is.
        if (AnsiEqualNoCase(item.className, "Button") && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
            state.defaultId == 0) {
            state.defaultId = static_cast<int>(item.id);
        }
    }
    return true;
}

}  // namespace

// Builds the window hidden, attaches the dialog state, creates the controls, then sends
// WM_INITDIALOG and sets the focus. Answers null if the template is bad, a window cannot be
// created, or the dialog is destroyed along the way.
HWND CreateDialogFromTemplate(HINSTANCE instance, const BYTE* data, size_t size, HWND owner, DLGPROC procedure,
                              LPARAM initParam, int resourceId, bool modal) {
    DialogTemplate layout;
    if (!ParseDialogTemplate(data, size, layout)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HFONT font = (layout.style & DS_SETFONT) != 0
                     ? DialogFont(layout.faceName, layout.pointSize, layout.weight, layout.italic)
                     : SystemFont();
    // Dialog units depend on this font, so the window, its controls and later MapDialogRect calls
    // must share the same two bases.
    FontMetrics metrics = MetricsOf(font);
    int baseX = metrics.dialogBaseX;
    int baseY = metrics.height;

    // The template's cx and cy describe the client area; borders and caption are added to get the
    // window size.
    NonClient edges = NonClientOf(layout.style, layout.exStyle);
    int width = Scale(layout.cx, baseX, 4) + edges.left + edges.right;
    int height = Scale(layout.cy, baseY, 8) + edges.top + edges.bottom;
    int x = Scale(layout.x, baseX, 4);
    int y = Scale(layout.y, baseY, 8);
    if ((layout.style & DS_CENTER) != 0) {
        x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    } else if (owner != nullptr && (layout.style & DS_ABSALIGN) == 0 && (layout.style & WS_CHILD) == 0) {
        // The template position counts from the owner's client area, while a top-level window is
        // placed in screen coordinates.
        POINT origin{0, 0};
        ClientToScreen(owner, &origin);
        x += origin.x;
        y += origin.y;
    }
    // WS_VISIBLE is held back at creation and honoured at the end, so the dialog does not appear
    // half built.
    const char* className = layout.className.empty() ? kDialogClassName : layout.className.c_str();
    HWND dialog = CreateWindowExA(layout.exStyle, className, layout.title.c_str(),
                                  layout.style & ~static_cast<DWORD>(WS_VISIBLE), x, y, width, height, owner, nullptr,
                                  instance, nullptr);
    if (dialog == nullptr) return nullptr;
    Window* window = FindWindowRecord(dialog);
    if (window->dialog == nullptr) window->dialog = std::make_unique<DialogState>();
    DialogState& state = *window->dialog;
    // Set after the window exists, so the dialog procedure does not see the messages sent during
    // creation.
    state.procedure = procedure;
    state.resourceId = resourceId;
    state.modal = modal;
    state.font = font;
    state.baseUnitX = baseX;
    state.baseUnitY = baseY;
    state.pictureName = "dialog-" + std::to_string(resourceId);
    state.transcribed = true;
    window->font = font;
    TranscriptDialogOpen(resourceId);

    SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (!CreateControls(dialog, instance, layout, font, baseX, baseY)) {
        // Destroying comes before SetLastError, as calls made during destruction could overwrite
        // the error code.
        DestroyWindow(dialog);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    LRESULT focusFirst = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
    // The dialog procedure may have destroyed the dialog in WM_INITDIALOG; from here `window` and
    // `state` may be stale, so only handles are used and looked up again.
    if (FindWindowRecord(dialog) == nullptr) return nullptr;
    // A nonzero answer asks for the default focus; zero means the procedure has placed the focus
    // itself.
    if (focusFirst != 0 && first != nullptr && FindWindowRecord(first) != nullptr) {
        SetFocus(first);
        // Selects the whole text of an edit, so typing replaces it.
        if (SendMessageA(first, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(first, EM_SETSEL, 0, -1);
    }
    if ((layout.style & WS_VISIBLE) != 0 && FindWindowRecord(dialog) != nullptr) ShowWindow(dialog, SW_SHOWNORMAL);
    return FindWindowRecord(dialog) != nullptr ? dialog : nullptr;
}

// Answers -1 when the owner is invalid or the dialog cannot be created, otherwise the value given
// to EndDialog, or 0 if the window vanished without leaving one.
INT_PTR RunDialogBox(HINSTANCE instance, const BYTE* data, size_t size, HWND owner, DLGPROC procedure,
                     LPARAM initParam, int resourceId) {
    if (owner != nullptr) {
        if (WindowOrError(owner) == nullptr) return -1;
        // The owner may be passed as a child control; its top-level window is the one to disable.
        owner = TopLevelOf(owner);
    }
    OwnerDisabler disabler;
    // Done before creation, so the owner is already disabled while WM_INITDIALOG runs.
    disabler.Disable(owner);
    HWND dialog = CreateDialogFromTemplate(instance, data, size, owner, procedure, initParam, resourceId, true);
    if (dialog == nullptr) return -1;
    Window* window = FindWindowRecord(dialog);
    // EndDialog may have been called during WM_INITDIALOG; then the loop is skipped and the stored
    // result is used.
    if (!window->dialog->ended) {
        ShowWindow(dialog, SW_SHOWNORMAL);
        RunModalLoop(dialog, [dialog] { return CurrentUser().ActOnDialog(dialog); });
    }
    // The loop runs handlers that may destroy the dialog, so the earlier pointer cannot be reused.
    window = FindWindowRecord(dialog);
    INT_PTR result = window != nullptr && window->dialog != nullptr ? window->dialog->result : 0;
    if (window != nullptr && window->dialog != nullptr) window->dialog->transcribed = false;
    TranscriptDialogEnd(resourceId, true, result);
    // The owner is enabled again before the dialog goes, so that it becomes active.
    disabler.Restore();
    // EndDialog only marks a modal dialog as ended; its window goes here, after the result has
    // been read.
    if (window != nullptr) DestroyWindow(dialog);
    return result;
}

}  // namespace winhost

HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner, DLGPROC dialogProc,
                                LPARAM initParam) {
    // A template in memory comes without a length, so SIZE_MAX is passed, and id 0 because there
    // is no resource number.
    return winhost::CreateDialogFromTemplate(instance, reinterpret_cast<const BYTE*>(dialogTemplate), SIZE_MAX, owner,
                                             dialogProc, initParam, 0, false);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner, DLGPROC dialogProc,
                                LPARAM initParam) {
    return winhost::RunDialogBox(instance, reinterpret_cast<const BYTE*>(dialogTemplate), SIZE_MAX, owner, dialogProc,
                                 initParam, 0);
}
