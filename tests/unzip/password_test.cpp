// The built-in archive password that the build compiles in.
#include <gtest/gtest.h>

#include <cstring>

#include "password.h"

namespace {

// The setting is 44 characters, or absent in a build configured without one.
// The value itself is never shown.
TEST(BuiltInPassword, HoldsFortyFourCharacters) {
    LPCSTR password = BuiltInArchivePassword();
    if (password == nullptr) GTEST_SKIP() << "built without an archive password";
    EXPECT_EQ(std::strlen(password), 44u);
}

}  // namespace
