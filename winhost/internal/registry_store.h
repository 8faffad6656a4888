// The machine's registry as a tree of keys kept in registry.reg (REGEDIT4
// text), shared by every process of the machine: the tree, its text form, and
// the file that holds it. Internal to winhost; the Reg* calls build on it.
#ifndef WINHOST_INTERNAL_REGISTRY_STORE_H
#define WINHOST_INTERNAL_REGISTRY_STORE_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "win32.h"

namespace winhost::registry {

struct RegValue {
    std::string name;  // as created; "" is the key's default value
    DWORD type = REG_NONE;
    std::string data;  // the bytes as stored, a REG_SZ's terminator included
};

struct RegKey {
    std::string name;  // as created
    std::vector<RegValue> values;                            // in the order they were created
    std::map<std::string, std::unique_ptr<RegKey>> subkeys;  // by folded name, so in enumeration order
    // Access faults that tests inject (see registry_faults.cpp).
    bool unreadable = false;
    bool readOnly = false;
    bool notDeletable = false;
    std::vector<std::string> undeletableValues;  // value names as given
};

// A key's full path: the root's name ("HKEY_LOCAL_MACHINE") then each key's name.
using KeyPath = std::vector<std::string>;

// Names are compared without regard to case: the folded form is the upper
// case in the machine's ANSI code page (double-byte characters kept whole).
std::string FoldName(const std::string& name);

// The tree's top holds one subkey per root (HKEY_LOCAL_MACHINE,
// HKEY_CURRENT_USER, HKEY_USERS, HKEY_CURRENT_CONFIG), always present.
void EnsureRoots(RegKey& top);

// The key at path, or null when a key on the way is missing.
RegKey* FindKey(RegKey& top, const KeyPath& path);
RegKey* FindSubkey(RegKey& parent, const std::string& name);
RegKey& AddSubkey(RegKey& parent, const std::string& name);
RegValue* FindValue(RegKey& key, const std::string& name);
bool IsValueUndeletable(const RegKey& key, const std::string& name);

// Splits a full key name ("HKEY_CLASSES_ROOT\\CLSID") into a path, the
// classes root becoming HKEY_LOCAL_MACHINE\Software\Classes. Answers false
// for a name whose root is not one of the tree's roots.
bool ParseFullKeyName(const std::string& fullName, KeyPath& path);

// REGEDIT4 text (registry_format.cpp). Parsing merges into top what the text
// holds (sections repeated are merged, [-key] and "name"=- delete); lines it
// cannot read are skipped. Serialising writes every key below the roots.
void ParseRegedit4(const std::string& text, RegKey& top);
std::string SerialiseRegedit4(const RegKey& top);

// The registry of this process's machine, read again from registry.reg
// whenever another process has replaced it. Answers ERROR_SUCCESS with top
// set, valid until the next call into the store, or ERROR_REGISTRY_IO_FAILED
// when registry.reg could not be opened or read to its end (top is null).
LONG CurrentRegistry(RegKey*& top);

// Runs change on the current registry under the machine's registry lock, so
// that no other process's change is lost, and saves the tree when change
// answers ERROR_SUCCESS and sets its flag to say it changed something.
// Answers change's result, ERROR_REGISTRY_IO_FAILED when registry.reg could
// not be read (change is not run), or ERROR_CANTWRITE when the file could
// not be saved (the tree is then read again from the file by the next call).
using RegistryChange = std::function<LONG(RegKey& top, bool& changed)>;
LONG ChangeRegistry(const RegistryChange& change);

// Forgets the loaded tree (the reset hook calls it).
void ForgetRegistry();

// Access rights and the faults that withhold them (registry_faults.cpp).
// Generic rights and MAXIMUM_ALLOWED are mapped to the key rights.
// CheckOpenAccess answers ERROR_SUCCESS with the rights an open of key for
// desired is granted, or ERROR_ACCESS_DENIED.
constexpr REGSAM kMaximumAllowed = 0x02000000;
LONG CheckOpenAccess(const RegKey& key, REGSAM desired, REGSAM& granted);
// The rights that a predefined handle (HKEY_LOCAL_MACHINE, ...) carries on
// its key: everything the key's faults do not withhold.
REGSAM PredefinedAccess(const RegKey& key);
// Whether a subkey may be created under parent, and key deleted, as far as
// their faults go.
bool MayCreateSubkey(const RegKey& parent);
bool MayDeleteKey(const RegKey& key);

}  // namespace winhost::registry

#endif
