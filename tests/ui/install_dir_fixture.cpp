// The install-folder dialog's machine: the distribution, the drives, the
// setup state and readers of the transcript.
#include "install_dir_fixture.h"

#include <array>
#include <filesystem>

#include "resource.h"
#include "setup/setup_state.h"
#include "ui/install_dir_dialog.h"
#include "util/util.h"

namespace {

// Prepares the simulated machine and the setup state for each test, runs the dialog on them and
// turns the results into values that tests can compare. SetUp must finish before RunDialog, since
// the dialog works from SetupState and the seeded files. LookThen queues callbacks that run inside
// RunDialog, while Boxes reads the transcript afterwards. The helpers below pick fields out of its
// one-line JSON records by text search and are no general JSON parser.
constexpr std::array<const char*, 7> kCompanionNames = {"README.TXT",   "KOVALT.TXT",  "LICENSE.TXT", "VENDOR.TXT",
                                                        "WHATSNEW.TXT", "FILE_ID.DIZ", "ORDER.TXT"};
// SETUP.EXE's time, with nonzero 100 ns digits: a copy that kept only whole
// seconds would not match it.
constexpr FILETIME kDistributionTime = {0x4E2F5B33u, 0x01C76655u};

// The companion files are 1007, 2007, ... 7007 bytes: 28049 in all.
std::string CompanionContent(size_t row) { return std::string(1000 * (row + 1) + 7, static_cast<char>('a' + row)); }

// The JSON string that starts at `at` (its opening quote), decoded.
std::string JsonStringAt(const std::string& line, size_t at) {
    std::string out;
    for (size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
        // A backslash that is the last character of the line has nothing to escape and is copied
        // as it is.
        if (line[i] != '\\' || i + 1 >= line.size()) {
            out += line[i];
            continue;
        }
        // Stepping past the backslash here keeps an escaped quote from reaching the loop
        // condition, where it would end the string early.
        char escaped = line[++i];
        switch (escaped) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'u':
            out += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
            i += 4;
            break;
        default: out += escaped; break;
        }
    }
    return out;
}

// The value of "key": a string decoded, else the raw text up to the next
// comma or brace.
std::string Field(const std::string& line, const std::string& key) {
    // Quotes inside a JSON string are escaped, so message text that happens to contain a quoted
    // key cannot match this pattern.
    size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos) return "";
    // The 3 stands for the two quotes and the colon: for owner the value starts 5 + 3 = 8
    // characters after the match.
    at += key.size() + 3;
    if (line[at] == '"') return JsonStringAt(line, at);
    return line.substr(at, line.find_first_of(",}", at) - at);
}

// Turns "style":["MB_OK","MB_ICONERROR"] into MB_OK MB_ICONERROR; a missing or empty list gives an
// empty text.
std::string StyleNames(const std::string& line) {
    size_t start = line.find("\"style\":[");
    if (start == std::string::npos) return "";
    start += 9;
    std::string names;
    for (size_t at = line.find('"', start); at < line.find(']', start); at = line.find('"', at + 1)) {
        size_t end = line.find('"', at + 1);
        if (!names.empty()) names += ' ';
        names += line.substr(at + 1, end - at - 1);
        // Continuing from the closing quote makes the next search find the opening quote of the
        // following name, not this one again.
        at = end;
    }
    return names;
}

}  // namespace

