// The registry calls of advapi32: open, create, close, query, set, delete
// and enumerate keys and values of the machine's registry, with Windows'
// error codes. A handle is the address of a record that names its key by
// path, so it keeps working when another process's change makes the tree be
// read again; a handle whose key is deleted answers ERROR_KEY_DELETED to all
// but RegCloseKey. Every routine here that answers a LONG answers a Windows
// error code, ERROR_SUCCESS when it worked; when registry.reg cannot be read,
// every call that needs it answers ERROR_REGISTRY_IO_FAILED.
#include <cstring>
#include <iterator>
#include <map>
#include <memory>

#include "machine.h"
#include "registry_store.h"
#include "win32.h"

namespace winhost::registry {
namespace {

struct OpenKeyRecord {
    KeyPath path;  // the key's names as stored when it was opened
    REGSAM access = 0;
    bool deleted = false;
};

std::map<HKEY, std::unique_ptr<OpenKeyRecord>> openKeys;
bool hookRegistered = false;

void CloseAllKeys() { openKeys.clear(); }

// What a handle stands for: a predefined root or an open key.
struct HandleTarget {
    KeyPath path;
    REGSAM access = 0;  // for a predefined handle, filled in from its key
    bool predefined = false;
};

// Answers ERROR_SUCCESS, ERROR_INVALID_HANDLE, or ERROR_KEY_DELETED for a key
// deleted by this process.
LONG LookUpHandle(HKEY handle, HandleTarget& target) {
    if (!hookRegistered) {
        RegisterResetHook(CloseAllKeys);
        hookRegistered = true;
    }
    target = HandleTarget{};
    if (handle == HKEY_LOCAL_MACHINE || handle == HKEY_CURRENT_USER || handle == HKEY_CLASSES_ROOT) {
        target.predefined = true;
        if (handle == HKEY_CURRENT_USER) target.path = {"HKEY_CURRENT_USER"};
        else if (handle == HKEY_LOCAL_MACHINE) target.path = {"HKEY_LOCAL_MACHINE"};
        else target.path = {"HKEY_LOCAL_MACHINE", "Software", "Classes"};
        return ERROR_SUCCESS;
    }
    auto found = openKeys.find(handle);
    if (found == openKeys.end()) return ERROR_INVALID_HANDLE;
    if (found->second->deleted) return ERROR_KEY_DELETED;
    target.path = found->second->path;
    target.access = found->second->access;
    return ERROR_SUCCESS;
}

// The key a handle stands for in top; error says why there is none: a key
// deleted by another process, or a classes root whose key is missing.
RegKey* KeyOfHandle(RegKey& top, HandleTarget& target, LONG& error) {
    RegKey* key = FindKey(top, target.path);
    if (key == nullptr) {
        error = target.predefined ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        return nullptr;
    }
    if (target.predefined) target.access = PredefinedAccess(*key);
    error = ERROR_SUCCESS;
    return key;
}

// Splits a subkey path ("a\\b\\c") into names. Null and "" name the key
// itself, and one trailing backslash is allowed. Answers ERROR_SUCCESS or
// ERROR_BAD_PATHNAME.
LONG SplitSubKey(LPCSTR subKey, KeyPath& names) {
    names.clear();
    if (subKey == nullptr || subKey[0] == '\0') return ERROR_SUCCESS;
    if (subKey[0] == '\\') return ERROR_BAD_PATHNAME;
    std::string text = subKey;
    if (text.back() == '\\') text.pop_back();
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\\', start);
        std::string name = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (name.empty()) return ERROR_BAD_PATHNAME;
        names.push_back(name);
        if (end == std::string::npos) return ERROR_SUCCESS;
        start = end + 1;
    }
}

// A name the registry file could not hold on one line.
bool HasLineBreak(const std::string& name) { return name.find_first_of("\r\n") != std::string::npos; }

bool IsEmptySubKey(LPCSTR subKey) { return subKey == nullptr || subKey[0] == '\0'; }

HKEY AddOpenKey(const KeyPath& path, REGSAM access) {
    auto record = std::make_unique<OpenKeyRecord>();
    record->path = path;
    record->access = access;
    HKEY handle = reinterpret_cast<HKEY>(record.get());
    openKeys[handle] = std::move(record);
    return handle;
}

bool SamePath(const KeyPath& left, const KeyPath& right, size_t length) {
    if (left.size() < length || right.size() < length) return false;
    for (size_t index = 0; index < length; ++index) {
        if (FoldName(left[index]) != FoldName(right[index])) return false;
    }
    return true;
}

// Finds the key below base named by names; path receives the stored names.
// Answers ERROR_SUCCESS or ERROR_FILE_NOT_FOUND.
LONG WalkDown(RegKey*& key, const KeyPath& names, KeyPath& path) {
    for (const std::string& name : names) {
        key = FindSubkey(*key, name);
        if (key == nullptr) return ERROR_FILE_NOT_FOUND;
        path.push_back(key->name);
    }
    return ERROR_SUCCESS;
}

LONG OpenKey(HKEY handle, LPCSTR subKey, REGSAM desired, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    HandleTarget target;
    KeyPath names;
    LONG error = LookUpHandle(handle, target);
    if (error == ERROR_SUCCESS) error = SplitSubKey(subKey, names);
    if (error != ERROR_SUCCESS) return error;
    RegKey* top = nullptr;
    if ((error = CurrentRegistry(top)) != ERROR_SUCCESS) return error;
    RegKey* key = KeyOfHandle(*top, target, error);
    if (key == nullptr) return error;
    KeyPath path = target.path;
    if ((error = WalkDown(key, names, path)) != ERROR_SUCCESS) return error;
    REGSAM granted = 0;
    if ((error = CheckOpenAccess(*key, desired, granted)) != ERROR_SUCCESS) return error;
    *result = AddOpenKey(path, granted);
    return ERROR_SUCCESS;
}

// Opens the key below handle, creating the missing keys on the way. Answers
// a Windows error code; disposition says whether the last key was created.
LONG CreateKey(HKEY handle, LPCSTR subKey, REGSAM desired, PHKEY result, LPDWORD disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    HandleTarget target;
    KeyPath names;
    LONG error = LookUpHandle(handle, target);
    if (error == ERROR_SUCCESS) error = SplitSubKey(subKey, names);
    if (error != ERROR_SUCCESS) return error;
    for (const std::string& name : names) {
        if (HasLineBreak(name)) return ERROR_INVALID_PARAMETER;
    }
    KeyPath path;
    REGSAM granted = 0;
    DWORD outcome = REG_OPENED_EXISTING_KEY;
    error = ChangeRegistry([&](RegKey& top, bool& changed) -> LONG {
        LONG missing = ERROR_SUCCESS;
        RegKey* key = KeyOfHandle(top, target, missing);
        if (key == nullptr && target.predefined) {
            // The classes root's key is made when something is created in it.
            key = &top;
            for (const std::string& name : target.path) {
                RegKey* next = FindSubkey(*key, name);
                key = next != nullptr ? next : &AddSubkey(*key, name);
            }
            changed = true;
            target.access = PredefinedAccess(*key);
        }
        if (key == nullptr) return missing;
        path = target.path;
        size_t found = 0;
        for (RegKey* next; found < names.size() && (next = FindSubkey(*key, names[found])) != nullptr; ++found) {
            key = next;
            path.push_back(key->name);
        }
        if (found < names.size()) {
            // An opened handle must carry the right to create subkeys; a
            // predefined one carries it, and the key that gets the new
            // subkey decides.
            bool handleAllows = target.predefined || (target.access & KEY_CREATE_SUB_KEY) != 0;
            if (!handleAllows || !MayCreateSubkey(*key)) return ERROR_ACCESS_DENIED;
            for (; found < names.size(); ++found) {
                key = &AddSubkey(*key, names[found]);
                path.push_back(key->name);
            }
            changed = true;
            outcome = REG_CREATED_NEW_KEY;
        }
        return CheckOpenAccess(*key, desired, granted);
    });
    if (error != ERROR_SUCCESS) return error;
    if (disposition != nullptr) *disposition = outcome;
    *result = AddOpenKey(path, granted);
    return ERROR_SUCCESS;
}

// Copies stored bytes out as RegQueryValueExA does. Answers ERROR_SUCCESS,
// ERROR_MORE_DATA (with the size needed) or ERROR_INVALID_PARAMETER.
LONG CopyData(const std::string& stored, LPBYTE data, DWORD* dataSize) {
    if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
    DWORD needed = static_cast<DWORD>(stored.size());
    if (data != nullptr && *dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && needed > 0) std::memcpy(data, stored.data(), needed);
    if (dataSize != nullptr) *dataSize = needed;
    return ERROR_SUCCESS;
}

LONG SetValue(HKEY handle, const std::string& name, DWORD type, const BYTE* data, DWORD dataSize) {
    HandleTarget target;
    LONG error = LookUpHandle(handle, target);
    if (error != ERROR_SUCCESS) return error;
    if (data == nullptr && dataSize != 0) return ERROR_INVALID_PARAMETER;
    if (HasLineBreak(name)) return ERROR_INVALID_PARAMETER;
    std::string bytes = data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data), dataSize);
    return ChangeRegistry([&](RegKey& top, bool& changed) -> LONG {
        LONG missing = ERROR_SUCCESS;
        RegKey* key = KeyOfHandle(top, target, missing);
        if (key == nullptr) return missing;
        if ((target.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
        if (RegValue* value = FindValue(*key, name)) {
            value->type = type;
            value->data = bytes;
        } else {
            key->values.push_back(RegValue{name, type, bytes});
        }
        changed = true;
        return ERROR_SUCCESS;
    });
}

void MarkDeleted(const KeyPath& deleted) {
    for (auto& [handle, record] : openKeys) {
        if (SamePath(record->path, deleted, deleted.size())) record->deleted = true;
    }
}

}  // namespace
}  // namespace winhost::registry

