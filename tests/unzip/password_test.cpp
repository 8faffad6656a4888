// The built-in archive password that the build compiles in.
#include <gtest/gtest.h>

#include <cstring>

#include "password.h"

namespace {

// The setting is 44 characters or absent; the default build has one. The
// value itself is never shown.
TEST(BuiltInPassword, HoldsFortyFourCharacters) {
    LPCSTR password = BuiltInArchivePassword();
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(std::strlen(password), 44u);
}

}  // namespace
