// What tests may ask of winhost beyond the Win32 calls: a fresh machine and
// injected faults. Only test programs include this header.
#ifndef WINHOST_TESTING_H
#define WINHOST_TESTING_H

#include <string>

namespace winhost::testing {

// Forgets all per-process state (the loaded machine, open handles, current
// folders, atoms, loaded modules) so that the next call starts on the machine
// named by WINHOST_MACHINE.
void ResetProcess();

// Loads the machine named by WINHOST_MACHINE, creating its default files;
// answers its host folder.
std::string EnsureMachine();

// The host path of a Windows path on the current machine ("" when it does not
// resolve). The last component need not exist.
std::string HostPath(const char* windowsPath);

// The Nth GlobalAlloc from now on (1 = the next one) fails; 0 turns it off.
void FailAllocation(int nth);

// Registry access faults, kept in registry.reg as comment lines that plain
// REGEDIT4 readers skip. `key` is a full key name such as
// "HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID".
enum class KeyFault { Unreadable, ReadOnly, NotDeletable };
void SetKeyFault(const std::string& key, KeyFault fault);
void SetValueNotDeletable(const std::string& key, const std::string& valueName);

}  // namespace winhost::testing

#endif
