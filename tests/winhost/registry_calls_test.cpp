// The registry calls as a program sees them: case-blind names, the classes
// root, buffer sizes, creation and deletion, enumeration, handles and their
// access rights, with Windows' error codes.
#include <functional>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "win32.h"

namespace {

// A REG_SZ value's data with its terminator, as the calls take it.
LONG SetText(HKEY key, const char* name, const std::string& text) {
    // The size counts the terminator, so "slow" is passed as 5 bytes. c_str() guarantees that the
    // zero byte is there to be read.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

// The text of a value, or "" when the read fails.
std::string QueryText(HKEY root, const char* path, const char* name) {
    HKEY key = nullptr;
    // A key that cannot be opened and a value that is empty both come back as "", so a test can
    // only prove something by comparing with a non-empty text, as the tests below do.
    if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return "";
    // The initialiser zeroes all 512 bytes, so data shorter than that ends in a zero even when it
    // was stored without one. Longer data fails with ERROR_MORE_DATA and reads as "".
    char text[512] = "";
    DWORD size = sizeof(text);
    LONG error = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size);
    // Closed before the result is judged, so a failed query does not leave the handle open.
    RegCloseKey(key);
    return error == ERROR_SUCCESS ? std::string(text) : "";
}

// Names come back in the order the enumeration gives them, which callers compare exactly. A key
// that cannot be opened gives an empty list, the same as a key without subkeys.
std::vector<std::string> Subkeys(HKEY root, const char* path) {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    char name[512];
    // Any error ends the list, not just ERROR_NO_MORE_ITEMS. The loop must not add or delete
    // subkeys, because the index counts positions in the current list.
    for (DWORD index = 0; RegEnumKeyA(key, index, name, sizeof(name)) == ERROR_SUCCESS; ++index) names.push_back(name);
    RegCloseKey(key);
    return names;
}

bool KeyExists(HKEY root, const char* path) {
    HKEY key = nullptr;
    // An open refused for another reason, such as denied access, also answers false, so this tells
    // whether the key can be opened for reading.
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

using RegistryCalls = MachineTest;

TEST_F(RegistryCalls, NamesAreFoundWithoutRegardToCaseAndKeepTheirCase) {
    SeedRegistry(
        "[HKEY_CURRENT_USER\\Software\\Kovalt\\Settings]\r\n"
        "\"Mode\"=\"fast\"\r\n");
    // The path and the value name both differ in case from the seeded ones.
    EXPECT_EQ(QueryText(HKEY_CURRENT_USER, "SOFTWARE\\kovalt\\SETTINGS", "mODE"), "fast");

    HKEY key = nullptr;
    DWORD disposition = 0;
    // Creating under a third spelling has to open the seeded key. A case-sensitive lookup would
    // report a new key here and leave two keys side by side.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\KOVALT\\settings", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    // The write replaces the data of the value seeded as "Mode"; the spelling used for the write
    // is not stored.
    EXPECT_EQ(SetText(key, "MODE", "slow"), ERROR_SUCCESS);
    RegCloseKey(key);

    EXPECT_EQ(QueryText(HKEY_CURRENT_USER, "Software\\Kovalt\\Settings", "Mode"), "slow");
    // A single entry in the seeded spelling shows that the create call above added no second key.
    EXPECT_EQ(Subkeys(HKEY_CURRENT_USER, "software"), std::vector<std::string>{"Kovalt"});
    std::string text = RegistryText();
    // The header and the value must follow each other directly, in the seeded spelling and with
    // the new data.
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Kovalt\\Settings]\r\n\"Mode\"=\"slow\"\r\n"), std::string::npos);
    // std::string::find is case-sensitive, so this catches a value renamed or added as "MODE".
    EXPECT_EQ(text.find("MODE"), std::string::npos);
}

