// The tray tool's handle text read as atol reads it on the 32-bit program's
// run-time, where long has 32 bits: numbers beyond it saturate.
#include <string>

#include "setup/startup_checks.h"
#include "setup_fixture.h"

namespace {

// Stores a text under the tray tool's registry value and checks the LONG that GetSnaptrayWindow
// makes of it. Each case writes its own text before the read, at the registry place from which the
// function takes it.
struct NumberCase {
    const char* text;
    LONG number;
};

class SnaptrayNumbers : public SetupTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(SnaptrayNumbers, SaturateAsAtolDoes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Brindlewood\\Kovalt\\Kovalt", &key), ERROR_SUCCESS);
    std::string text = GetParam().text;
    RegSetValueExA(key, "Snaptray Window Handle", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    EXPECT_EQ(GetSnaptrayWindow(), GetParam().number);
}

constexpr LONG kLongMax = 2147483647;
// Written as a subtraction because 2147483648 does not fit a 32-bit int before the minus applies.
constexpr LONG kLongMin = -kLongMax - 1;

// 4294967297 tells saturation from wrapping: cut to its low 32 bits it would read as 1, not as
// 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Texts, SnaptrayNumbers,
    ::testing::Values(NumberCase{"2147483647", kLongMax}, NumberCase{"2147483648", kLongMax},
                      NumberCase{"4294967296", kLongMax}, NumberCase{" +4294967297x", kLongMax},
                      NumberCase{"-2147483648", kLongMin}, NumberCase{"-2147483649", kLongMin},
                      NumberCase{"-4294967296", kLongMin}, NumberCase{"00000000000000000000042", 42},
                      NumberCase{"99999999999999999999999999999", kLongMax}, NumberCase{"-17", -17}));

}  // namespace
