// Global memory: fixed and moveable blocks, locks, handles and injected
// allocation failures.
#include <cstring>

#include "machine_fixture.h"
#include "win32.h"

namespace {

using GlobalMemory = MachineTest;

TEST_F(GlobalMemory, ZeroInitialisedBlocksStartAsZeros) {
    for (UINT flags : {UINT{GHND}, UINT{GPTR}}) {
        // Dirty the heap first so that zeros are not there by chance.
        HGLOBAL dirty = GlobalAlloc(GMEM_FIXED, 4096);
        std::memset(GlobalLock(dirty), 0xA5, 4096);
        GlobalFree(dirty);

        HGLOBAL block = GlobalAlloc(flags, 4096);
        ASSERT_NE(block, nullptr);
        auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
        ASSERT_NE(bytes, nullptr);
        for (int at = 0; at < 4096; ++at) ASSERT_EQ(bytes[at], 0) << flags << " at " << at;
        // Balances the one lock taken above, so the block is unlocked when it is freed.
        GlobalUnlock(block);
        EXPECT_EQ(GlobalFree(block), nullptr);
    }
}

TEST_F(GlobalMemory, MoveableBlockIsReachedThroughLocksAndItsHandle) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 100);
    ASSERT_NE(block, nullptr);
    void* first = GlobalLock(block);
    // Locks are counted: the count is now 2 and the address has not moved, so it takes two unlocks
    // to release the block.
    void* second = GlobalLock(block);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, static_cast<void*>(block));
    EXPECT_EQ(GlobalHandle(first), block);

    EXPECT_TRUE(GlobalUnlock(block));  // still locked once
    // A wrong error is set beforehand so that the NO_ERROR below must come from GlobalUnlock.
    // FALSE with NO_ERROR means that the count has just reached zero; FALSE with ERROR_NOT_LOCKED
    // means that there was no lock left to release.
    SetLastError(ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));

    EXPECT_EQ(GlobalFree(block), nullptr);
    // GlobalFree answers null on success and the handle itself on failure, the reverse of most
    // calls.
    EXPECT_EQ(GlobalFree(block), block);  // freed already
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalLock(block), nullptr);
}

TEST_F(GlobalMemory, FixedBlockIsItsOwnHandle) {
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 16);
    ASSERT_NE(block, nullptr);
    // A fixed block's handle is its address, so locking gives the same value back, and no unlock
    // is needed before the free.
    EXPECT_EQ(GlobalLock(block), static_cast<void*>(block));
    EXPECT_EQ(GlobalHandle(block), block);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST_F(GlobalMemory, InjectedFailureHitsOnlyTheNthAllocation) {
    // The count starts here: the first GlobalAlloc succeeds, the second fails and the third
    // succeeds again, so one injection spoils one allocation.
    winhost::testing::FailAllocation(2);
    HGLOBAL first = GlobalAlloc(GHND, 32);
    SetLastError(0);
    HGLOBAL second = GlobalAlloc(GHND, 32);
    // Read at once, before the third allocation can change the last error.
    DWORD error = GetLastError();
    HGLOBAL third = GlobalAlloc(GHND, 32);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_NE(third, nullptr);
    GlobalFree(first);
    GlobalFree(third);
}

TEST_F(GlobalMemory, BlockBeyondA32BitAddressSpaceFails) {
    SetLastError(0);
    // 0x80000000 bytes is 2 GiB, half of a 32-bit address space. The request must fail with an
    // error, not be cut down to a smaller block.
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_T{0x80000000u}), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

}  // namespace
