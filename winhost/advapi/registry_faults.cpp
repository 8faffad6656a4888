// Access to registry keys: the rights an open is granted, and the faults that
// tests inject to show how the system copes with a locked-down registry. A
// key may be unreadable (no open succeeds), read-only (no right to change it
// or delete it), or not deletable; a value may be not deletable. The faults
// live in registry.reg next to the key, so every process of the machine
// obeys them.
#include "machine.h"
#include "registry_store.h"
#include "winhost_testing.h"

namespace winhost::registry {
namespace {

constexpr REGSAM kGenericRead = 0x80000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericExecute = 0x20000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kWriteDac = 0x00040000;
constexpr REGSAM kWriteOwner = 0x00080000;
constexpr REGSAM kAllKeyRights = KEY_ALL_ACCESS;
// What a read-only key withholds: every right that changes the key.
constexpr REGSAM kChangeRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | kWriteDac | kWriteOwner;

REGSAM MapGenericRights(REGSAM desired) {
    REGSAM mapped = desired & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll | kMaximumAllowed);
    if (desired & kGenericRead) mapped |= KEY_READ;
    if (desired & kGenericWrite) mapped |= KEY_WRITE;
    if (desired & kGenericExecute) mapped |= KEY_EXECUTE;
    if (desired & kGenericAll) mapped |= kAllKeyRights;
    return mapped;
}

REGSAM WithheldRights(const RegKey& key) {
    if (key.unreadable) return kAllKeyRights | kWriteDac | kWriteOwner;
    return key.readOnly ? kChangeRights : 0;
}

// Applies change to the key named by fullName, creating the key when it is
// missing so that the fault has a section to live in.
void ChangeKeyFaults(const std::string& fullName, const std::function<void(RegKey&)>& change) {
    KeyPath path;
    if (!ParseFullKeyName(fullName, path)) return;
    ChangeRegistry([&](RegKey& top, bool& changed) -> LONG {
        RegKey* key = &top;
        for (const std::string& name : path) {
            RegKey* next = FindSubkey(*key, name);
            key = next != nullptr ? next : &AddSubkey(*key, name);
        }
        change(*key);
        changed = true;
        return ERROR_SUCCESS;
    });
}

}  // namespace

LONG CheckOpenAccess(const RegKey& key, REGSAM desired, REGSAM& granted) {
    granted = 0;
    if (key.unreadable) return ERROR_ACCESS_DENIED;
    REGSAM withheld = WithheldRights(key);
    if (desired & kMaximumAllowed) {
        granted = (MapGenericRights(desired) | kAllKeyRights) & ~withheld;
        return ERROR_SUCCESS;
    }
    REGSAM wanted = MapGenericRights(desired);
    if (wanted & withheld) return ERROR_ACCESS_DENIED;
    granted = wanted;
    return ERROR_SUCCESS;
}

REGSAM PredefinedAccess(const RegKey& key) { return kAllKeyRights & ~WithheldRights(key); }

bool MayCreateSubkey(const RegKey& parent) { return !parent.unreadable && !parent.readOnly; }

bool MayDeleteKey(const RegKey& key) { return !key.unreadable && !key.readOnly && !key.notDeletable; }

}  // namespace winhost::registry

namespace winhost::testing {

void SetKeyFault(const std::string& key, KeyFault fault) {
    winhost::registry::ChangeKeyFaults(key, [fault](winhost::registry::RegKey& target) {
        switch (fault) {
        case KeyFault::Unreadable: target.unreadable = true; break;
        case KeyFault::ReadOnly: target.readOnly = true; break;
        case KeyFault::NotDeletable: target.notDeletable = true; break;
        }
    });
}

void SetValueNotDeletable(const std::string& key, const std::string& valueName) {
    winhost::registry::ChangeKeyFaults(key, [&valueName](winhost::registry::RegKey& target) {
        if (!winhost::registry::IsValueUndeletable(target, valueName)) target.undeletableValues.push_back(valueName);
    });
}

}  // namespace winhost::testing
