// winhost's own system modules: the DLLs whose exports winhost provides
// (the window side registers Shell32.dll). Internal to winhost.
#ifndef WINHOST_INTERNAL_MODULES_H
#define WINHOST_INTERNAL_MODULES_H

#include <initializer_list>

#include "win32.h"

namespace winhost {

struct ModuleExport {
    const char* name;
    FARPROC procedure;
};

// Makes a system module known under its file name ("Shell32.dll"); its
// exports get ordinals 1, 2, ... in the order given. Registering a known
// name again adds the exports to it. The module stays unloaded until
// LoadLibraryA asks for it.
void RegisterSystemModule(const char* fileName, std::initializer_list<ModuleExport> exports);

}  // namespace winhost

#endif
