// The fresh-machine fixture that winhost's and the system's tests share.
#include "machine_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// Gives each test a temporary folder that plays the Windows machine, and deletes it afterwards.
// WINHOST_MACHINE has to name the folder before EnsureMachine runs, and the closing assertion
// checks that winhost took that folder. The helpers change the machine by writing host files below
// it: SeedFile goes through Host to translate Windows paths, while the registry and settings
// helpers edit their files directly and reset winhost's process state.
void MachineTest::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "kovalt-machine-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    ASSERT_NE(made, nullptr);
    machineFolder_ = made;
    setenv("WINHOST_MACHINE", machineFolder_.c_str(), 1);
    winhost::testing::ResetProcess();
    // A test's user is scripted, never the terminal that runs the tests.
    winhost::testing::ScriptUser({});
    // The first call loads the machine and creates its default files.
    ASSERT_EQ(winhost::testing::EnsureMachine(), machineFolder_);
}

// Owner rights are added back to the machine folder in case a test removed them, which would block
// the deletion. Errors go to a variable that nobody reads, so cleanup cannot fail a test.
void MachineTest::TearDown() {
    winhost::testing::ResetProcess();
    std::error_code ignored;
    fs::permissions(machineFolder_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(machineFolder_, ignored);
}

std::string MachineTest::Host(const char* windowsPath) const { return winhost::testing::HostPath(windowsPath); }

void MachineTest::SeedFile(const char* windowsPath, const std::string& content) const {
    // Creating the folders by their Windows names keeps their letter case.
    std::string path = windowsPath;
    // Skips a drive root such as "C:\", so the search for folders starts at the first name after
    // it.
    size_t rootEnd = 3;
    if (path.rfind("\\\\", 0) == 0) {
        // A UNC path: the server and share are folders of the machine's unc/ folder.
        size_t serverEnd = path.find('\\', 2);
        // For "\\srv\share\f" serverEnd is 5 and shareEnd is 11, which gives the folder
        // unc/srv/share and a rootEnd of 12.
        size_t shareEnd = serverEnd == std::string::npos ? std::string::npos : path.find('\\', serverEnd + 1);
        ASSERT_NE(shareEnd, std::string::npos) << path;
        fs::create_directories(machineFolder_ + "/unc/" + path.substr(2, serverEnd - 2) + "/" +
                               path.substr(serverEnd + 1, shareEnd - serverEnd - 1));
        rootEnd = shareEnd + 1;
    }
    // Parents come first, since Host needs everything but the last component to exist:
    // "D:\Apps\Kovalt\a.txt" makes "D:\Apps", then "D:\Apps\Kovalt".
    for (size_t at = path.find('\\', rootEnd); at != std::string::npos; at = path.find('\\', at + 1)) {
        std::string folder = Host(path.substr(0, at).c_str());
        ASSERT_FALSE(folder.empty()) << path;
        fs::create_directories(folder);
    }
    std::string host = Host(windowsPath);
    ASSERT_FALSE(host.empty()) << windowsPath;
    std::ofstream out(host, std::ios::binary);
    out << content;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string MachineTest::ReadHostFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool MachineTest::HostExists(const std::string& hostPath) const { return fs::exists(hostPath); }

void MachineTest::SeedRegistry(const std::string& regedit4Text) const {
    winhost::testing::ResetProcess();
    std::ofstream out(machineFolder_ + "/registry.reg", std::ios::binary | std::ios::app);
    // The leading line break keeps the new text off an unfinished last line.
    out << "\r\n" << regedit4Text << "\r\n";
}

std::string MachineTest::RegistryText() const { return ReadHostFile(machineFolder_ + "/registry.reg"); }

void MachineTest::SetMachineSetting(const std::string& section, const std::string& key,
                                    const std::string& value) const {
    std::string path = machineFolder_ + "/machine.ini";
    std::istringstream in(ReadHostFile(path));
    std::ostringstream out;
    std::string line, current;
    bool written = false;
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // A new header ends the previous section, so a key not yet written there is added now,
            // before current moves on.
            if (lower(current) == lower(section) && !written) {
                out << key << "=" << value << "\r\n";
                written = true;
            }
            current = line.substr(1, line.find(']') - 1);
        } else if (lower(current) == lower(section) && lower(line.substr(0, line.find('='))) == lower(key)) {
            // The first match is replaced and later duplicates are dropped.
            if (!written) out << key << "=" << value << "\r\n";
            written = true;
            continue;
        }
        out << line << "\r\n";
    }
    if (!written) {
        // The header is left out when the file already ends inside the wanted section.
        if (lower(current) != lower(section)) out << "[" << section << "]\r\n";
        out << key << "=" << value << "\r\n";
    }
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // reset.
    std::ofstream(path, std::ios::binary) << out.str();
    winhost::testing::ResetProcess();
}

std::string MachineTest::BinaryPath(const std::string& name) {
    const char* bin = std::getenv("KOVALT_BIN");
    return std::string(bin != nullptr ? bin : "build/bin") + "/" + name;
}