TEST_F(RegistryCalls, ClassesRootIsAViewOfSoftwareClasses) {
    // The length passed is 0, yet the whole text is read back below: the call goes by the
    // terminator, not by the length argument.
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "Kovalt\\shell\\open\\command", REG_SZ, "C:\\Kovalt\\KOVALT32.EXE %1", 0),
              ERROR_SUCCESS);
    EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE, "Software\\Classes\\Kovalt\\shell\\open\\command", ""),
              "C:\\Kovalt\\KOVALT32.EXE %1");

    HKEY key = nullptr;
    // The other direction: a key made under Software\Classes has to show up under the classes
    // root.
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Classes\\.kv", &key), ERROR_SUCCESS);
    EXPECT_EQ(SetText(key, "", "Kovalt"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(QueryText(HKEY_CLASSES_ROOT, ".kv", ""), "Kovalt");
    // CLSID is not created by this test; it belongs to the default machine. The list is sorted by
    // name, with the dot ahead of the letters. The parentheses keep the macro from splitting the
    // braced list at its commas.
    EXPECT_EQ(Subkeys(HKEY_CLASSES_ROOT, ""), (std::vector<std::string>{".kv", "CLSID", "Kovalt"}));
}

TEST_F(RegistryCalls, TheDefaultMachineHasProgramFilesDirAndClsid) {
    EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"),
              "C:\\Program Files");
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
}

TEST_F(RegistryCalls, QueryValueExAnswersTheSizeNeededWhenTheBufferIsShort) {
    // "C:\Program Files" is 16 characters and its terminator.
    struct Case {
        // When false, the data pointer is null and the call only asks for the size.
        bool withBuffer;
        DWORD size;
        LONG error;
        DWORD sizeAfter;
    };
    // 16 bytes would hold the characters but not the terminator, so that case fails, while 17 fits
    // exactly. Each case reports 17 afterwards. A null buffer with size 0 succeeds, where a real
    // buffer of size 0 answers ERROR_MORE_DATA.
    const Case cases[] = {
        {true, 0, ERROR_MORE_DATA, 17},   {true, 16, ERROR_MORE_DATA, 17}, {true, 17, ERROR_SUCCESS, 17},
        {true, 200, ERROR_SUCCESS, 17},   {false, 0, ERROR_SUCCESS, 17},
    };
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", &key), ERROR_SUCCESS);
    for (const Case& c : cases) {
        char buffer[200] = "untouched";
        // The call reads the capacity from this variable and writes the needed size back, so it is
        // set afresh for each case.
        DWORD size = c.size;
        // Starts as something other than REG_SZ, so the check below proves that the type is
        // written even when the buffer is too short.
        DWORD type = 99;
        EXPECT_EQ(RegQueryValueExA(key, "ProgramFilesDir", nullptr, &type,
                                   c.withBuffer ? reinterpret_cast<LPBYTE>(buffer) : nullptr, &size),
                  c.error)
            << c.size;
        EXPECT_EQ(size, c.sizeAfter) << c.size;
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << c.size;
        // The buffer's content is left unchecked after ERROR_MORE_DATA.
        if (c.error == ERROR_SUCCESS && c.withBuffer) {
            EXPECT_STREQ(buffer, "C:\\Program Files");
        }
    }
    char buffer[8];
    // A buffer without a size pointer is refused, since the call could not know how much fits.
    EXPECT_EQ(RegQueryValueExA(key, "ProgramFilesDir", nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), nullptr),
              ERROR_INVALID_PARAMETER);
    // With both pointers null the call just tests whether the value exists, so a missing name
    // gives its own error and not ERROR_INVALID_PARAMETER.
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryCalls, QueryValueReadsTheDefaultValueOfASubkey) {
    // In the file format @ names the default value and \" is a quote inside the text. The stored
    // command is 17 characters long, 18 bytes with its terminator.
    SeedRegistry(
        "[HKEY_CLASSES_ROOT\\Kovalt\\shell\\open\\command]\r\n"
        "@=\"kovalt32.exe \\\"%1\\\"\"\r\n"
        "[HKEY_CLASSES_ROOT\\Kovalt\\NoDefault]\r\n"
        "\"other\"=\"x\"\r\n");
    struct Case {
        const char* subKey;
        LONG size;
        LONG error;
        LONG sizeAfter;
        const char* text;
    };
    // Size 17 is one short because of the terminator. An absent default value counts as one byte,
    // the terminator alone, whereas a missing key leaves the caller's 300 untouched.
    const Case cases[] = {
        {"Kovalt\\shell\\open\\command", 300, ERROR_SUCCESS, 18, "kovalt32.exe \"%1\""},
        {"Kovalt\\shell\\open\\command", 17, ERROR_MORE_DATA, 18, nullptr},
        // A key without a default value answers an empty text.
        {"Kovalt\\NoDefault", 300, ERROR_SUCCESS, 1, ""},
        {"Kovalt\\Missing", 300, ERROR_FILE_NOT_FOUND, 300, nullptr},
    };
    for (const Case& c : cases) {
        char buffer[300] = "untouched";
        LONG size = c.size;
        EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, c.subKey, buffer, &size), c.error) << c.subKey;
        EXPECT_EQ(size, c.sizeAfter) << c.subKey;
        // A null text marks the cases that fail, where the buffer is not compared.
        if (c.text != nullptr) {
            EXPECT_STREQ(buffer, c.text) << c.subKey;
        }
    }
    LONG size = 0;
    // Without a buffer the call succeeds and reports the size, even though the size passed in is
    // 0.
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "Kovalt\\shell\\open\\command", nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 18);
}

