// A registry.reg that cannot be read whole is an error, never an empty or a
// partial registry: the call that needed it answers ERROR_REGISTRY_IO_FAILED
// and nothing is saved over the file, so that no key is lost.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "win32.h"

namespace {

// Makes a read of registry.reg fail part way and checks that the failure is reported and the file
// left alone. ManyKeys supplies a registry big enough to fail in the middle, and Calls lists the
// registry calls as functions that can each be run as the first user of a fresh process. The
// second test goes on after the failure, to show that it is not remembered and that the next
// change keeps every key. kKeys ties the seeded keys to the final check.
constexpr int kKeys = 400;

// A registry of some 34 KB, as a machine that has seen a few programs holds:
// the failing read falls in its middle.
std::string ManyKeys() {
    std::string text;
    for (int key = 0; key < kKeys; ++key) {
        // A section comes to 106 characters with its three-digit numbers, well within the 160.
        char section[160];
        std::snprintf(section, sizeof(section),
                      "[HKEY_LOCAL_MACHINE\\Software\\Vendor%03d\\Product\\Settings]\r\n"
                      "\"InstallPath\"=\"C:\\\\Program Files\\\\Vendor%03d\"\r\n\r\n",
                      key, key);
        text += section;
    }
    return text;
}

// The name only labels failures; call runs one registry function with arguments of its own and
// returns its error code.
struct RegistryCall {
    const char* name;
    std::function<LONG()> call;
};

const std::vector<RegistryCall>& Calls() {
    // Built on first use and kept for the whole run, so the returned reference stays valid.
    static const std::vector<RegistryCall> calls = {
        {"RegCreateKeyExA", [] {
             HKEY key = nullptr;
             DWORD disposition = 0;
             return RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{probe}", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    &key, &disposition);
         }},
        {"RegOpenKeyExA", [] {
             HKEY key = nullptr;
             return RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor399\\Product\\Settings", 0, KEY_READ, &key);
         }},
        {"RegQueryValueExA", [] {
             char data[64];
             DWORD size = sizeof(data);
             // A predefined root serves as the key, so the query itself is the first to need the
             // tree; an open before it would have met the failure instead.
             return RegQueryValueExA(HKEY_LOCAL_MACHINE, "Anything", nullptr, nullptr,
                                     reinterpret_cast<LPBYTE>(data), &size);
         }},
        {"RegQueryValueA", [] {
             char data[64];
             LONG size = sizeof(data);
             return RegQueryValueA(HKEY_LOCAL_MACHINE, "Software\\Vendor000", data, &size);
         }},
        {"RegEnumKeyA", [] {
             char name[64];
             return RegEnumKeyA(HKEY_LOCAL_MACHINE, 0, name, sizeof(name));
         }},
        {"RegSetValueExA", [] {
             const char text[] = "x";
             // A call that changes the registry is the dangerous kind: saving after a partial load
             // would drop the keys that were not read.
             return RegSetValueExA(HKEY_LOCAL_MACHINE, "Probe", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                   sizeof(text));
         }},
        {"RegDeleteKeyA", [] { return RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Vendor000\\Product\\Settings"); }},
    };
    return calls;
}

using RegistryReadErrors = MachineTest;

TEST_F(RegistryReadErrors, EveryCallFailsAndTheFileStaysAsItWas) {
    SeedRegistry(ManyKeys());
    const std::string before = RegistryText();
    ASSERT_GT(before.size(), 30000u);
    for (const RegistryCall& entry : Calls()) {
        // Comes before the fault is set, so that each call has to load the file again instead of
        // using a tree left by an earlier step.
        winhost::testing::ResetProcess();
        winhost::testing::FailRegistryRead(2);
        EXPECT_EQ(entry.call(), ERROR_REGISTRY_IO_FAILED) << entry.name;
        // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of more than
        // 30000 characters.
        EXPECT_TRUE(RegistryText() == before) << entry.name << ": registry.reg was written";
    }
}

TEST_F(RegistryReadErrors, TheWriteProbeAfterAFailedReadLosesNoKey) {
    SeedRegistry(ManyKeys());
    winhost::testing::FailRegistryRead(3);
    HKEY probe = nullptr;
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{probe}", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &probe,
                              &disposition),
              ERROR_REGISTRY_IO_FAILED);
    // A failed create must leave the caller's handle untouched, so nothing needs closing here.
    EXPECT_EQ(probe, nullptr);

    // The read that follows succeeds: the next change is made to the whole tree.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{probe}", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &probe,
                              &disposition),
              ERROR_SUCCESS);
    RegCloseKey(probe);
    // Forces the loop below to read what the successful create saved, not the tree in memory.
    winhost::testing::ResetProcess();
    for (int index = 0; index < kKeys; ++index) {
        char name[80];
        std::snprintf(name, sizeof(name), "Software\\Vendor%03d\\Product\\Settings", index);
        HKEY key = nullptr;
        // Stops at the first missing key, whose name is enough to show where the loss begins.
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, name, 0, KEY_READ, &key), ERROR_SUCCESS) << name;
        RegCloseKey(key);
    }
}

}  // namespace
