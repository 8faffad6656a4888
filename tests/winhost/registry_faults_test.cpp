// Access faults injected into the registry: an unreadable, a read-only and a
// not-deletable key, and a value that cannot be deleted, each answering
// ERROR_ACCESS_DENIED where Windows would, and kept in registry.reg as
// comment lines.
#include <functional>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "win32.h"

namespace {

using winhost::testing::KeyFault;

// The terminator is part of the data, so "2" is written as two bytes.
LONG SetText(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

// Opens with exactly the given access and closes at once, so that only the open itself is judged
// and nothing is changed.
LONG OpenResult(HKEY root, const char* path, REGSAM access) {
    HKEY key = nullptr;
    LONG error = RegOpenKeyExA(root, path, 0, access, &key);
    if (key != nullptr) RegCloseKey(key);
    return error;
}

// Runs action on HKEY_CURRENT_USER\Software\Faulty opened as RegOpenKeyA
// opens it (every right the key allows); answers the open's error when it
// fails.
LONG WithFaultyKey(const std::function<LONG(HKEY)>& action) {
    HKEY key = nullptr;
    LONG error = RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Faulty", &key);
    if (error != ERROR_SUCCESS) return error;
    error = action(key);
    // Closed whatever the action answered, so an action must not close the handle itself.
    RegCloseKey(key);
    return error;
}

// Wider than KeyFault: it adds the case without a fault and the one set on a value, which goes
// through a separate call.
enum class Fault { None, Unreadable, ReadOnly, NotDeletable, ValueNotDeletable };

struct Outcome {
    // The fields stand in the order in which the test makes its calls. The table fills them by
    // position, so a field inserted in the middle shifts the results of every row.
    LONG openRead, openWrite, queryDefault, setValue, createSubkey, deleteValue, deleteKey;
};

struct FaultCase {
    Fault fault;
    // Shown in failure messages and, stripped to letters and digits, used as the test's name, so
    // it must stay distinct after stripping.
    const char* name;
    // The line expected in the registry text, or null when there is no fault to record.
    const char* fileLine;
    Outcome outcome;
};

constexpr LONG OK = ERROR_SUCCESS;
constexpr LONG DENIED = ERROR_ACCESS_DENIED;

// A read-only key can still be opened for reading and queried. A key that is not deletable refuses
// only its own deletion, and a protected value refuses only its own: the key holding it can still
// be deleted, as the last row's final OK shows.
const FaultCase kFaultCases[] = {
    {Fault::None, "none", nullptr, {OK, OK, OK, OK, OK, OK, OK}},
    {Fault::Unreadable, "unreadable", ";winhost-fault unreadable", {DENIED, DENIED, DENIED, DENIED, DENIED, DENIED, DENIED}},
    {Fault::ReadOnly, "read-only", ";winhost-fault read-only", {OK, DENIED, OK, DENIED, DENIED, DENIED, DENIED}},
    {Fault::NotDeletable, "not deletable", ";winhost-fault not-deletable", {OK, OK, OK, OK, OK, OK, DENIED}},
    {Fault::ValueNotDeletable, "value not deletable", ";winhost-fault value-not-deletable \"value\"",
     {OK, OK, OK, OK, OK, DENIED, OK}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class RegistryFaults : public MachineTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RegistryFaults, EachFaultRefusesWhatWindowsWouldRefuse) {
    const FaultCase& c = GetParam();
    SeedRegistry(
        "[HKEY_CURRENT_USER\\Software\\Faulty]\r\n"
        "@=\"default\"\r\n"
        "\"Value\"=\"1\"\r\n");
    const std::string faulty = "HKEY_CURRENT_USER\\Software\\Faulty";
    switch (c.fault) {
    case Fault::None: break;
    case Fault::Unreadable: winhost::testing::SetKeyFault(faulty, KeyFault::Unreadable); break;
    case Fault::ReadOnly: winhost::testing::SetKeyFault(faulty, KeyFault::ReadOnly); break;
    case Fault::NotDeletable: winhost::testing::SetKeyFault(faulty, KeyFault::NotDeletable); break;
    // Given in lower case although the seed says "Value", and deleted below as "VALUE": the fault
    // has to match without regard to case.
    case Fault::ValueNotDeletable: winhost::testing::SetValueNotDeletable(faulty, "value"); break;
    }
    if (c.fileLine != nullptr) {
        // The fault is a comment line just after the key's section header.
        EXPECT_NE(RegistryText().find("[HKEY_CURRENT_USER\\Software\\Faulty]\r\n" + std::string(c.fileLine) + "\r\n"),
                  std::string::npos)
            << RegistryText();
    }
    winhost::testing::ResetProcess();  // the fault is read back from the file

    char text[64];
    LONG size = sizeof(text);
    EXPECT_EQ(OpenResult(HKEY_CURRENT_USER, "Software\\Faulty", KEY_READ), c.outcome.openRead);
    EXPECT_EQ(OpenResult(HKEY_CURRENT_USER, "Software\\Faulty", KEY_WRITE), c.outcome.openWrite);
    EXPECT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Software\\Faulty", text, &size), c.outcome.queryDefault);
    // Where this succeeds, "Added" must turn up in the saved text checked at the end.
    EXPECT_EQ(WithFaultyKey([](HKEY key) { return SetText(key, "Added", "2"); }), c.outcome.setValue);
    HKEY sub = nullptr;
    LONG created = RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Faulty\\Sub", &sub);
    EXPECT_EQ(created, c.outcome.createSubkey);
    if (sub != nullptr) {
        RegCloseKey(sub);
        // The subkey has to go again, because a key with subkeys cannot be deleted and the
        // deleteKey check below would be denied for the wrong reason.
        EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Faulty\\Sub"), OK);
    }
    EXPECT_EQ(WithFaultyKey([](HKEY key) { return RegDeleteValueA(key, "VALUE"); }), c.outcome.deleteValue);
    // Comes last, since success removes the key that the calls above need.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Faulty"), c.outcome.deleteKey);

    // What was refused left the file as it was.
    std::string saved = RegistryText();
    EXPECT_EQ(saved.find("[HKEY_CURRENT_USER\\Software\\Faulty]") != std::string::npos, c.outcome.deleteKey != OK);
    // Once the key is gone its values are gone too, so they are compared only when it stayed. For
    // the read-only row "Value" remains and "Added" is absent; for the not-deletable row it is the
    // other way round.
    if (c.outcome.deleteKey != OK) {
        EXPECT_EQ(saved.find("\"Value\"=\"1\"") != std::string::npos, c.outcome.deleteValue != OK);
        EXPECT_EQ(saved.find("\"Added\"") != std::string::npos, c.outcome.setValue == OK);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RegistryFaults, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             // GoogleTest does not allow spaces or hyphens in test names, so
                             // "read-only" becomes "readonly".
                             std::string name;
                             for (const char* at = info.param.name; *at != '\0'; ++at) {
                                 // The cast matters because std::isalnum is undefined for negative
                                 // char values.
                                 if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
                             }
                             return name;
                         });

using RegistryFaultsOnClasses = MachineTest;

TEST_F(RegistryFaultsOnClasses, AReadOnlyClassesRootRefusesChangesThroughThePredefinedHandle) {
    SeedRegistry(
        "[HKEY_CLASSES_ROOT]\r\n"
        "\"Value\"=\"1\"\r\n");
    winhost::testing::SetKeyFault("HKEY_CLASSES_ROOT", KeyFault::ReadOnly);
    HKEY key = nullptr;
    char name[64];
    // The predefined handle is used without opening it first, so the fault has to be applied at
    // the call and not just when a key is opened.
    EXPECT_EQ(SetText(HKEY_CLASSES_ROOT, "Other", "2"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(HKEY_CLASSES_ROOT, "Value"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "New", &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "New", REG_SZ, "x", 1), ERROR_ACCESS_DENIED);
    // Reading stays allowed on a read-only key.
    EXPECT_EQ(RegEnumKeyA(HKEY_CLASSES_ROOT, 0, name, sizeof(name)), ERROR_SUCCESS);
    EXPECT_STREQ(name, "CLSID");
    // Below it, CLSID is a key of its own and stays writable.
    EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-000000000000}", &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryFaultsOnClasses, AProbeValueThatCanBeWrittenButNotDeletedStays) {
    // The limited-access probe: write a value under CLSID's probe subkey and
    // delete it again.
    SeedRegistry("[HKEY_CLASSES_ROOT\\CLSID\\{00000000-0000-0000-0000-000000000000}]\r\n");
    // The fault is set before the value exists, and it has to hold for the value written later.
    winhost::testing::SetValueNotDeletable("HKEY_CLASSES_ROOT\\CLSID\\{00000000-0000-0000-0000-000000000000}",
                                           "X13D5SY3FG7KV");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-000000000000}", 0, 0x2001F, &key),
              ERROR_SUCCESS);
    // The length 2 is the character and its terminator.
    EXPECT_EQ(RegSetValueExA(key, "X13D5SY3FG7KV", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "X13D5SY3FG7KV"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    // The refused delete leaves the value in the saved text with its data.
    EXPECT_NE(RegistryText().find("\"X13D5SY3FG7KV\"=\"0\"\r\n"), std::string::npos);
}

TEST_F(RegistryFaultsOnClasses, AFaultOnAMissingKeyCreatesTheKey) {
    // Neither Locked nor Down has been seeded, so the open below succeeds only if setting the
    // fault made both.
    winhost::testing::SetKeyFault("HKEY_LOCAL_MACHINE\\Software\\Locked\\Down", KeyFault::NotDeletable);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Locked\\Down", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // The key has no subkeys, so the denial comes from the fault alone.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Locked\\Down"), ERROR_ACCESS_DENIED);
}

}  // namespace