TEST_F(RegistryCalls, SetValueCreatesTheSubkeyAndTakesOnlyText) {
    // The length argument says 1, but all of "text" is stored, as the next check shows.
    EXPECT_EQ(RegSetValueA(HKEY_CURRENT_USER, "Software\\New\\Deep", REG_SZ, "text", 1), ERROR_SUCCESS);
    EXPECT_EQ(QueryText(HKEY_CURRENT_USER, "Software\\New\\Deep", ""), "text");
    // The length matches the text, so the type is the only thing that can be refused.
    EXPECT_EQ(RegSetValueA(HKEY_CURRENT_USER, "Software\\New", REG_BINARY, "text", 4), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueA(HKEY_CURRENT_USER, "Software\\New", REG_SZ, nullptr, 0), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryCalls, CreateKeyExMakesTheKeysOnTheWayAndTellsWhetherItCreated) {
    struct Case {
        const char* subKey;
        LONG error;
        DWORD disposition;
    };
    // The order matters: the second case reopens the key the first one made, and the third finds a
    // key made only on the way to it. One trailing backslash is accepted, but a leading or doubled
    // one is ERROR_BAD_PATHNAME, with the disposition still 0.
    const Case cases[] = {
        {"Software\\Brindlewood\\Kovalt\\fm", ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {"Software\\Brindlewood\\Kovalt\\fm", ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {"Software\\Brindlewood", ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {"Software\\Brindlewood\\Other\\", ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {"\\Software\\Rooted", ERROR_BAD_PATHNAME, 0},
        {"Software\\\\Twice", ERROR_BAD_PATHNAME, 0},
    };
    for (const Case& c : cases) {
        // Cleared in each round, so a result left over from the case before cannot satisfy the
        // checks.
        HKEY key = nullptr;
        DWORD disposition = 0;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, c.subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, &disposition),
                  c.error)
            << c.subKey;
        EXPECT_EQ(disposition, c.disposition) << c.subKey;
        // A handle is handed back exactly when the call succeeds.
        EXPECT_EQ(key == nullptr, c.error != ERROR_SUCCESS) << c.subKey;
        if (key != nullptr) RegCloseKey(key);
    }
    // The key created with a trailing backslash is stored as plain "Other".
    EXPECT_EQ(Subkeys(HKEY_CURRENT_USER, "Software\\Brindlewood"), (std::vector<std::string>{"Kovalt", "Other"}));
}

TEST_F(RegistryCalls, DeleteKeyIsRefusedWhileTheKeyHasSubkeys) {
    SeedRegistry(
        "[HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InProcServer32]\r\n"
        "@=\"kvshlext.dll\"\r\n");
    const char* parent = "CLSID\\{11111111-2222-3333-4444-555555555555}";
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, parent), ERROR_ACCESS_DENIED);
    // The refused delete must not have removed the subkeys before failing.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\{11111111-2222-3333-4444-555555555555}\\InProcServer32"));
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{11111111-2222-3333-4444-555555555555}\\inprocserver32"),
              ERROR_SUCCESS);
    // The same call that was refused above succeeds once the only subkey is gone.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, parent), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, parent));
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, parent), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegistryText().find("11111111"), std::string::npos);
    // An empty subkey name means the classes root itself, which cannot be deleted.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryCalls, EnumKeyListsSubkeysInOrderUntilNoMoreItems) {
    // Seeded out of order to show that the listing is sorted. gamma is named only as part of a
    // longer path, yet it is listed as a subkey, while below is not a direct child and must not
    // appear.
    SeedRegistry(
        "[HKEY_CURRENT_USER\\Software\\List\\beta]\r\n"
        "[HKEY_CURRENT_USER\\Software\\List\\Alpha]\r\n"
        "[HKEY_CURRENT_USER\\Software\\List\\gamma\\below]\r\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\List", 0, KEY_READ, &key), ERROR_SUCCESS);
    struct Case {
        DWORD index;
        DWORD size;
        LONG error;
        const char* name;
    };
    // The size includes the terminator: "Alpha" fits in 6 bytes but not in 5. Index 3 is one past
    // the last of the three subkeys.
    const Case cases[] = {
        {0, 512, ERROR_SUCCESS, "Alpha"}, {1, 512, ERROR_SUCCESS, "beta"},   {2, 512, ERROR_SUCCESS, "gamma"},
        {3, 512, ERROR_NO_MORE_ITEMS, ""}, {0, 6, ERROR_SUCCESS, "Alpha"},   {0, 5, ERROR_MORE_DATA, ""},
    };
    for (const Case& c : cases) {
        char name[512] = "";
        EXPECT_EQ(RegEnumKeyA(key, c.index, name, c.size), c.error) << c.index << " " << c.size;
        if (c.error == ERROR_SUCCESS) {
            EXPECT_STREQ(name, c.name);
        }
    }
    RegCloseKey(key);
}

