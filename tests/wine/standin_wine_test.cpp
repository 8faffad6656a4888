// The sample distribution's stand-in main program, built for Windows: started
// as the setup starts it, it writes the switches it received, one a line,
// to install.log in its current folder, as the host stand-in does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "wine_run.h"

namespace {

namespace fs = std::filesystem;

TEST(StandInUnderWine, RecordsItsSwitchesInItsCurrentFolder) {
    KOVALT_REQUIRE_WINE();
    std::string folder = wine::HostPath("C:\\standin\\Kovalt Folder");
    fs::remove_all(folder);
    fs::create_directories(folder);
    wine::Options options;
    options.cwd = folder;
    // The Windows C run-time splits the command line: the quotes of /f:"..."
    // go, the spaces inside them stay.
    wine::Result result = wine::Run(wine::WindowsProgram("kovalt32_standin.exe"),
                                    {"/installS", "/f:C:\\Program Files\\Kovalt"}, options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0) << result.err;
    std::ifstream log(folder + "/install.log", std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(wine::Lines(text.str()), (std::vector<std::string>{"/installS", "/f:C:\\Program Files\\Kovalt"}));
}

}  // namespace
