// DialogBoxParamA and CreateDialogParamA: the dialog template is found among
// the module's RT_DIALOG resources and handed to the template-based calls;
// the resource's numeric id names the dialog in the transcript.
#include "dialogs.h"

namespace {

// Answers the template's bytes and size, or null with the error set.
const BYTE* FindTemplate(HINSTANCE instance, LPCSTR templateName, size_t& size) {
    HRSRC found = FindResourceA(instance, templateName, RT_DIALOG);
    if (found == nullptr) return nullptr;
    HGLOBAL loaded = LoadResource(instance, found);
    if (loaded == nullptr) return nullptr;
    size = SizeofResource(instance, found);
    return static_cast<const BYTE*>(LockResource(loaded));
}

int ResourceId(LPCSTR templateName) {
    return IS_INTRESOURCE(templateName) ? static_cast<int>(reinterpret_cast<ULONG_PTR>(templateName)) : 0;
}

}  // namespace

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc, LPARAM initParam) {
    size_t size = 0;
    const BYTE* data = FindTemplate(instance, templateName, size);
    if (data == nullptr) return -1;
    return winhost::RunDialogBox(instance, data, size, owner, dialogProc, initParam, ResourceId(templateName));
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc, LPARAM initParam) {
    size_t size = 0;
    const BYTE* data = FindTemplate(instance, templateName, size);
    if (data == nullptr) return nullptr;
    return winhost::CreateDialogFromTemplate(instance, data, size, owner, dialogProc, initParam,
                                             ResourceId(templateName), false);
}
