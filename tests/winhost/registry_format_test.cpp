// registry.reg is REGEDIT4 text: what a person seeds is what the calls read,
// and what the calls write is plain REGEDIT4 that reads back the same.
#include <sstream>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "win32.h"

namespace {

// Checks the text form of the registry in both directions. Some tests seed REGEDIT4 text and read
// it through the registry calls; others change the registry through the calls and inspect the
// saved text. Where a test must prove that the file itself holds the data, it resets the process
// state and reads once more. ReadValue is the shared reader, and StoredValue carries its error,
// type and raw bytes, string terminators included, to the comparisons.
struct StoredValue {
    LONG error = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    std::string bytes;
};

// Opens, queries and closes in one go, so no key handle outlives the call. If the open fails, the
// type stays REG_NONE and the bytes stay empty; if the query fails, the bytes are empty and error
// holds the reason. Values under test have to fit in the 4096 byte buffer.
StoredValue ReadValue(HKEY root, const char* path, const char* name) {
    StoredValue result;
    HKEY key = nullptr;
    result.error = RegOpenKeyExA(root, path, 0, KEY_READ, &key);
    if (result.error != ERROR_SUCCESS) return result;
    std::vector<BYTE> buffer(4096);
    DWORD size = static_cast<DWORD>(buffer.size());
    result.error = RegQueryValueExA(key, name, nullptr, &result.type, buffer.data(), &size);
    // The query has set size to the stored length, so zeros inside and at the end are kept:
    // "default text" comes back as 13 bytes, not 12.
    if (result.error == ERROR_SUCCESS) result.bytes.assign(reinterpret_cast<char*>(buffer.data()), size);
    RegCloseKey(key);
    return result;
}

// Takes numbers because a string literal holding zeros would be cut at the first one when it
// becomes a std::string. Bytes({0x2a, 0, 0, 0}) really is four bytes long.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes += static_cast<char>(value);
    return bytes;
}

using Regedit4File = MachineTest;

TEST_F(Regedit4File, SeededValuesOfEveryFormReadBack) {
    // Two layers of escaping stack up here: four backslashes in this source are two in the file
    // and one in the value. The "Wrapped" line ends in a single backslash before its line break,
    // which continues the hex list on the indented line below.
    SeedRegistry(
        "[HKEY_LOCAL_MACHINE\\Software\\Kovalt Test]\r\n"
        "@=\"default text\"\r\n"
        "\"Path\"=\"C:\\\\Program Files\\\\Kovalt\"\r\n"
        "\"Quote\"=\"say \\\"hi\\\"\"\r\n"
        "\"Empty\"=\"\"\r\n"
        "\"Count\"=dword:0000002a\r\n"
        "\"Blob\"=hex:00,01,fe,FF\r\n"
        "\"Expand\"=hex(2):25,57,49,4e,44,49,52,25,00\r\n"
        "\"Nothing\"=hex(0):\r\n"
        "\"Multi\"=hex(7):61,00,62,00,00\r\n"
        "\"Wrapped\"=hex:01,02,03,\\\r\n"
        "  04,05\r\n"
        "\"Spaced\" = \"around the equals sign\"\r\n");
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    };
    // Explicit lengths take in the literal's terminating zero, as 24 does for the 23 characters of
    // the path. A dword is stored low byte first, so 0000002a becomes 2a 00 00 00. Hex forms get
    // no terminator added: the zeros that end "Expand" and "Multi" are listed in the seed.
    const Case cases[] = {
        {"", REG_SZ, std::string("default text", 13)},
        {"Path", REG_SZ, std::string("C:\\Program Files\\Kovalt", 24)},
        {"Quote", REG_SZ, std::string("say \"hi\"", 9)},
        {"Empty", REG_SZ, std::string(1, '\0')},
        {"Count", REG_DWORD, Bytes({0x2a, 0, 0, 0})},
        {"Blob", REG_BINARY, Bytes({0, 1, 0xfe, 0xff})},
        {"Expand", REG_EXPAND_SZ, std::string("%WINDIR%", 9)},
        {"Nothing", REG_NONE, ""},
        {"Multi", 7, Bytes({'a', 0, 'b', 0, 0})},
        {"Wrapped", REG_BINARY, Bytes({1, 2, 3, 4, 5})},
        {"Spaced", REG_SZ, std::string("around the equals sign", 23)},
    };
    for (const Case& c : cases) {
        // The empty name asks for the key's default value, the one written as @ in the text.
        StoredValue value = ReadValue(HKEY_LOCAL_MACHINE, "Software\\Kovalt Test", c.name);
        EXPECT_EQ(value.error, ERROR_SUCCESS) << c.name;
        EXPECT_EQ(value.type, c.type) << c.name;
        EXPECT_EQ(value.bytes, c.bytes) << c.name;
    }
}