void InstallDirTest::SetUp() {
    MachineTest::SetUp();
    std::filesystem::create_directories(MachineFolder() + "/drive_d");
    std::filesystem::create_directories(MachineFolder() + "/drive_e");
    SetMachineSetting("drives", "D", MachineFolder() + "/drive_d");
    SetMachineSetting("drives", "E", MachineFolder() + "/drive_e");

    std::string dist = kSource;
    SeedFile((dist + "SETUP.EXE").c_str(), "MZ setup");
    DWORD companionBytes = 0;
    for (size_t row = 0; row < kCompanionNames.size(); ++row) {
        SeedFile((dist + kCompanionNames[row]).c_str(), CompanionContent(row));
        companionBytes += static_cast<DWORD>(CompanionContent(row).size());
    }
    // setup.kv fills the rest: 131071 - 28049 = 103022 bytes. The subtraction is unsigned, so the
    // companion files must stay below the total or the length would wrap to a huge number.
    // SETUP.EXE is not part of the sum.
    SeedFile((dist + "setup.kv").c_str(), std::string(kDistributionBytes - companionBytes, 'z'));
    // The times are set after the contents are written, because writing a file renews its
    // last-write time.
    StampDistributionFile((dist + "SETUP.EXE").c_str(), kDistributionTime);
    for (const char* name : kCompanionNames) StampDistributionFile((dist + name).c_str(), kDistributionTime);

    // The setup state as the driver leaves it when it opens the dialog.
    ResetSetupState();
    SetupState.instance = GetModuleHandleA(nullptr);
    ASSERT_GT(LoadStringA(SetupState.instance, 1021, SetupState.caption, kCaptionSize), 0);
    lstrcpynA(SetupState.sourceFolder, kSource, kPathSize);
    WIN32_FIND_DATAA setupExe = {};
    ASSERT_EQ(ProbeFile((dist + "SETUP.EXE").c_str(), &setupExe), 0);
    // The time is read back from the file, so it is what the machine reports for SETUP.EXE and not
    // just the constant that was asked for.
    SetupState.setupExeTime = setupExe.ftLastWriteTime;
    lstrcpynA(SetupState.defaultFolder, "C:\\Program Files\\Kovalt", kPathSize);
}

// The dialog is modal, so the call returns only when it ends, with the value given to EndDialog.
// Every scripted step must therefore be queued beforehand.
INT_PTR InstallDirTest::RunDialog() {
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_INSTALLDIR), nullptr, InstallDirDlgProc, 0);
}

void InstallDirTest::StampDistributionFile(const char* windowsPath, FILETIME time) const {
    HFILE file = _lopen(windowsPath, OF_READWRITE);
    ASSERT_NE(file, HFILE_ERROR) << windowsPath;
    // _lopen answers an int-sized handle, which is widened through LONG_PTR before the cast to a
    // pointer-sized HANDLE. Setting the time needs write access, hence OF_READWRITE above.
    EXPECT_TRUE(SetFileTime(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(file)), &time, &time, &time));
    _lclose(file);
}

FILETIME InstallDirTest::DistributionTime() { return kDistributionTime; }

void InstallDirTest::LookThen(DialogLook& look, const std::string& then) {
    // The look is captured by reference and must outlive RunDialog; the action is copied, since
    // callers pass temporaries.
    winhost::testing::ScriptUserCallback([&look, then](const winhost::testing::UserWait& wait) {
        if (wait.kind != winhost::testing::UserWait::Kind::Dialog) return std::string("pass");
        HWND dialog = wait.window;
        std::array<char, MAX_PATH> text{};
        GetDlgItemTextA(dialog, ID_DESTPATH, text.data(), static_cast<int>(text.size()));
        look.seen = true;
        look.edit = text.data();
        // GetDlgItem answers null for a control that does not exist, and IsWindowEnabled then
        // answers FALSE, so an absent control reads as disabled.
        look.okEnabled = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
        look.editEnabled = IsWindowEnabled(GetDlgItem(dialog, ID_DESTPATH)) != FALSE;
        look.cancelEnabled = IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)) != FALSE;
        look.hasBrowse = GetDlgItem(dialog, ID_BROWSE) != nullptr;
        return then;
    });
}

std::vector<ShownBox> InstallDirTest::Boxes() {
    std::vector<ShownBox> boxes;
    for (const std::string& line : winhost::testing::Transcript()) {
        // The position 0 makes rfind a test for the start of the line.
        if (line.rfind("{\"event\":\"box\"", 0) != 0) continue;
        boxes.push_back(ShownBox{Field(line, "owner"), Field(line, "caption"), Field(line, "text"), StyleNames(line),
                                 Field(line, "answer")});
    }
    return boxes;
}

std::string InstallDirTest::CurrentDirectory() {
    std::array<char, MAX_PATH> folder{};
    GetCurrentDirectoryA(static_cast<DWORD>(folder.size()), folder.data());
    return folder.data();
}

std::string InstallDirTest::FileAt(const char* windowsPath) const {
    std::string host = Host(windowsPath);
    // The marker keeps a missing file apart from an empty one, which gives an empty text.
    if (host.empty() || !HostExists(host)) return "(missing)";
    return ReadHostFile(host);
}

