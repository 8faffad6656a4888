// The program's resources as the resource compiler emits them: each one in
// its standard Windows binary form, registered at start-up for the program's
// module. Internal to winhost and to the sources that the compiler generates.
#ifndef WINHOST_INTERNAL_RESOURCE_TABLE_H
#define WINHOST_INTERNAL_RESOURCE_TABLE_H

#include <cstddef>

#include "win32.h"

namespace winhost {

// One resource. A type or name given by number has a null string and its
// number in the id field; one given by name has its upper-case name.
struct ResourceEntry {
    const char* typeName;
    WORD typeId;
    const char* name;
    WORD nameId;
    WORD language;
    const unsigned char* data;
    DWORD size;
};

// Adds entries (kept by address: they must live for the whole run) to the
// resources of the program's module. Called from static initialisers.
void RegisterProgramResources(const ResourceEntry* entries, size_t count);

// The fixed instance handle of the running program's module.
HINSTANCE ProgramInstance();

}  // namespace winhost

#endif
