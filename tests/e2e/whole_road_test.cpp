// The setup from start to end, as a process: the sample distribution into a
// fresh machine, unattended and scripted, and the ways a run ends early.
#include <filesystem>
#include <fstream>
#include <random>

#include "setup_run.h"

namespace fs = std::filesystem;

namespace {

// Runs the setup against a distribution folder and checks what it leaves behind. A test copies the
// sample distribution or builds its own, damages or restricts something where the case asks for
// it, then calls Run with a list of scripted user actions. Run's result is 0 even when the setup
// is cancelled or fails, so the outcome is judged from the event transcript, the message boxes,
// the registry text and the files on the host. Times are compared as exact FILETIMEs through
// LastWrite and Same.
const char* const kPayloadMembers[] = {"kvshlex1.dll", "kovalt.hlp", "readme.htm", "shortcuts.txt", "license.rtf"};
const char* const kCompanions[] = {"README.TXT", "KOVALT.TXT",  "LICENSE.TXT", "VENDOR.TXT",
                                   "WHATSNEW.TXT", "FILE_ID.DIZ", "ORDER.TXT"};

// A path that is not found leaves the structure zeroed, so the answer is the zero FILETIME and a
// comparison with a real stamp fails.
FILETIME LastWrite(const std::string& windowsPath) {
    WIN32_FIND_DATAA found = {};
    HANDLE search = FindFirstFileA(windowsPath.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    return found.ftLastWriteTime;
}

bool Same(const FILETIME& left, const FILETIME& right) {
    return left.dwLowDateTime == right.dwLowDateTime && left.dwHighDateTime == right.dwHighDateTime;
}

// The members' archive time (the ZIP writer's default stamp) as a file time.
FILETIME ArchiveTime() {
    // DOS stamps hold local time while FILETIMEs from the file system are UTC, hence the second
    // conversion. The hour sits in the top five bits of the time word: 0x6000 >> 11 is 12, so
    // noon.
    FILETIME local = {}, utc = {};
    DosDateTimeToFileTime(0x5A8F, 0x6000, &local);
    LocalFileTimeToFileTime(&local, &utc);
    return utc;
}

// Paths below Software\Classes. The unattended test creates them before the run and expects them
// gone afterwards.
const char* const kShellExtensionKeys[] = {"CLSID\\{7f2b41c4-3d95-11d2-a6e8-00104b7c9d21}",
                                           "Kovalt\\shellex\\DropHandler",
                                           "*\\shellex\\ContextMenuHandlers\\Kovalt",
                                           ".ZIP\\ShellEx\\{00021500-0000-0000-c000-000000000046}"};

using WholeRoad = SetupRun;

TEST_F(WholeRoad, UnattendedRunInstallsEverythingAndStartsTheProgram) {
    // Seeded first, because their absence at the end would prove nothing if they had never
    // existed.
    for (const char* key : kShellExtensionKeys) {
        SeedRegistry(std::string("[HKEY_LOCAL_MACHINE\\Software\\Classes\\") + key + "]\r\n");
    }
    std::string distribution = CopySampleDistribution();
    EXPECT_EQ(Run(distribution, {}), 0);
    winhost::testing::ResetProcess();

    EXPECT_TRUE(BoxTexts().empty());
    // No user action is scripted, yet the folder dialog ends with 1, the result of accepting it.
    EXPECT_TRUE(HasLine("{\"event\":\"dialog\",\"id\":100,\"phase\":\"end\",\"result\":1}"));
    // The transcript is JSON, so quotes and backslashes are escaped once there and once more in
    // the C++ literal. The command itself ends in /installS /f:"".
    EXPECT_TRUE(HasLine("\"command\":\"\\\"C:\\\\Program Files\\\\Kovalt\\\\KOVALT32.EXE\\\" /installS /f:\\\"\\\"\""));
    // The started program logs one argument per line; the empty quotes vanish in its parsing and
    // leave a bare /f:.
    EXPECT_EQ(StartedProgramLog(), "/installS\n/f:\n");

    FILETIME archiveTime = ArchiveTime();
    for (const char* member : kPayloadMembers) {
        std::string path = std::string("C:\\Program Files\\Kovalt\\") + member;
        EXPECT_TRUE(HostExists(Host(path.c_str()))) << member;
        EXPECT_TRUE(Same(LastWrite(path), archiveTime)) << member;
    }
    EXPECT_EQ(ReadHostFile(Host("C:\\Program Files\\Kovalt\\kovalt.hlp")),
              ReadHostFile(KOVALT_SAMPLES "/payload/kovalt.hlp"));
    for (const char* companion : kCompanions) {
        std::string path = std::string("C:\\Program Files\\Kovalt\\") + companion;
        EXPECT_EQ(ReadHostFile(Host(path.c_str())), ReadHostFile(std::string(KOVALT_SAMPLES "/companions/") + companion));
        // Companions get the archive time too, not the time of their own source file.
        EXPECT_TRUE(Same(LastWrite(path), archiveTime)) << companion;
    }
    // The distribution is a host path; the Z: prefix makes it reachable through the Windows file
    // calls.
    std::string setupExe = "Z:" + distribution + "/SETUP.EXE";
    EXPECT_TRUE(Same(LastWrite("C:\\Program Files\\Kovalt\\KVSHLSTB.DLL"), LastWrite(setupExe)));
    EXPECT_TRUE(HostExists(Host("C:\\Program Files\\Kovalt\\KOVALT32.EXE")));
    // The member kovalt32.ex_ must not stay behind once KOVALT32.EXE is in place.
    EXPECT_FALSE(HostExists(Host("C:\\Program Files\\Kovalt\\kovalt32.ex_")));
    for (const char* key : kShellExtensionKeys) {
        // The leading backslash and closing bracket tie the match to the end of a key's header
        // line, so a longer key name does not count.
        EXPECT_EQ(RegistryText().find(std::string("\\") + key + "]"), std::string::npos) << key;
    }
}

TEST_F(WholeRoad, SetupFileArgumentReachesTheInstalledProgram) {
    std::string distribution = CopySampleDistribution();
    // Everything after the switch and its spaces is handed on, inner quotes included. The program
    // receives /f:"D:\Disk One\setup.exe "x"", where the second quote closes the first and x joins
    // on, so it logs a single argument without quotes.
    EXPECT_EQ(Run(distribution, {}, "  -ARGV0  D:\\Disk One\\setup.exe \"x\""), 0);
    EXPECT_EQ(StartedProgramLog(), "/installS\n/f:D:\\Disk One\\setup.exe x\n");
    EXPECT_TRUE(HasLine("/f:\\\"D:\\\\Disk One\\\\setup.exe \\\"x\\\"\\\"\""));
}

TEST_F(WholeRoad, CancelAtTheFolderDialogEndsWith1006) {
    std::string distribution = CopySampleDistribution();
    // Button 2 cancels. The dialog reports 1006, one closing box follows and the install folder is
    // never created.
    EXPECT_EQ(Run(distribution, {"click 2"}), 0);
    EXPECT_TRUE(HasLine("{\"event\":\"dialog\",\"id\":100,\"phase\":\"end\",\"result\":1006}"));
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0],
              "The software has not been successfully installed.\\nYou must run Setup again before using the software.");
    EXPECT_FALSE(HostExists(InstallFolder()));
}

