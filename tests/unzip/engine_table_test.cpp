// The engine's archive table (engine_cases.cpp) on winhost, in the test
// process: each case's outcome, its message boxes in order with their exact
// texts, the files it leaves, and the archive closed afterwards. The Wine
// tests (tests/wine/kvextract_wine_test.cpp) run the same table through
// kvextract.exe under Wine.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace {

class EngineTableTest : public EngineTest, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(EngineTableTest, GivesItsOutcomeMessagesAndFiles) {
    const EngineCase& c = GetParam();
    const CasePlaces places{"C:\\pack", "C:\\out"};
    std::string archivePath;
    ExtractRequest request = LayDown(c, places, archivePath);
    EXPECT_EQ(Run(request), 1);
    EXPECT_EQ(request.result, c.outcome == CaseOutcome::Extracted ? 0 : EXTRACT_FAILED);
    EXPECT_EQ(BoxTexts(), c.Boxes(places));
    for (const auto& [name, bytes] : c.files) {
        std::string path = places.dest + "\\" + name;
        ASSERT_TRUE(Exists(path.c_str())) << name;
        EXPECT_TRUE(FileAt(path.c_str()) == bytes) << name << " differs";
    }
    for (const std::string& name : c.absent) EXPECT_FALSE(Exists((places.dest + "\\" + name).c_str())) << name;
    std::string stored = places.pack + "\\" + c.storedAs;
    if (Exists(stored.c_str())) {
        EXPECT_TRUE(OpensExclusively(stored.c_str()));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EngineTableTest, ::testing::ValuesIn(EngineCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
