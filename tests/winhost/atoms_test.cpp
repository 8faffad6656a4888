// Global atoms: reference counts, names without regard to case, integer
// atoms, and one table for every process of the machine.
#include <cstdio>
#include <string>

#include "machine_fixture.h"
#include "win32.h"

namespace {

class GlobalAtoms : public MachineTest {
protected:
    // Runs the atom probe on this machine and answers the number it prints.
    static unsigned RunProbe(const std::string& action, const std::string& argument) {
        // Both values stand in single quotes for the shell, so spaces pass through, but an
        // argument must not contain a single quote itself.
        std::string command = "'" + BinaryPath("winhost_atom") + "' " + action + " '" + argument + "'";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return 0xFFFFFFFF;
        // An atom has 16 bits, so this value cannot be mistaken for one, nor for the 0 that means
        // "not found".
        unsigned value = 0xFFFFFFFF;
        if (std::fscanf(pipe, "%u", &value) != 1) value = 0xFFFFFFFF;
        pclose(pipe);
        return value;
    }
};

// Two adds under different spellings give one atom with two references, and the lookups add none.
// The first delete therefore leaves it findable and the second removes it.
TEST_F(GlobalAtoms, AtomLivesUntilItsLastReferenceIsDeleted) {
    ATOM atom = GlobalAddAtomA("Kovalt Snaptray Active");
    EXPECT_GE(atom, 0xC000);
    EXPECT_EQ(GlobalAddAtomA("KOVALT SNAPTRAY ACTIVE"), atom);
    EXPECT_EQ(GlobalFindAtomA("kovalt snaptray active"), atom);
    EXPECT_NE(GlobalAddAtomA("Another"), atom);

    EXPECT_EQ(GlobalDeleteAtom(atom), 0);
    EXPECT_EQ(GlobalFindAtomA("Kovalt Snaptray Active"), atom);
    EXPECT_EQ(GlobalDeleteAtom(atom), 0);
    // The error is cleared so that the code checked below must come from the failed lookup.
    SetLastError(0);
    EXPECT_EQ(GlobalFindAtomA("Kovalt Snaptray Active"), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // GlobalDeleteAtom answers 0 on success and the atom itself on failure.
    EXPECT_EQ(GlobalDeleteAtom(atom), atom);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// 255 characters is the longest name allowed; the next test shows 256 refused.
TEST_F(GlobalAtoms, NamesWithSpecialCharactersSurviveTheTable) {
    const std::string names[] = {"50% off", "line\nbreak", "caf\xE9", std::string(255, 'n')};
    for (const std::string& name : names) {
        ATOM atom = GlobalAddAtomA(name.c_str());
        ASSERT_NE(atom, 0) << name;
        // The lookup comes after the reset, so the atom has to outlive it.
        winhost::testing::ResetProcess();
        EXPECT_EQ(GlobalFindAtomA(name.c_str()), atom) << name;
    }
    // Case is ignored beyond ASCII too: 0xC9 and 0xE9 are the capital and small e acute of code
    // page 1252.
    EXPECT_EQ(GlobalFindAtomA("CAF\xC9"), GlobalFindAtomA("caf\xE9"));
}

// Integer atoms run from 1 to 0xBFFF (49151), and string atoms start at 0xC000 (49152), so
// "#49152" is refused. "#12a" and "#" are not a number after the sign and become ordinary names.
TEST_F(GlobalAtoms, IntegerAtomsAndBadNames) {
    struct Case {
        LPCSTR name;
        int expected;  // -1: a string atom
    };
    const std::string tooLong(256, 'n');
    const Case cases[] = {
        {"#123", 123},
        {"#00042", 42},
        {MAKEINTATOM(5), 5},
        {"#49151", 0xBFFF},
        {"#0", 0},
        {"#49152", 0},
        {"#99999999999999999999", 0},
        {MAKEINTATOM(0), 0},
        {"", 0},
        {tooLong.c_str(), 0},
        {"#12a", -1},
        {"#", -1},
    };
    for (const Case& test : cases) {
        ATOM added = GlobalAddAtomA(test.name);
        ATOM found = GlobalFindAtomA(test.name);
        if (test.expected < 0) {
            EXPECT_GE(added, 0xC000);
            EXPECT_EQ(found, added);
        } else {
            EXPECT_EQ(added, test.expected);
            EXPECT_EQ(found, test.expected);
        }
        if (test.expected == 0) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        }
    }
    // Deleting an integer atom succeeds although it has no reference count to lower.
    EXPECT_EQ(GlobalDeleteAtom(123), 0);
}

TEST_F(GlobalAtoms, AnotherProcessOfTheMachineSharesTheTable) {
    ATOM mine = GlobalAddAtomA("Kovalt Snaptray Active");
    ASSERT_NE(mine, 0);
    EXPECT_EQ(RunProbe("find", "KOVALT snaptray ACTIVE"), mine);

    unsigned theirs = RunProbe("add", "Added Elsewhere");
    EXPECT_GE(theirs, 0xC000u);
    EXPECT_EQ(GlobalFindAtomA("added elsewhere"), theirs);

    // The other process drops the reference that this one added, so the count belongs to the
    // machine and not to the process that made it.
    EXPECT_EQ(RunProbe("delete", std::to_string(mine)), 0u);
    EXPECT_EQ(GlobalFindAtomA("Kovalt Snaptray Active"), 0);
}

}  // namespace
