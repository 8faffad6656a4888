// The shell's task allocator: one IMalloc for the process, through which
// item lists are allocated and freed.
#include <cstdlib>
#include <map>

#include "machine.h"
#include "win32.h"

namespace winhost {
namespace {

// The reference count never destroys the object, which is static; blocks_ alone decides which
// pointers may be freed or resized.
class ShellMalloc final : public IMalloc {
public:
    HRESULT QueryInterface(REFIID, void** object) override {
        if (object == nullptr) return E_FAIL;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override { return references_ > 0 ? --references_ : 0; }
    void* Alloc(SIZE_T bytes) override {
        // A request for zero bytes still yields a distinct pointer, recorded with size 0.
        void* memory = std::malloc(bytes == 0 ? 1 : bytes);
        if (memory != nullptr) blocks_[memory] = bytes;
        return memory;
    }
    void* Realloc(void* memory, SIZE_T bytes) override {
        if (memory == nullptr) return Alloc(bytes);
        if (blocks_.count(memory) == 0) return nullptr;
        void* moved = std::realloc(memory, bytes == 0 ? 1 : bytes);
        // A failed realloc leaves the old block valid, so its entry stays.
        if (moved == nullptr) return nullptr;
        // Erase before insert: realloc may return the same address, and the other order would drop
        // the fresh entry.
        blocks_.erase(memory);
        blocks_[moved] = bytes;
        return moved;
    }
    // Memory the allocator did not hand out is left alone.
    void Free(void* memory) override {
        // Null is never recorded, so it takes the same early exit.
        auto found = blocks_.find(memory);
        if (found == blocks_.end()) return;
        std::free(memory);
        blocks_.erase(found);
    }
    SIZE_T GetSize(void* memory) override {
        auto found = blocks_.find(memory);
        return found == blocks_.end() ? static_cast<SIZE_T>(-1) : found->second;
    }
    int DidAlloc(void* memory) override { return memory == nullptr ? -1 : (blocks_.count(memory) != 0 ? 1 : 0); }
    void HeapMinimize() override {}

    size_t LiveBlocks() const { return blocks_.size(); }
    ULONG References() const { return references_; }

private:
    ULONG references_ = 0;
    std::map<void*, SIZE_T> blocks_;
};

// ShellAllocator and SHGetMalloc share this one object, so a caller can free the lists the browser
// allocates.
ShellMalloc& Allocator() {
    static ShellMalloc allocator;
    return allocator;
}

}  // namespace

IMalloc& ShellAllocator() { return Allocator(); }
size_t ShellAllocatorLiveBlocks() { return Allocator().LiveBlocks(); }

}  // namespace winhost

// The pointer handed out carries a reference, which the caller gives back with Release.
HRESULT SHGetMalloc(LPMALLOC* malloc) {
    if (malloc == nullptr) return E_FAIL;
    *malloc = &winhost::Allocator();
    (*malloc)->AddRef();
    return S_OK;
}
