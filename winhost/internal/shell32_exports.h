// The exports of the system module Shell32.dll, for the loader's
// LoadLibraryA / GetProcAddress (which hides those that machine.ini names in
// [exports] hide=). Internal to winhost.
#ifndef WINHOST_INTERNAL_SHELL32_EXPORTS_H
#define WINHOST_INTERNAL_SHELL32_EXPORTS_H

#include <cstddef>

#include "modules.h"
#include "win32.h"

namespace winhost {

// The module's name and its exports, `count` of them.
extern const char kShell32Name[];
const ModuleExport* Shell32Exports(size_t& count);

}  // namespace winhost

#endif
