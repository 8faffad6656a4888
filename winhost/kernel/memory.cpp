// Global memory: GlobalAlloc, GlobalLock, GlobalUnlock, GlobalHandle and
// GlobalFree on the host's heap. A fixed block's handle is its address; a
// moveable block gets a handle of its own and is reached through GlobalLock.
// Blocks never actually move: the handle is kept distinct so that code which
// confuses the two fails here as it would on Windows. The heap is
// serialized, as Windows' is: any thread may allocate and free.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "machine.h"
#include "win32.h"
#include "winhost_testing.h"

namespace {

// The program is a 32-bit one: no block can reach 2 GB in its address space.
constexpr SIZE_T kLargestBlock = 0x7FFFFFFF;

struct Block {
    unsigned char* data = nullptr;  // null for a moveable block of 0 bytes
    SIZE_T size = 0;
    bool moveable = false;
    unsigned lockCount = 0;  // a fixed block's stays 0
};

// Moveable handles are the addresses of these records, so they can never
// collide with a block's data.
struct HandleRecord {
    Block block;
};

struct GlobalHeap {
    std::map<HGLOBAL, Block*> blocks;       // every live handle
    std::map<const void*, HGLOBAL> owners;  // data address -> handle
    int failCountdown = 0;                  // the allocation that fails when it reaches 1; 0 = none
    SIZE_T failSize = 0;                    // every allocation of exactly this size fails; 0 = none
};

GlobalHeap heap;
std::mutex heapLock;

void Release(HGLOBAL handle, Block* block) {
    if (block->data != nullptr) heap.owners.erase(block->data);
    std::free(block->data);
    if (block->moveable) delete reinterpret_cast<HandleRecord*>(handle);
    else delete block;
    heap.blocks.erase(handle);
}

void ResetHeap() {
    std::lock_guard<std::mutex> hold(heapLock);
    while (!heap.blocks.empty()) Release(heap.blocks.begin()->first, heap.blocks.begin()->second);
    heap.failCountdown = 0;
    heap.failSize = 0;
}

bool registered = (winhost::RegisterResetHook(ResetHeap), true);

Block* Find(HGLOBAL handle) {
    auto found = heap.blocks.find(handle);
    return found == heap.blocks.end() ? nullptr : found->second;
}

bool InjectedFailure(SIZE_T bytes) {
    if (heap.failSize != 0 && bytes == heap.failSize) return true;
    if (heap.failCountdown == 0) return false;
    return --heap.failCountdown == 0;
}

}  // namespace

namespace winhost::testing {

void FailAllocation(int nth) {
    std::lock_guard<std::mutex> hold(heapLock);
    heap.failCountdown = nth > 0 ? nth : 0;
}

void FailAllocationsOfSize(SIZE_T bytes) {
    std::lock_guard<std::mutex> hold(heapLock);
    heap.failSize = bytes;
}

}  // namespace winhost::testing

// Answers the new block's handle, or null with ERROR_NOT_ENOUGH_MEMORY.
// A moveable block of 0 bytes is a handle without memory, as on Windows.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    (void)registered;
    std::lock_guard<std::mutex> hold(heapLock);
    if (InjectedFailure(bytes) || bytes > kLargestBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bool moveable = (flags & GMEM_MOVEABLE) != 0;
    unsigned char* data = nullptr;
    if (bytes > 0 || !moveable) {
        size_t hostBytes = bytes > 0 ? bytes : 1;
        data = static_cast<unsigned char*>((flags & GMEM_ZEROINIT) != 0 ? std::calloc(hostBytes, 1)
                                                                         : std::malloc(hostBytes));
        if (data == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    HGLOBAL handle = nullptr;
    Block* block = nullptr;
    if (moveable) {
        auto* record = new HandleRecord;
        block = &record->block;
        handle = record;
    } else {
        block = new Block;
        handle = data;
    }
    block->data = data;
    block->size = bytes;
    block->moveable = moveable;
    heap.blocks[handle] = block;
    if (data != nullptr) heap.owners[data] = handle;
    return handle;
}

// Answers the block's first byte, or null for a bad handle
// (ERROR_INVALID_HANDLE) or a moveable block without memory.
LPVOID GlobalLock(HGLOBAL memory) {
    std::lock_guard<std::mutex> hold(heapLock);
    Block* block = Find(memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (block->data == nullptr) return nullptr;
    if (block->moveable) ++block->lockCount;
    return block->data;
}

// Answers nonzero while the block stays locked. Zero with NO_ERROR when the
// last lock was released, ERROR_NOT_LOCKED when it was not locked, and
// ERROR_INVALID_HANDLE for a bad handle. A fixed block has no lock count and
// answers nonzero.
BOOL GlobalUnlock(HGLOBAL memory) {
    std::lock_guard<std::mutex> hold(heapLock);
    Block* block = Find(memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!block->moveable) return TRUE;
    if (block->lockCount == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--block->lockCount > 0) return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
}

// Answers the handle of the block whose first byte is memory, or null with
// ERROR_INVALID_HANDLE.
HGLOBAL GlobalHandle(LPCVOID memory) {
    std::lock_guard<std::mutex> hold(heapLock);
    auto found = heap.owners.find(memory);
    if (found == heap.owners.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return found->second;
}

// Answers null when the block was freed (a locked block is freed too), or
// the handle itself with ERROR_INVALID_HANDLE when it names no block.
HGLOBAL GlobalFree(HGLOBAL memory) {
    if (memory == nullptr) return nullptr;
    std::lock_guard<std::mutex> hold(heapLock);
    Block* block = Find(memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return memory;
    }
    Release(memory, block);
    return nullptr;
}