TEST_F(Regedit4File, ValuesWrittenByTheCallsAreRegedit4Lines) {
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
        const char* line;
    };
    // The data decides the form as much as the type does. REG_SZ is quoted when it ends in its
    // zero and holds no line break; "ab" without a zero and "a\r\nb" fall back to hex(1), which
    // keeps their exact bytes. Four REG_DWORD bytes 2a 00 00 80 become dword:8000002a, while two
    // bytes cannot fill a dword and become hex(4).
    const Case cases[] = {
        {"", REG_SZ, std::string("the default", 12), "@=\"the default\""},
        {"Folder", REG_SZ, std::string("C:\\Kovalt \"new\"", 16), "\"Folder\"=\"C:\\\\Kovalt \\\"new\\\"\""},
        {"Unterminated", REG_SZ, "ab", "\"Unterminated\"=hex(1):61,62"},
        {"Two lines", REG_SZ, std::string("a\r\nb", 5), "\"Two lines\"=hex(1):61,0d,0a,62,00"},
        {"Count", REG_DWORD, Bytes({0x2a, 0, 0, 0x80}), "\"Count\"=dword:8000002a"},
        {"Short dword", REG_DWORD, Bytes({1, 2}), "\"Short dword\"=hex(4):01,02"},
        {"Blob", REG_BINARY, Bytes({0, 0x7f, 0xff}), "\"Blob\"=hex:00,7f,ff"},
        {"Expand", REG_EXPAND_SZ, std::string("%TEMP%", 7), "\"Expand\"=hex(2):25,54,45,4d,50,25,00"},
        {"Empty binary", REG_BINARY, "", "\"Empty binary\"=hex:"},
        {"Name with \\ and \"", REG_SZ, std::string("x", 2), "\"Name with \\\\ and \\\"\"=\"x\""},
    };
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Brindlewood\\Kovalt\\fm", &key), ERROR_SUCCESS);
    for (const Case& c : cases) {
        // The exact size is passed rather than a string length, which is how "Unterminated" gets
        // stored as two bytes with no zero after them.
        EXPECT_EQ(RegSetValueExA(key, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                                 static_cast<DWORD>(c.bytes.size())),
                  ERROR_SUCCESS)
            << c.name;
    }
    RegCloseKey(key);

    std::string text = RegistryText();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("REGEDIT4\r\n", 0), 0u);
    EXPECT_NE(text.find("\r\n[HKEY_CURRENT_USER\\Software\\Brindlewood\\Kovalt\\fm]\r\n"), std::string::npos);
    // A fresh process reads the same bytes back from the file.
    winhost::testing::ResetProcess();
    for (const Case& c : cases) {
        // The line breaks on both sides make the match a complete line; without them a longer line
        // that merely contains this text would pass.
        EXPECT_NE(text.find(std::string("\r\n") + c.line + "\r\n"), std::string::npos) << c.line;
        StoredValue value = ReadValue(HKEY_CURRENT_USER, "Software\\Brindlewood\\Kovalt\\fm", c.name);
        EXPECT_EQ(value.type, c.type) << c.name;
        EXPECT_EQ(value.bytes, c.bytes) << c.name;
    }
}

