// The setup as a process with WINHOST_SNAPSHOTS, extracting many small
// members: the progress window's file name changes far faster than anyone
// can read it, and it is pictured a few times a second, not once a name.
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "setup_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMembers = 600;
constexpr long long kPictureInterval = 250;  // ms

using SnapshotRate = SetupRun;

TEST_F(SnapshotRate, ManyFileNamesGiveAFewPicturesASecond) {
    std::vector<PayloadFile> payload;
    for (int n = 0; n < kMembers; ++n) payload.push_back({"m" + std::to_string(n) + ".txt", "stored", "x\n"});
    payload.push_back({"kovalt32.ex_", "stored", "#!/bin/sh\n"});
    std::string distribution = MakeDistribution(payload);
    std::string pictures = work_ + "/pictures";
    fs::create_directories(pictures);

    setenv("WINHOST_SNAPSHOTS", pictures.c_str(), 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(distribution, {}), 0);
    auto elapsed = std::chrono::steady_clock::now() - start;
    unsetenv("WINHOST_SNAPSHOTS");
    winhost::testing::ResetProcess();
    ASSERT_TRUE(HostExists(InstallFolder() + "/m" + std::to_string(kMembers - 1) + ".txt"));

    long long progressPictures = 0;
    for (const auto& entry : fs::directory_iterator(pictures)) {
        progressPictures += entry.path().filename().string().ends_with("-dialog-300.png");
    }
    long long milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // One when shown, one a quarter second, one when hidden.
    EXPECT_GE(progressPictures, 2);
    EXPECT_LE(progressPictures, 2 + milliseconds / kPictureInterval) << milliseconds << " ms";
}

}  // namespace