std::string RandomBytes(size_t size) {
    // The fixed seed gives the same bytes on every run.
    std::mt19937 generator(1234);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

TEST_F(WholeRoad, CancelDuringExtractionRemovesTheMemberBeingWritten) {
    // The small member is finished before the cancel, the 3 MiB one (3 << 20 = 3145728 bytes) is
    // long enough to be caught halfway, and the last is never reached.
    std::string distribution = MakeDistribution({{"first.txt", "deflate", "the first member\n"},
                                                 {"big.bin", "stored", RandomBytes(3 << 20)},
                                                 {"kovalt32.ex_", "stored", "#!/bin/sh\n"}});
    // Accept the folder, wait for the meter, cancel, then confirm in the box. The order matters: a
    // cancel before the meter has moved could fall outside big.bin.
    EXPECT_EQ(Run(distribution, {"click 1", "wait-meter 30", "click 2", "box yes"}), 0);
    EXPECT_TRUE(HasLine("{\"event\":\"text\",\"dialog\":300,\"id\":104,\"text\":\"big.bin\"}"));
    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Setup has not completed installing the software.\\nAre you sure you want to cancel?");
    EXPECT_EQ(boxes[1],
              "The software has not been successfully installed.\\nYou must run Setup again before using the software.");
    // A completed member stays; the partial one is removed, and neither the companions nor the
    // program start follow.
    EXPECT_TRUE(HostExists(Host("C:\\Program Files\\Kovalt\\first.txt")));
    EXPECT_FALSE(HostExists(Host("C:\\Program Files\\Kovalt\\big.bin")));
    EXPECT_FALSE(HostExists(Host("C:\\Program Files\\Kovalt\\README.TXT")));
    EXPECT_FALSE(HasLine("\"event\":\"exec\""));
}

TEST_F(WholeRoad, PayloadWithoutTheMainProgramEndsWithTheProgressWindowUp) {
    // Without kovalt32.ex_ the failure comes late: the companions are already copied, as the
    // README.TXT check at the end shows.
    std::string distribution = MakeDistribution({{"readme.htm", "deflate", "<html></html>\n"}});
    EXPECT_EQ(Run(distribution, {}), 0);
    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Cannot open C:\\\\Program Files\\\\Kovalt\\\\KOVALT32.EXE for writing");
    EXPECT_EQ(boxes[1],
              "The software has not been successfully installed.\\nYou must run Setup again before using the software.");
    // The progress window is still open when the last box shows: its end
    // comes after the box, if at all.
    size_t lastBox = 0, progressEnd = transcript_.size();
    // Both variables keep the last match. progressEnd starts at the transcript's size, beyond
    // every index, so a window with no end event passes as well.
    for (size_t at = 0; at < transcript_.size(); ++at) {
        if (transcript_[at].find("\"event\":\"box\"") != std::string::npos) lastBox = at;
        if (transcript_[at].find("\"id\":300,\"phase\":\"end\"") != std::string::npos) progressEnd = at;
    }
    EXPECT_GT(progressEnd, lastBox);
    EXPECT_TRUE(HostExists(Host("C:\\Program Files\\Kovalt\\README.TXT")));
}

TEST_F(WholeRoad, DamagedPayloadIsReportedAndNothingStarts) {
    std::string distribution = CopySampleDistribution();
    std::string archive = distribution + "/setup.kv";
    // Half the archive is cut off, so its tail is lost while the file still exists and can be
    // opened.
    fs::resize_file(archive, fs::file_size(archive) / 2);
    EXPECT_EQ(Run(distribution, {}), 0);
    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("Possible cause: bad disk"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("setup.kv"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1],
              "The software has not been successfully installed.\\nYou must run Setup again before using the software.");
    EXPECT_FALSE(HasLine("\"event\":\"exec\""));
}

TEST_F(WholeRoad, ReadOnlyClassRegistrationsNeedAnAdministrator) {
    // The fault has to be in place before the run. The refusal then comes ahead of any dialog, and
    // the usual "run Setup again" box is not shown.
    winhost::testing::SetKeyFault("HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID", winhost::testing::KeyFault::ReadOnly);
    std::string distribution = CopySampleDistribution();
    EXPECT_EQ(Run(distribution, {}), 0);
    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "Kovalt cannot be installed. It must be installed by a user with administrative privileges.\\n\\nPlease "
              "contact your system administrator.");
    EXPECT_FALSE(HasLine("\"event\":\"dialog\""));
}

}  // namespace