using namespace winhost::registry;

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
    return OpenKey(key, subKey, desired, result);
}

// Without a subkey, RegOpenKeyA and RegCreateKeyA hand back the handle they
// were given; otherwise they ask for every right the key allows.
LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    if (result != nullptr && IsEmptySubKey(subKey)) {
        HandleTarget target;
        LONG error = LookUpHandle(key, target);
        *result = error == ERROR_SUCCESS ? key : nullptr;
        return error;
    }
    return OpenKey(key, subKey, kMaximumAllowed, result);
}

LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    if (result != nullptr && IsEmptySubKey(subKey)) return RegOpenKeyA(key, subKey, result);
    return CreateKey(key, subKey, kMaximumAllowed, result, nullptr);
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options, REGSAM desired,
                     LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) {
    if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
    return CreateKey(key, subKey, desired, result, disposition);
}

LONG RegCloseKey(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
    if (openKeys.erase(key) == 0) return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
    HandleTarget target;
    LONG error = LookUpHandle(key, target);
    if (error != ERROR_SUCCESS) return error;
    RegKey* top = nullptr;
    if ((error = CurrentRegistry(top)) != ERROR_SUCCESS) return error;
    RegKey* found = KeyOfHandle(*top, target, error);
    if (found == nullptr) return error;
    if ((target.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) return ERROR_INVALID_PARAMETER;
    RegValue* value = FindValue(*found, valueName != nullptr ? valueName : "");
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;
    if (type != nullptr) *type = value->type;
    return CopyData(value->data, data, dataSize);
}

// A key without a default value answers an empty string, as every key had a
// text in the registry this call comes from.
LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, PLONG dataSize) {
    HandleTarget target;
    KeyPath names;
    LONG error = LookUpHandle(key, target);
    if (error == ERROR_SUCCESS) error = SplitSubKey(subKey, names);
    if (error != ERROR_SUCCESS) return error;
    RegKey* top = nullptr;
    if ((error = CurrentRegistry(top)) != ERROR_SUCCESS) return error;
    RegKey* found = KeyOfHandle(*top, target, error);
    if (found == nullptr) return error;
    if (names.empty()) {
        if ((target.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    } else {
        KeyPath path;
        REGSAM granted = 0;
        if ((error = WalkDown(found, names, path)) != ERROR_SUCCESS) return error;
        if ((error = CheckOpenAccess(*found, KEY_QUERY_VALUE, granted)) != ERROR_SUCCESS) return error;
    }
    if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
    RegValue* value = FindValue(*found, "");
    std::string stored = value != nullptr ? value->data : std::string(1, '\0');
    DWORD size = dataSize != nullptr && *dataSize > 0 ? static_cast<DWORD>(*dataSize) : 0;
    error = CopyData(stored, reinterpret_cast<LPBYTE>(data), dataSize != nullptr ? &size : nullptr);
    if (dataSize != nullptr) *dataSize = static_cast<LONG>(size);
    return error;
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
    return SetValue(key, valueName != nullptr ? valueName : "", type, data, dataSize);
}

// Sets the default value of the subkey (created when missing) to the text;
// the size given is not used, the text's own length and terminator are.
LONG RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD dataSize) {
    if (type != REG_SZ || data == nullptr) return ERROR_INVALID_PARAMETER;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(data);
    DWORD size = static_cast<DWORD>(std::strlen(data) + 1);
    if (IsEmptySubKey(subKey)) return SetValue(key, "", REG_SZ, bytes, size);
    HKEY subkeyHandle = nullptr;
    LONG error = CreateKey(key, subKey, KEY_SET_VALUE, &subkeyHandle, nullptr);
    if (error != ERROR_SUCCESS) return error;
    error = SetValue(subkeyHandle, "", REG_SZ, bytes, size);
    RegCloseKey(subkeyHandle);
    return error;
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName) {
    HandleTarget target;
    LONG error = LookUpHandle(key, target);
    if (error != ERROR_SUCCESS) return error;
    std::string name = valueName != nullptr ? valueName : "";
    return ChangeRegistry([&](RegKey& top, bool& changed) -> LONG {
        LONG missing = ERROR_SUCCESS;
        RegKey* found = KeyOfHandle(top, target, missing);
        if (found == nullptr) return missing;
        if ((target.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
        for (auto value = found->values.begin(); value != found->values.end(); ++value) {
            if (FoldName(value->name) != FoldName(name)) continue;
            if (IsValueUndeletable(*found, name)) return ERROR_ACCESS_DENIED;
            found->values.erase(value);
            changed = true;
            return ERROR_SUCCESS;
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

// Deletes a key that has no subkeys; the key itself needs no right on the
// handle given, only the faults of the key to be deleted count.
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    HandleTarget target;
    KeyPath names;
    LONG error = LookUpHandle(key, target);
    if (error == ERROR_SUCCESS && subKey == nullptr) error = ERROR_INVALID_PARAMETER;
    if (error == ERROR_SUCCESS) error = SplitSubKey(subKey, names);
    if (error != ERROR_SUCCESS) return error;
    if (names.empty() && target.predefined) return ERROR_ACCESS_DENIED;
    KeyPath path;
    error = ChangeRegistry([&](RegKey& top, bool& changed) -> LONG {
        LONG missing = ERROR_SUCCESS;
        RegKey* found = KeyOfHandle(top, target, missing);
        if (found == nullptr) return missing;
        path = target.path;
        LONG walked = WalkDown(found, names, path);
        if (walked != ERROR_SUCCESS) return walked;
        if (path.size() < 2 || !MayDeleteKey(*found) || !found->subkeys.empty()) return ERROR_ACCESS_DENIED;
        KeyPath parentPath(path.begin(), path.end() - 1);
        FindKey(top, parentPath)->subkeys.erase(FoldName(path.back()));
        changed = true;
        return ERROR_SUCCESS;
    });
    if (error == ERROR_SUCCESS) MarkDeleted(path);
    return error;
}

LONG RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD nameSize) {
    HandleTarget target;
    LONG error = LookUpHandle(key, target);
    if (error != ERROR_SUCCESS) return error;
    RegKey* top = nullptr;
    if ((error = CurrentRegistry(top)) != ERROR_SUCCESS) return error;
    RegKey* found = KeyOfHandle(*top, target, error);
    if (found == nullptr) return error;
    if ((target.access & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    if (index >= found->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    auto entry = found->subkeys.begin();
    std::advance(entry, index);
    const std::string& subkeyName = entry->second->name;
    if (subkeyName.size() + 1 > nameSize) return ERROR_MORE_DATA;
    std::memcpy(name, subkeyName.c_str(), subkeyName.size() + 1);
    return ERROR_SUCCESS;
}
