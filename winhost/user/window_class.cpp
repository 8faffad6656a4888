// Window classes: RegisterClassA and the system's own classes (Static, Edit,
// Button and the dialog class). Class names match without regard to case.
#include <cstring>
#include <memory>
#include <vector>

#include "codepage.h"
#include "machine.h"
#include "window_manager.h"

namespace winhost {

const char kDialogClassName[] = "#32770";

namespace {

// The first number nextAtom hands out. With the system classes added first, Static gets 0xC000,
// Edit 0xC001 and Button 0xC002, so the first class a program registers gets 0xC003.
constexpr ATOM kFirstClassAtom = 0xC000;
constexpr ATOM kDialogClassAtom = 0x8002;  // the dialog class is also named by this atom

// A function-local static is built on first use, so the list is ready whatever order the program's
// static objects start in. Records are held by unique_ptr because windows keep plain pointers to
// them: the vector may move its elements as it grows, but a record's address stays the same.
std::vector<std::unique_ptr<WindowClass>>& Classes() {
    static std::vector<std::unique_ptr<WindowClass>> classes;
    return classes;
}

ATOM nextAtom = kFirstClassAtom;

void AddSystemClass(const char* name, WNDPROC procedure, int windowExtra, HBRUSH background, ATOM atom) {
    auto record = std::make_unique<WindowClass>();
    record->name = name;
    record->atom = atom;
    record->procedure = procedure;
    record->windowExtra = windowExtra;
    record->background = background;
    record->cursor = LoadCursorA(nullptr, IDC_ARROW);
    record->system = true;
    Classes().push_back(std::move(record));
}

// An empty list is the sign that the system classes are still to be added, either at the start or
// after ResetClasses. This has to run before a program's class is stored, because one application
// record would make the list look ready and the system classes would then be left out.
void EnsureSystemClasses() {
    if (!Classes().empty()) return;
    AddSystemClass("Static", StaticProcedure, 0, nullptr, nextAtom++);
    AddSystemClass("Edit", EditProcedure, 0, nullptr, nextAtom++);
    AddSystemClass("Button", ButtonProcedure, 0, nullptr, nextAtom++);
    // The dialog class takes its fixed atom and leaves nextAtom alone. Its DLGWINDOWEXTRA bytes
    // stand for the slots kept in DialogState, and CreateWindowExA subtracts them again when it
    // sizes a window's extra bytes.
    AddSystemClass(kDialogClassName, DefDlgProcA, DLGWINDOWEXTRA, nullptr, kDialogClassAtom);
}

// Frees the records in the list, so no window may go on using its class pointer after this.
// Numbering restarts too, which gives the system classes the same atoms in the next run.
void ResetClasses() {
    Classes().clear();
    nextAtom = kFirstClassAtom;
}

// The constructor of this static object hooks ResetClasses up during static initialization, so no
// other code has to call it by name.
struct RegisterClassesReset {
    RegisterClassesReset() { RegisterResetHook(ResetClasses); }
} registerClassesReset;

}  // namespace

// Takes a string or an atom packed into the pointer. The answer points at a record the list owns,
// so callers must not free it; null means no match.
const WindowClass* FindClass(LPCSTR name) {
    EnsureSystemClasses();
    if (name == nullptr) return nullptr;
    // Application classes come before the system's, so that a program may
    // register a class of a system class's name.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& record : Classes()) {
            // Pass 0 skips the system records and pass 1 skips the application's. If a program has
            // registered its own "edit", a search for "Edit" finds that one in pass 0 and never
            // reaches the system's.
            if (record->system != (pass == 1)) continue;
            if (IS_INTRESOURCE(name)) {
                if (record->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name))) return record.get();
            } else if (AnsiEqualNoCase(record->name, name)) {
                return record.get();
            }
        }
    }
    return nullptr;
}

// Compares names, not records, so a window of an application class registered as "Edit" matches
// "Edit" too.
bool ClassNameIs(const Window* window, const char* name) {
    return window != nullptr && window->windowClass != nullptr && AnsiEqualNoCase(window->windowClass->name, name);
}

}  // namespace winhost

