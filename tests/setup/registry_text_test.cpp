// Texts read from the registry and the Windows profile: a value stored
// without its terminating zero is terminated after its last byte, and one
// that fills its buffer without room for the zero counts as too long.
#include <cstdio>
#include <cstring>
#include <string>

#include "setup/default_folder.h"
#include "setup/startup_checks.h"
#include "setup_fixture.h"

namespace {

// A value's bytes in REGEDIT4's hex(1) form: a text exactly as stored, here
// without a terminating zero unless the bytes end in one.
std::string TextWithoutZero(const std::string& name, const std::string& bytes) {
    std::string line = name + "=hex(1):";
    for (size_t at = 0; at < bytes.size(); ++at) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%s%02x", at == 0 ? "" : ",", static_cast<unsigned char>(bytes[at]));
        line += pair;
    }
    return line + "\r\n";
}

const char kCommandKey[] = "[HKEY_LOCAL_MACHINE\\Software\\Classes\\Kovalt\\shell\\open\\command]\r\n";
const char kCurrentVersionKey[] = "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion]\r\n";
const char kSettingsKey[] = "[HKEY_CURRENT_USER\\Software\\Brindlewood\\Kovalt\\Kovalt]\r\n";

using RegistryTexts = SetupTest;

// An association command of exactly the buffer's 300 bytes has no room for
// its zero: it is no command, and the profile's is used instead.
TEST_F(RegistryTexts, AssociationFillingTheBufferFallsBackToTheProfile) {
    std::string command = "C:\\Apps\\Kovalt\\kovalt32.exe ";
    command += std::string(kAssociationSize - command.size(), 'x');
    SeedRegistry(kCommandKey + TextWithoutZero("@", command));
    SeedFile("C:\\Apps\\Kovalt\\kovalt32.exe", "program");
    SeedFile("C:\\Tools\\Kovalt\\kovalt32.exe", "program");
    WritePrivateProfileStringA("extensions", "zip", "C:\\Tools\\Kovalt\\kovalt32.exe ^.zip", "WIN.INI");
    char association[kAssociationSize] = {};
    SuggestInstallFolder(association);
    EXPECT_STREQ(SetupState.defaultFolder, "C:\\Tools\\Kovalt");
}

// A shorter command stored without its zero ends after its last byte,
// whatever the buffer held before.
TEST_F(RegistryTexts, AssociationWithoutItsZeroEndsAfterItsLastByte) {
    SeedRegistry(kCommandKey + TextWithoutZero("@", "C:\\Apps\\Kovalt\\kovalt32.exe"));
    char buffer[kAssociationSize + 1];
    std::memset(buffer, 'x', kAssociationSize);
    buffer[kAssociationSize] = '\0';
    GetAssociationCommand(buffer, kAssociationSize);
    EXPECT_STREQ(buffer, "C:\\Apps\\Kovalt\\kovalt32.exe");
}

struct ProgramFilesCase {
    size_t length;  // bytes of the value, its zero included when there is one
    bool zero;      // the value ends in its terminating zero
    int read;       // GetProgramFilesDir's answer
};

class ProgramFilesTexts : public SetupTest, public ::testing::WithParamInterface<ProgramFilesCase> {};

// The Program Files value is read with a limit of 200 bytes, its zero
// included.
TEST_P(ProgramFilesTexts, FitWithTheirZeroOrAreTooLong) {
    const ProgramFilesCase& value = GetParam();
    std::string bytes = "C:\\" + std::string(value.length - 3 - (value.zero ? 1 : 0), 'p');
    if (value.zero) bytes += '\0';
    SeedRegistry(kCurrentVersionKey + TextWithoutZero("\"ProgramFilesDir\"", bytes));
    char destination[kPathSize] = "unchanged";
    EXPECT_EQ(GetProgramFilesDir(destination), value.read);
    EXPECT_STREQ(destination, value.read ? bytes.c_str() : "unchanged");
}

INSTANTIATE_TEST_SUITE_P(Lengths, ProgramFilesTexts,
                         ::testing::Values(ProgramFilesCase{200, true, 1}, ProgramFilesCase{199, false, 1},
                                           ProgramFilesCase{200, false, 0}, ProgramFilesCase{201, true, 0}));

// The tray tool's handle is read into 32 bytes; 32 digits and blanks
// without a zero are too long and read as no handle.
TEST_F(RegistryTexts, SnaptrayHandleFillingItsBufferReadsAsZero) {
    std::string handle = "12345" + std::string(27, ' ');
    SeedRegistry(kSettingsKey + TextWithoutZero("\"Snaptray Window Handle\"", handle));
    EXPECT_EQ(GetSnaptrayWindow(), 0);
    SeedRegistry(kSettingsKey + TextWithoutZero("\"Snaptray Window Handle\"", "12345"));
    EXPECT_EQ(GetSnaptrayWindow(), 12345);
}

}  // namespace
