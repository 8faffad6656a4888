// The program's resources as kvrc compiles them from resources/test.rc and
// winhost finds them: names and types, string tables, dialog templates,
// custom resources, the manifest, icons and version information.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "win32.h"

namespace {

using Resources = MachineTest;

// Fetches compiled resources through the Windows calls and compares them with the source files or
// with expected values written out here. ResourceBytes goes through find, size, load and lock and
// returns the raw bytes, or a marker text when a step fails, so a comparison shows what went
// wrong. Dialog templates are then walked by TemplateReader, a cursor that needs its fields
// requested in the order they are stored. Strings and version data go through their own calls.
std::string ResourceBytes(LPCSTR name, LPCSTR type) {
    HRSRC found = FindResourceA(nullptr, name, type);
    if (found == nullptr) return "<missing>";
    DWORD size = SizeofResource(nullptr, found);
    const char* data = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    return data == nullptr ? "<unloaded>" : std::string(data, size);
}

// Binary mode keeps the bytes exactly as stored. A file that cannot be opened gives an empty
// string, so a caller should pin the size or content before relying on it.
std::string SourceFile(const char* name) {
    std::ifstream in(std::string(KOVALT_TEST_RESOURCES) + "/" + name, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// A label is carried because name and type may be small numbers dressed up as pointers; streaming
// those as text would read from an invalid address.
struct FindCase {
    const char* label;
    LPCSTR name;
    LPCSTR type;
    DWORD error;  // 0: found
};

TEST_F(Resources, FindResourceTakesNumbersNamesAndHashStrings) {
    // "#100" means the number 100 and "#5" the number of RT_DIALOG, but "#1x" is not wholly digits
    // and stays a name. The errors tell two misses apart: an unknown type gives the type error,
    // while a known type without that name gives the name error.
    const FindCase cases[] = {
        {"numeric name and type", MAKEINTRESOURCEA(100), RT_DIALOG, 0},
        {"#number name", "#100", RT_DIALOG, 0},
        {"#number name and type", "#101", "#5", 0},
        {"string name and type", "KV_SHL", "KVSHLEXT", 0},
        {"names in another case", "kv_Shl", "kvshlext", 0},
        {"quoted name, numeric type", "quoted", MAKEINTRESOURCEA(257), 0},
        {"RCDATA", MAKEINTRESOURCEA(300), RT_RCDATA, 0},
        {"manifest", MAKEINTRESOURCEA(1), RT_MANIFEST, 0},
        {"missing name", MAKEINTRESOURCEA(999), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"number where a name is", MAKEINTRESOURCEA(1), "KVSHLEXT", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"name in the wrong type", "KV_SHL", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"missing type", "KV_SHL", "NOSUCHTYPE", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"#text is a name", "#1x", RT_MANIFEST, ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const FindCase& test : cases) {
        // Clears the code left by the case before, so that only this call can supply the expected
        // error.
        SetLastError(0);
        HRSRC found = FindResourceA(GetModuleHandleA(nullptr), test.name, test.type);
        if (test.error == 0) {
            EXPECT_NE(found, nullptr) << test.label;
        } else {
            EXPECT_EQ(found, nullptr) << test.label;
            EXPECT_EQ(GetLastError(), test.error) << test.label;
        }
    }
}

TEST_F(Resources, CustomResourcesHoldTheFilesBytes) {
    std::string custom = SourceFile("custom.bin");
    // Guards the comparisons below: had the source file not been found, its empty text could match
    // an empty resource.
    ASSERT_EQ(custom.size(), 13u);
    EXPECT_EQ(ResourceBytes("KV_SHL", "KVSHLEXT"), custom);
    EXPECT_EQ(ResourceBytes(MAKEINTRESOURCEA(300), RT_RCDATA), custom);
    EXPECT_EQ(ResourceBytes("QUOTED", MAKEINTRESOURCEA(257)), custom);
    EXPECT_EQ(ResourceBytes(MAKEINTRESOURCEA(1), RT_MANIFEST), SourceFile("test.manifest"));
}

// A DLL carried as a resource, written out, shows its version.
TEST_F(Resources, CarriedDllWrittenToDiskShowsItsVersion) {
    std::string image = ResourceBytes("KV_STUB", "KVSHLEXT");
    // Also rules out the short marker texts that ResourceBytes returns on failure.
    ASSERT_GT(image.size(), 512u);
    EXPECT_EQ(image.substr(0, 2), "MZ");
    // The version functions take a path, so the image has to exist as a file on the test machine
    // first.
    SeedFile("C:\\INSTALL\\KVSHLSTB.DLL", image);
    DWORD size = GetFileVersionInfoSizeA("C:\\INSTALL\\KVSHLSTB.DLL", nullptr);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA("C:\\INSTALL\\KVSHLSTB.DLL", 0, size, block.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    VS_FIXEDFILEINFO info;
    // VerQueryValueA answers with a pointer into block, so block must outlive it. Copying avoids
    // any assumption about how that address is aligned.
    std::memcpy(&info, value, sizeof info);
    EXPECT_EQ(info.dwFileVersionMS, 0x00010000u);
    // Each word holds one part of the version: 0x00010000 is 1 and 0, 0x00140003 is 20 and 3,
    // together 1.0.20.3.
    EXPECT_EQ(info.dwFileVersionLS, 0x00140003u);
}

TEST_F(Resources, SystemModulesHaveNoResources) {
    // The same name and type do exist in the program itself, so the error must come from the
    // module handle and not from the lookup.
    EXPECT_EQ(FindResourceA(reinterpret_cast<HMODULE>(0x7000000), "KV_SHL", "KVSHLEXT"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
}

TEST_F(Resources, IconFileBecomesGroupAndImages) {
    std::string group = ResourceBytes(MAKEINTRESOURCEA(7), RT_GROUP_ICON);
    // A header of 6 bytes and two entries of 14 make 34.
    ASSERT_EQ(group.size(), 6u + 2 * 14u);
    // Three words, low byte first: reserved 0, type 1 for icons, and a count of 2.
    EXPECT_EQ(group.substr(0, 6), std::string("\0\0\1\0\2\0", 6));
    // Each entry: the file's 12 directory bytes, then the image's id.
    std::string file = SourceFile("test.ico");
    EXPECT_EQ(group.substr(6, 12), file.substr(6, 12));
    EXPECT_EQ(group.substr(18, 2), std::string("\1\0", 2));
    // Entries are 16 bytes in the icon file, which ends each with a 4 byte offset, but 14 in the
    // group, which ends each with a 2 byte id. The second therefore starts at 22 in the file and
    // at 20 in the group.
    EXPECT_EQ(group.substr(20, 12), file.substr(22, 12));
    EXPECT_EQ(group.substr(32, 2), std::string("\2\0", 2));
    // The ids 1 and 2 stored in the group are the names under which the two images are found.
    EXPECT_EQ(ResourceBytes(MAKEINTRESOURCEA(1), RT_ICON), std::string(20, 'A'));
    EXPECT_EQ(ResourceBytes(MAKEINTRESOURCEA(2), RT_ICON), std::string(12, 'B'));
}

struct StringCase {
    UINT id;
    int bufferMax;
    const char* text;
};

TEST_F(Resources, LoadStringCopiesAndCutsAsWindowsDoes) {
    // The limit counts the terminating zero: the 20 characters of string 18 fit in 21, lose one in
    // 20, and leave only the terminator in 1. String tables are stored in blocks of 16 ids, so 3
    // is an empty slot beside 1 and 2, while nothing near 500 exists.
    const StringCase cases[] = {
        {1, 100, "Plain text"},
        {2, 100, "Tab\there, line\nthere, \"quoted\" and \"doubled\", back\\slash"},
        {17, 100, "Caf\xe9 d\xe9j\xe0 vu"},
        {18, 100, "0123456789abcdefghij"},
        {18, 21, "0123456789abcdefghij"},
        {18, 20, "0123456789abcdefghi"},
        {18, 5, "0123"},
        {18, 1, ""},
        {19, 100, "UTF-8 \xe9t\xe9"},  // from a part of the script in UTF-8
        {31, 100, "last"},
        {40, 100, "// not a comment"},
        {3, 100, ""},    // missing from an existing block
        {500, 100, ""},  // no such block
    };
    for (const StringCase& test : cases) {
        char buffer[128];
        // With every byte set to x beforehand, the terminator has to come from the call, and the
        // byte just past the limit reveals an overrun. The largest limit, 100, keeps that byte
        // inside the 128.
        std::memset(buffer, 'x', sizeof buffer);
        int copied = LoadStringA(GetModuleHandleA(nullptr), test.id, buffer, test.bufferMax);
        EXPECT_EQ(copied, static_cast<int>(std::strlen(test.text))) << test.id << "/" << test.bufferMax;
        EXPECT_STREQ(buffer, test.text) << test.id << "/" << test.bufferMax;
        EXPECT_EQ(buffer[test.bufferMax], 'x') << "wrote past the buffer: " << test.id;
    }
}

TEST_F(Resources, LoadStringConvertsToTheMachinesCodePage) {
    SetMachineSetting("machine", "ansi_codepage", "1251");
    char buffer[64];
    // Code page 1251 has none of the three accented letters, so each turns into one question mark
    // and the length stays 12.
    EXPECT_EQ(LoadStringA(nullptr, 17, buffer, sizeof buffer), 12);
    EXPECT_STREQ(buffer, "Caf? d?j? vu");
}

// Reads a dialog template field by field.
class TemplateReader {
public:
    // Keeps a reference, not a copy, so the string must outlive the reader; the tests hold it in a
    // local variable for that reason.
    explicit TemplateReader(const std::string& bytes) : bytes_(bytes) {}
    WORD Word() {
        // Going through unsigned char stops bytes from 0x80 up from spreading their sign into the
        // high half. at() throws when a template is too short, which fails the test instead of
        // reading beyond the data.
        WORD value = static_cast<WORD>(static_cast<unsigned char>(bytes_.at(at_)) |
                                       (static_cast<unsigned char>(bytes_.at(at_ + 1)) << 8));
        at_ += 2;
        return value;
    }
    DWORD Dword() {
        // Read in a statement of its own because the order in which the two sides of | are
        // evaluated is not fixed, and the low word must be taken first.
        DWORD low = Word();
        return low | (static_cast<DWORD>(Word()) << 16);
    }
    short Short() { return static_cast<short>(Word()); }
    // A string field as text; an ordinal field as "#number".
    std::string Field() {
        // A first word of 0xFFFF announces an ordinal in the next word, so FFFF 0080 reads as
        // "#128". Any other first word belongs to the text and is read again below.
        if (at_ + 1 < bytes_.size() && Word() == 0xFFFF) return "#" + std::to_string(Word());
        at_ -= 2;
        std::string text;
        // Stops at the zero word, so an empty field gives "". Characters outside ASCII become
        // question marks, which is enough for the texts compared here.
        for (WORD c = Word(); c != 0; c = Word()) text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        return text;
    }
    // Rounds up to a multiple of four counted from the start of the template: 5 becomes 8, and 8
    // stays 8.
    void Align() { at_ = (at_ + 3) & ~size_t{3}; }
    size_t Offset() const { return at_; }

private:
    const std::string& bytes_;
    size_t at_ = 0;
};

// The class is given as Field returns it: "#128" is a button, "#129" an edit control, "#130"
// static text, and anything else a class name.
struct ItemCase {
    DWORD style;
    short x, y, cx, cy;
    WORD id;
    const char* windowClass;
    const char* text;
};

TEST_F(Resources, DialogTemplateHoldsEachFieldAsWritten) {
    std::string bytes = ResourceBytes(MAKEINTRESOURCEA(100), RT_DIALOG);
    TemplateReader reader(bytes);
    EXPECT_EQ(reader.Dword(), 0x80C800C0u);  // DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT
    EXPECT_EQ(reader.Dword(), 0u);
    // The number of controls, which has to agree with the length of the items table below.
    EXPECT_EQ(reader.Word(), 8);
    EXPECT_EQ(reader.Short(), 38);
    EXPECT_EQ(reader.Short(), 32);
    EXPECT_EQ(reader.Short(), 209);
    EXPECT_EQ(reader.Short(), 103);
    EXPECT_EQ(reader.Field(), "");  // menu
    EXPECT_EQ(reader.Field(), "");  // class
    EXPECT_EQ(reader.Field(), "Sample");
    // Point size and font name are present only because the style includes DS_SETFONT.
    EXPECT_EQ(reader.Word(), 8);
    EXPECT_EQ(reader.Field(), "MS Shell Dlg");

    // An id of 0xFFFF is -1 in a word, used for controls the program never addresses. The width of
    // -1 on "Meter" is why sizes are read as signed.
    const ItemCase items[] = {
        {0x50020000, 7, 7, 195, 8, 0xFFFF, "#130", "Install to:"},
        {0x50810080, 7, 18, 195, 12, 1001, "#129", ""},
        {0x50010001, 98, 82, 50, 14, 1, "#128", "OK"},
        {0x50000000, 152, 82, 50, 14, 2, "#128", "Cancel"},
        {0x50800000, 7, 40, -1, 12, 1010, "Meter", ""},
        {0x50000007, 4, 60, 100, 20, 0xFFFF, "#128", "Group"},
        {0x50020001, 7, 64, 50, 8, 1002, "#130", "Centred"},
        {0x50020002, 60, 64, 40, 8, 1003, "#130", "Right"},
    };
    for (const ItemCase& item : items) {
        // Controls begin on a four byte boundary. Aligning before each one rather than after means
        // no padding is expected behind the last.
        reader.Align();
        EXPECT_EQ(reader.Dword(), item.style) << item.text;
        EXPECT_EQ(reader.Dword(), 0u) << item.text;
        EXPECT_EQ(reader.Short(), item.x) << item.text;
        EXPECT_EQ(reader.Short(), item.y) << item.text;
        EXPECT_EQ(reader.Short(), item.cx) << item.text;
        EXPECT_EQ(reader.Short(), item.cy) << item.text;
        EXPECT_EQ(reader.Word(), item.id) << item.text;
        EXPECT_EQ(reader.Field(), item.windowClass) << item.text;
        EXPECT_EQ(reader.Field(), item.text);
        EXPECT_EQ(reader.Word(), 0) << item.text;
    }
    // Nothing may follow the last control; leftover bytes would mean that a field was added or
    // misread.
    EXPECT_EQ(reader.Offset(), bytes.size());
}

TEST_F(Resources, ExtendedDialogTemplateHoldsEachFieldAsWritten) {
    std::string bytes = ResourceBytes(MAKEINTRESOURCEA(101), RT_DIALOG);
    TemplateReader reader(bytes);
    EXPECT_EQ(reader.Word(), 1);
    // Version 1 followed by 0xFFFF marks the extended layout. A plain template starts with its
    // style instead, so the two words tell a loader which form to read.
    EXPECT_EQ(reader.Word(), 0xFFFF);
    EXPECT_EQ(reader.Dword(), 77u);          // help id
    EXPECT_EQ(reader.Dword(), 0x80u);        // WS_EX_TOOLWINDOW
    EXPECT_EQ(reader.Dword(), 0x80C00040u);  // DS_SETFONT | WS_POPUP | WS_CAPTION
    EXPECT_EQ(reader.Word(), 1);
    EXPECT_EQ(reader.Short(), 10);
    EXPECT_EQ(reader.Short(), 19);
    EXPECT_EQ(reader.Short(), 188);
    EXPECT_EQ(reader.Short(), 70);
    EXPECT_EQ(reader.Field(), "");
    EXPECT_EQ(reader.Field(), "SampleClass");
    EXPECT_EQ(reader.Field(), "");
    EXPECT_EQ(reader.Word(), 9);
    EXPECT_EQ(reader.Word(), 700);
    // Two byte fields read as one word: italic is the low byte and the character set the high one.
    EXPECT_EQ(reader.Word(), 0x0001);  // italic 1, character set 0
    EXPECT_EQ(reader.Field(), "Tahoma");
    reader.Align();
    // Extended controls store help id, extended style and then style, whereas plain ones begin
    // with the style and have no help id.
    EXPECT_EQ(reader.Dword(), 55u);
    EXPECT_EQ(reader.Dword(), 0x200u);  // WS_EX_CLIENTEDGE
    EXPECT_EQ(reader.Dword(), 0x50010001u);
    EXPECT_EQ(reader.Short(), 5);
    EXPECT_EQ(reader.Short(), 6);
    EXPECT_EQ(reader.Short(), 50);
    EXPECT_EQ(reader.Short(), 14);
    // The control id takes four bytes here, against two in the plain template.
    EXPECT_EQ(reader.Dword(), 1u);
    EXPECT_EQ(reader.Field(), "#128");
    EXPECT_EQ(reader.Field(), "Go");
    EXPECT_EQ(reader.Word(), 0);
    EXPECT_EQ(reader.Offset(), bytes.size());
}

TEST_F(Resources, VersionResourceAnswersVerQueryValue) {
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(1), RT_VERSION);
    ASSERT_NE(found, nullptr);
    const auto* block = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, found)));
    // A version block begins with its own length in two bytes, low byte first, and that must cover
    // the resource exactly.
    EXPECT_EQ(static_cast<DWORD>(block[0] | (block[1] << 8)), SizeofResource(nullptr, found));

    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block, "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, value, sizeof info);
    EXPECT_EQ(info.dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
    EXPECT_EQ(info.dwStrucVersion, 0x00010000u);
    EXPECT_EQ(info.dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(info.dwFileVersionLS, 0x00030004u);
    EXPECT_EQ(info.dwProductVersionMS, 0x00050006u);
    EXPECT_EQ(info.dwProductVersionLS, 0x00070008u);
    EXPECT_EQ(info.dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(info.dwFileFlags, 2u);
    EXPECT_EQ(info.dwFileOS, 0x00040004u);
    EXPECT_EQ(info.dwFileType, 1u);

    ASSERT_TRUE(VerQueryValueA(block, "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    // Two words, low byte first: language 0x0409, U.S. English, and code page 0x04B0, which is
    // 1200 for Unicode.
    EXPECT_EQ(std::memcmp(value, "\x09\x04\xB0\x04", 4), 0);
    // An unknown path has to be refused, not answered with the value of the query before it.
    EXPECT_FALSE(VerQueryValueA(block, "\\NoSuchBlock", &value, &length));
}

}  // namespace