using winhost::Classes;
using winhost::WindowClass;

ATOM RegisterClassA(const WNDCLASSA* wndClass) {
    winhost::EnsureSystemClasses();
    // An atom is refused as the class name because the record needs real text to copy; a small
    // integer cast to a pointer has no string behind it.
    if (wndClass == nullptr || wndClass->lpszClassName == nullptr || IS_INTRESOURCE(wndClass->lpszClassName) ||
        wndClass->lpfnWndProc == nullptr || wndClass->cbClsExtra < 0 || wndClass->cbWndExtra < 0 ||
        wndClass->cbWndExtra > 40000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // System records are passed over, so a program can take the name "Button" once; a second
    // "BUTTON" then fails against its own first one.
    for (const auto& record : Classes()) {
        if (!record->system && winhost::AnsiEqualNoCase(record->name, wndClass->lpszClassName)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    auto record = std::make_unique<WindowClass>();
    record->name = wndClass->lpszClassName;
    record->atom = winhost::nextAtom++;
    record->style = wndClass->style;
    record->procedure = wndClass->lpfnWndProc;
    record->classExtra = wndClass->cbClsExtra;
    record->windowExtra = wndClass->cbWndExtra;
    record->instance = wndClass->hInstance;
    record->icon = wndClass->hIcon;
    record->cursor = wndClass->hCursor;
    record->background = wndClass->hbrBackground;
    // The atom is read out before the move, since record is null once the list has taken it over.
    ATOM atom = record->atom;
    Classes().push_back(std::move(record));
    return atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    auto& classes = Classes();
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        // System classes are never removed here, which also keeps the list from becoming empty and
        // being filled a second time.
        if ((*it)->system) continue;
        bool match = IS_INTRESOURCE(className)
                         ? (*it)->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className))
                         : className != nullptr && winhost::AnsiEqualNoCase((*it)->name, className);
        if (!match) continue;
        // A class stays while a window in some top-level tree uses it. The test is on the record's
        // address, so windows of a system class with the same name don't hold it back.
        for (HWND window : winhost::TopLevelWindows()) {
            std::vector<HWND> tree;
            winhost::CollectTree(window, tree);
            for (HWND member : tree) {
                if (winhost::FindWindowRecord(member)->windowClass == it->get()) {
                    SetLastError(ERROR_CLASS_HAS_WINDOWS);
                    return FALSE;
                }
            }
        }
        // The record stays allocated: destroyed windows may still name it.
        static std::vector<std::unique_ptr<WindowClass>> retired;
        // Ownership moves out first, because erase destroys what is left in the slot. The iterator
        // is no longer valid after that, so the function returns at once.
        retired.push_back(std::move(*it));
        classes.erase(it);
        return TRUE;
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, LPWNDCLASSA wndClass) {
    const WindowClass* record = winhost::FindClass(className);
    if (record == nullptr || wndClass == nullptr) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    wndClass->style = record->style;
    wndClass->lpfnWndProc = record->procedure;
    wndClass->cbClsExtra = record->classExtra;
    wndClass->cbWndExtra = record->windowExtra;
    wndClass->hInstance = record->instance;
    wndClass->hIcon = record->icon;
    wndClass->hCursor = record->cursor;
    wndClass->hbrBackground = record->background;
    wndClass->lpszMenuName = nullptr;
    // Points into the record's own string, so the caller gets no copy to free and must not write
    // through it.
    wndClass->lpszClassName = record->name.c_str();
    return TRUE;
}

int GetClassNameA(HWND window, LPSTR className, int maxCount) {
    winhost::Window* record = winhost::WindowOrError(window);
    if (record == nullptr || className == nullptr || maxCount <= 0) return 0;
    std::string name = record->windowClass->name;
    // Leaves room for the terminator: "Button" with maxCount 4 copies 3 characters and gives
    // "But", and maxCount 1 gives an empty string. The answer doesn't count the terminator.
    int length = static_cast<int>(name.size()) < maxCount - 1 ? static_cast<int>(name.size()) : maxCount - 1;
    std::memcpy(className, name.data(), static_cast<size_t>(length));
    className[length] = '\0';
    return length;
}