TEST_F(RegistryCalls, DeletingAKeyTreeWhileItsHandleIsOpen) {
    // Each key is opened, emptied of subkeys through index 0 and deleted by
    // name while its own handle is still open; the handle is closed after.
    SeedRegistry(
        "[HKEY_CLASSES_ROOT\\Tree\\a\\x]\r\n"
        "[HKEY_CLASSES_ROOT\\Tree\\b]\r\n");
    // A std::function, because the lambda has to call itself by name. For this tree the keys go in
    // the order Tree\a\x, Tree\a, Tree\b, Tree.
    std::function<LONG(const std::string&)> deleteTree = [&](const std::string& path) -> LONG {
        HKEY key = nullptr;
        LONG result = RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS, &key);
        if (result != ERROR_SUCCESS) return result;
        char name[512];
        for (;;) {
            // The index stays 0 because each pass deletes the first subkey and the next one moves
            // up: once a is gone, b is at 0. Counting upwards would skip b, and deleting Tree
            // would then be refused.
            if (RegEnumKeyA(key, 0, name, sizeof(name)) != ERROR_SUCCESS) {
                result = RegDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str());
                break;
            }
            result = deleteTree(path + "\\" + name);
            // Without this exit, a subkey that cannot be deleted would be found at index 0
            // forever.
            if (result != ERROR_SUCCESS) break;
        }
        // Also reached after a successful delete, so it checks that the handle of a deleted key
        // still closes.
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS) << path;
        return result;
    };
    EXPECT_EQ(deleteTree("Tree"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Tree"));
}

TEST_F(RegistryCalls, ADeletedKeysHandleAnswersKeyDeletedAndStillCloses) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Doomed", &key), ERROR_SUCCESS);
    // Deleted by path while key is still open, so the handle outlives what it refers to.
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Doomed"), ERROR_SUCCESS);
    char name[64];
    HKEY child = nullptr;
    // Querying, setting, enumerating and creating below the handle must all tell a deleted key
    // apart from a missing value and from a bad handle.
    EXPECT_EQ(RegQueryValueExA(key, "", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(SetText(key, "v", "x"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumKeyA(key, 0, name, sizeof(name)), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCreateKeyA(key, "child", &child), ERROR_KEY_DELETED);
    // The refused set and create calls must not have brought the key back.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Doomed"));
    // A key of the same name made afterwards is another key.
    HKEY again = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Doomed", &again), ERROR_SUCCESS);
    // The old handle stays tied to the deleted key; looking it up again by path would wrongly
    // write into the new one.
    EXPECT_EQ(SetText(key, "v", "x"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The first close ended the handle, so a second one is refused, while the new key's handle
    // still closes normally.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
}

TEST_F(RegistryCalls, HandlesAreCheckedAndNeverPredefinedValues) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_NE(key, HKEY_CLASSES_ROOT);
    EXPECT_NE(key, HKEY_CURRENT_USER);
    EXPECT_NE(key, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    HKEY bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234));
    // Not null to begin with, so the null seen after the first refused open was written by the
    // call.
    HKEY result = reinterpret_cast<HKEY>(static_cast<uintptr_t>(1));
    char name[16];
    // One value that was never opened and one handle closed just above; both must be refused
    // alike.
    for (HKEY bad : {bogus, key}) {
        EXPECT_EQ(RegOpenKeyExA(bad, "x", 0, KEY_READ, &result), ERROR_INVALID_HANDLE);
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(RegQueryValueExA(bad, "x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumKeyA(bad, 0, name, sizeof(name)), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
    }
    // The predefined keys close without harm and stay usable.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software"));
}

TEST_F(RegistryCalls, OpenKeyWithoutASubkeyHandsBackTheSameHandle) {
    HKEY key = nullptr;
    // A null and an empty subkey both mean the key itself, and the predefined handle comes back
    // unchanged. There is no new handle to close.
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, nullptr, &key), ERROR_SUCCESS);
    EXPECT_EQ(key, HKEY_CURRENT_USER);
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "", &key), ERROR_SUCCESS);
    EXPECT_EQ(key, HKEY_LOCAL_MACHINE);
    // key still holds HKEY_LOCAL_MACHINE here, so the null below shows that a failed open clears
    // the result.
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Missing", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
}

TEST_F(RegistryCalls, AHandleDoesOnlyWhatItsAccessMaskAllows) {
    SeedRegistry(
        "[HKEY_CURRENT_USER\\Software\\Masks\\Child]\r\n"
        "[HKEY_CURRENT_USER\\Software\\Masks]\r\n"
        "\"v\"=\"1\"\r\n");
    struct Case {
        REGSAM access;
        LONG query;
        LONG set;
        LONG enumerate;
        LONG createSubkey;
    };
    // KEY_READ covers querying and enumerating, KEY_WRITE setting values and creating subkeys.
    // KEY_QUERY_VALUE alone does not allow enumeration, and the fourth row shows that rights can
    // be combined one by one.
    const Case cases[] = {
        {KEY_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
        {KEY_WRITE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {KEY_QUERY_VALUE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
        {KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
    };
    int round = 0;
    for (const Case& c : cases) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Masks", 0, c.access, &key), ERROR_SUCCESS);
        char name[64];
        DWORD size = 0;
        // A fresh name in each round, New0 to New4, makes the call really create a key; an
        // existing one would only be opened.
        std::string newKey = "New" + std::to_string(round++);
        HKEY created = nullptr;
        EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), c.query) << c.access;
        EXPECT_EQ(SetText(key, "v", "2"), c.set) << c.access;
        // The value never exists, so ERROR_FILE_NOT_FOUND proves that the access check was passed.
        // Without the right, the denial comes first and the missing value is not reported.
        EXPECT_EQ(RegDeleteValueA(key, "absent"), c.set == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : c.set) << c.access;
        EXPECT_EQ(RegEnumKeyA(key, 0, name, sizeof(name)), c.enumerate) << c.access;
        EXPECT_EQ(RegCreateKeyExA(key, newKey.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &created, nullptr),
                  c.createSubkey)
            << c.access;
        // Opening an existing subkey needs no right on the parent handle.
        HKEY child = nullptr;
        EXPECT_EQ(RegOpenKeyExA(key, "Child", 0, KEY_READ, &child), ERROR_SUCCESS);
        RegCloseKey(child);
        if (created != nullptr) RegCloseKey(created);
        RegCloseKey(key);
    }
}

TEST_F(RegistryCalls, DeleteValueRemovesOnlyThatValue) {
    SeedRegistry(
        "[HKEY_CLASSES_ROOT\\CLSID\\{00000000-0000-0000-0000-000000000000}]\r\n"
        "\"X13D5SY3FG7KV\"=\"0\"\r\n"
        "\"Other\"=\"1\"\r\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-000000000000}", 0, 0x2001F, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "x13d5sy3fg7kv"), ERROR_SUCCESS);
    // The original spelling is gone too, so the lower-case delete hit the seeded value.
    EXPECT_EQ(RegDeleteValueA(key, "X13D5SY3FG7KV"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    std::string text = RegistryText();
    EXPECT_EQ(text.find("X13D5SY3FG7KV"), std::string::npos);
    // The neighbouring value must survive in the saved text.
    EXPECT_NE(text.find("\"Other\"=\"1\""), std::string::npos);
}

}  // namespace