TEST_F(Regedit4File, LongDataWrapsBelowEightyColumnsAndReadsBack) {
    std::string blob;
    // The cast keeps the low eight bits, so index 37 gives 259, stored as 3. As 7 and 256 share no
    // factor, 300 steps pass through every byte value at least once.
    for (int index = 0; index < 300; ++index) blob += static_cast<char>(index * 7);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Kovalt", &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                             static_cast<DWORD>(blob.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);

    std::istringstream lines(RegistryText());
    std::string line;
    int continued = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 81u) << line;  // 80 columns and the carriage return
        // getline leaves the carriage return as the last character, so a continuation backslash is
        // the one before it. The size test keeps size() - 2 from wrapping round on an empty line.
        if (line.size() > 1 && line[line.size() - 2] == '\\') ++continued;
    }
    // 300 bytes at three characters each come to about 900 characters, which need more than ten
    // lines of 80 columns; five is a loose lower bound.
    EXPECT_GT(continued, 5);
    winhost::testing::ResetProcess();
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, "Software\\Kovalt", "Blob").bytes, blob);
}

TEST_F(Regedit4File, EmptyKeysAndRepeatedSectionsAreKept) {
    // Section A appears twice with a different value each time. The second section must add to the
    // first, not replace it.
    SeedRegistry(
        "[HKEY_CURRENT_USER\\Software\\A]\r\n"
        "\"one\"=\"1\"\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Empty]\r\n"
        "\r\n"
        "; a comment between sections\r\n"
        "[HKEY_CURRENT_USER\\Software\\A]\r\n"
        "\"two\"=\"2\"\r\n");
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\A", "one").bytes, std::string("1", 2));
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\A", "two").bytes, std::string("2", 2));
    // A change saves the whole tree; the empty key survives it.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\B", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_NE(RegistryText().find("[HKEY_CURRENT_USER\\Software\\Empty]\r\n"), std::string::npos);
    winhost::testing::ResetProcess();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Empty", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(Regedit4File, DeletionLinesRemoveKeysAndValues) {
    // Deletions stand after the entries they remove, since they act on what earlier lines have
    // built. A minus inside the brackets removes a key, here one that has a child; a minus after
    // the equals sign removes one value.
    SeedRegistry(
        "[HKEY_CURRENT_USER\\Software\\Old]\r\n"
        "[HKEY_CURRENT_USER\\Software\\Old\\Child]\r\n"
        "[HKEY_CURRENT_USER\\Software\\Keep]\r\n"
        "\"gone\"=\"x\"\r\n"
        "\"stays\"=\"y\"\r\n"
        "[-HKEY_CURRENT_USER\\Software\\Old]\r\n"
        "[HKEY_CURRENT_USER\\Software\\Keep]\r\n"
        "\"gone\"=-\r\n");
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Old", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\Keep", "gone").error, ERROR_FILE_NOT_FOUND);
    // Also shows that the key itself is still there, so the error for "gone" above means a missing
    // value and not a missing key.
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\Keep", "stays").error, ERROR_SUCCESS);
}

TEST_F(Regedit4File, ClassesRootSectionsLandUnderSoftwareClasses) {
    SeedRegistry(
        "[HKEY_CLASSES_ROOT\\.kv]\r\n"
        "@=\"Kovalt.Archive\"\r\n");
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, "Software\\Classes\\.kv", "").bytes, std::string("Kovalt.Archive", 15));
    HKEY key = nullptr;
    // Creating a key makes the registry save itself. Without that the text checked below would
    // still be the seed, which does contain HKEY_CLASSES_ROOT.
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "Kovalt", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    std::string text = RegistryText();
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Classes\\.kv]\r\n@=\"Kovalt.Archive\"\r\n"),
              std::string::npos);
    EXPECT_EQ(text.find("HKEY_CLASSES_ROOT"), std::string::npos);
}

TEST_F(Regedit4File, SaveLeavesNoTemporaryFileBehind) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Kovalt", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(HostExists(MachineFolder() + "/registry.reg.new"));
    // Proves that a save took place; otherwise the absence of the temporary file would say
    // nothing.
    EXPECT_NE(RegistryText().find("[HKEY_CURRENT_USER\\Software\\Kovalt]"), std::string::npos);
}

}  // namespace
