// The decrypt-ahead worker and the main thread's side of its ring. The
// worker only ever reads and seeks its own handle; whatever it makes of the
// archive, the main thread takes a slot only for the very block of the very
// member that it has just read itself, so a wrong guess costs time and never
// changes a byte.
//
// States: not tried, running (the worker walks ahead), finished (the worker
// found no more to do and waits to be joined), stopped (joined, its handle
// and ring released). Who owns what:
// - the worker's archive handle is the worker's alone while it runs; the
//   main thread opens it before the start and closes it after the join;
// - a slot is the worker's while it is free (from the start, and from the
//   moment the main thread hands it back) until the worker publishes it,
//   then the main thread's: it reads the oldest published slot in place and
//   hands it back when it takes the next block;
// - produced, consumed, reach and finished are read and written under
//   lock; stop is atomic, so the worker may test it between reads;
// - the worker is handed the member in hand and the password's keys at its
//   start and reads nothing of the engine's state.
// Debug builds assert these rules (thread_rules.h).
#include "decrypt_ahead.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "decryption.h"
#include "engine_state.h"
#include "thread_rules.h"

namespace {

constexpr UINT kSlotCount = 16;
constexpr UINT kRefillMark = kSlotCount / 2;
// Each slot is as large as the input buffer, slack included, so that the
// decoders may treat a slot's bytes exactly as they treat the buffer's.
constexpr SIZE_T kRingAllocation = static_cast<SIZE_T>(kSlotCount) * kBufferAllocation;
constexpr UINT kRecordSize = kSignatureSize + kLocalHeaderSize;
// The worker follows offsets only as far as one seek from the start reaches.
constexpr uint64_t kLargestOffset = 0x7FFFFFFF;
// A name, an extra field and an encryption header that fit this together
// are taken in one read rather than a seek and a read.
constexpr UINT kHeaderTailSize = 1024;
// A member of at least this much data that the worker reaches after the
// main thread has waited for it is left to the main thread, which decrypts
// it in place while the worker goes on with the next: when decryption is the
// slower side, two chains then run at once.
constexpr DWORD kLeaveSize = 4 * kBlockSize;

// One decrypted block: which member's data it belongs to, where it starts,
// its plain bytes and the keys just past them. The member's data offset is
// part of the block's identity: the keys depend on everything decrypted
// since that member's encryption header.
struct Slot {
    DWORD dataOffset;
    DWORD blockOffset;
    UINT length;
    CipherKeys keys;
    BYTE* bytes;
};

// An encrypted member whose data the worker is decrypting.
struct WorkerMember {
    DWORD dataOffset;
    DWORD length;
    DWORD done;       // bytes of the data decrypted and published
    CipherKeys keys;  // just past the bytes done
};

struct DecryptAhead {
    // The main thread's own fields.
    BOOL tried;    // the worker was asked for in this request
    BOOL running;  // a worker thread was started and not yet joined
    HFILE file;    // the worker's handle, HFILE_ERROR when none
    BYTE* ring;    // kRingAllocation bytes, null when none
    std::thread worker;
    BOOL dataKnown;     // dataOffset and blockOffset hold for the member
    DWORD dataOffset;   // the current encrypted member's data
    DWORD blockOffset;  // the main thread's next block of that data
    BOOL holding;       // the main thread is reading the oldest slot's bytes
    DWORD supplied;     // blocks of this request that the worker supplied

    // Shared with the worker, under lock. A slot's fields and bytes belong
    // to the worker from the moment it is handed back until it is counted
    // as produced.
    RuleLock lock;
    RuleCondition changed;
    std::array<Slot, kSlotCount> slots;
    std::array<OwnerTag, kSlotCount> slotOwners;  // checked in debug builds
    std::thread::id workerId;                      // the main thread's note of the worker's thread
    uint64_t produced;  // slots filled since the start
    uint64_t consumed;  // slots handed back since the start
    // The worker publishes no slot below this offset any more.
    DWORD reach;
    // The data offset of the member the worker last left to the main thread.
    DWORD leftOffset;
    uint64_t mainWaits;  // the times the main thread waited for the worker
    uint64_t waitsSeen;  // mainWaits when the worker last asked
    BOOL finished;
    std::atomic<bool> stop;
};

DecryptAhead ahead;

void WipeKeys(CipherKeys& keys) {
    volatile DWORD* cells[] = {&keys.key0, &keys.key1, &keys.key2};
    for (volatile DWORD* cell : cells) *cell = 0;
}

// Waits until `count` slots past the produced ones are free for the worker
// to fill; false once it is told to stop. A worker that finds the ring too
// full sleeps until half of it is free again, so that it is not woken for
// every block the main thread takes.
bool WaitForFreeSlots(UINT count) {
    std::unique_lock<RuleLock> hold(ahead.lock);
    if (ahead.produced - ahead.consumed > kSlotCount - count)
        ahead.changed.wait(hold, [] { return ahead.stop.load() || ahead.produced - ahead.consumed <= kRefillMark; });
    return !ahead.stop.load();
}

// The n-th slot past the produced ones; the worker's to fill once
// WaitForFreeSlots has made room for it.
Slot& FreeSlot(UINT n) {
    UINT index = static_cast<UINT>((ahead.produced + n) % kSlotCount);
    assert(ahead.slotOwners[index].Is(Owner::Worker));
    return ahead.slots[index];
}

void FillSlot(Slot& slot, const WorkerMember& member, UINT length) {
    slot.dataOffset = member.dataOffset;
    slot.blockOffset = member.dataOffset + member.done;
    slot.length = length;
}

// Counts filled slots as produced and moves the reach past them.
void Publish(UINT count, DWORD reach) {
    {
        std::lock_guard<RuleLock> hold(ahead.lock);
        for (UINT i = 0; i < count; ++i) ahead.slotOwners[(ahead.produced + i) % kSlotCount].Set(Owner::Main);
        ahead.produced += count;
        ahead.reach = reach;
    }
    ahead.changed.notify_all();
}

// Hands the oldest slot back to the worker; the lock is held.
void ReturnSlot() {
    assert(ahead.lock.HeldHere() && std::this_thread::get_id() != ahead.workerId);
    ahead.slotOwners[ahead.consumed % kSlotCount].Set(Owner::Worker);
    ++ahead.consumed;
    if (ahead.produced - ahead.consumed == kRefillMark) ahead.changed.notify_all();
}

// True when the main thread has waited for the worker since the worker last
// asked: the worker is the slower of the two.
bool MainWaitedSinceLastAsked() {
    std::lock_guard<RuleLock> hold(ahead.lock);
    bool waited = ahead.mainWaits != ahead.waitsSeen;
    ahead.waitsSeen = ahead.mainWaits;
    return waited;
}

// Leaves the member whose data starts at dataOffset to the main thread.
void LeaveToMain(DWORD dataOffset) {
    std::lock_guard<RuleLock> hold(ahead.lock);
    ahead.leftOffset = dataOffset;
}

// Reads and decrypts the member's data, in the blocks the input stage reads
// it in, one slot each, up to its last block, which is left for
// DecryptLastAndFirst. Answers false when the walk must end: a short read,
// or a stop.
bool DecryptAllButLastBlock(WorkerMember& member) {
    if (member.dataOffset + static_cast<uint64_t>(member.length) > kLargestOffset) return false;
    while (member.length - member.done > kBlockSize) {
        if (!WaitForFreeSlots(1)) return false;
        Slot& slot = FreeSlot(0);
        if (_lread(ahead.file, slot.bytes, kBlockSize) != kBlockSize) return false;
        FillSlot(slot, member, kBlockSize);
        DecryptWithKeys(member.keys, slot.bytes, kBlockSize);
        slot.keys = member.keys;
        member.done += kBlockSize;
        Publish(1, member.dataOffset + member.done);
    }
    return true;
}

// Walks local headers from position to the next encrypted member that has
// its size in its header, skipping every other member by seeking, and reads
// its encryption header into member, its keys starting from passwordKeys
// (the keys that the password in force gives). A large member reached after
// the main thread has waited is skipped as well, left to the main thread.
// Answers false at anything else: a record that is no local header (the
// central directory, junk), a data descriptor, a short read, an offset out of
// reach, a stop.
bool NextEncryptedMember(uint64_t position, const CipherKeys& passwordKeys, WorkerMember& member) {
    for (;;) {
        if (ahead.stop.load() || position > kLargestOffset) return false;
        BYTE record[kRecordSize];
        if (_lread(ahead.file, record, kRecordSize) != kRecordSize) return false;
        if (DwordAt(record, 0) != kLocalSignature) return false;
        const BYTE* body = record + kSignatureSize;
        WORD flags = WordAt(body, kHeaderFlags);
        if (flags & kFlagDataDescriptor) return false;
        DWORD size = DwordAt(body, kHeaderCompressedSize);
        UINT between = static_cast<UINT>(WordAt(body, kHeaderNameLength)) + WordAt(body, kHeaderExtraLength);
        uint64_t data = position + kRecordSize + between;

        bool left = (flags & kFlagEncrypted) != 0 && size >= kEncryptionHeaderSize + kLeaveSize &&
                    data + kEncryptionHeaderSize <= kLargestOffset && MainWaitedSinceLastAsked();
        if (left) LeaveToMain(static_cast<DWORD>(data + kEncryptionHeaderSize));
        if ((flags & kFlagEncrypted) == 0 || size < kEncryptionHeaderSize || left) {
            position = data + size;
            if (position > kLargestOffset) return false;
            if (_llseek(ahead.file, static_cast<LONG>(position), FILE_BEGIN) == HFILE_ERROR) return false;
            continue;
        }

        BYTE tail[kHeaderTailSize];
        // The header's place in the tail is taken only when the tail holds
        // it: a name and extra field may be far longer than the tail.
        const BYTE* header = tail;
        if (between + kEncryptionHeaderSize <= kHeaderTailSize) {
            if (_lread(ahead.file, tail, between + kEncryptionHeaderSize) != between + kEncryptionHeaderSize)
                return false;
            header = tail + between;
        } else {
            if (data > kLargestOffset) return false;
            if (_llseek(ahead.file, static_cast<LONG>(data), FILE_BEGIN) == HFILE_ERROR) return false;
            if (_lread(ahead.file, tail, kEncryptionHeaderSize) != kEncryptionHeaderSize) return false;
        }
        // The keys are set up exactly as the main thread sets up its own;
        // whether the check byte matches is the main thread's to judge.
        BYTE plain[kEncryptionHeaderSize];
        std::memcpy(plain, header, kEncryptionHeaderSize);
        member.keys = passwordKeys;
        DecryptWithKeys(member.keys, plain, kEncryptionHeaderSize);
        if (data + kEncryptionHeaderSize > kLargestOffset) return false;
        member.dataOffset = static_cast<DWORD>(data + kEncryptionHeaderSize);
        member.length = size - kEncryptionHeaderSize;
        member.done = 0;
        return true;
    }
}

// Reads the member's last block and the next encrypted member's first block
// and decrypts the two at once, two chains side by side; most members are
// a single block, so most of the data is decrypted this way. Answers false
// when the walk ends with what was published; else the next member is in
// hand with its first block done.
bool DecryptLastAndFirst(WorkerMember& member, const CipherKeys& passwordKeys) {
    // A member whose one block went with the member before it is done: the
    // next member takes its place, so that a run of one-block members is
    // still decrypted two at a time.
    if (member.done == member.length) {
        WorkerMember next{};
        bool found = NextEncryptedMember(static_cast<uint64_t>(member.dataOffset) + member.length, passwordKeys, next);
        WipeKeys(member.keys);
        member = next;
        WipeKeys(next.keys);
        if (!found) return false;
        // Its blocks but the last are decrypted alone first.
        if (member.length > kBlockSize) return true;
    }
    if (!WaitForFreeSlots(2)) return false;
    UINT used = 0;
    UINT lastLength = member.length - member.done;
    Slot* last = lastLength > 0 ? &FreeSlot(used++) : nullptr;
    if (last != nullptr && _lread(ahead.file, last->bytes, lastLength) != lastLength) return false;
    if (last != nullptr) FillSlot(*last, member, lastLength);

    WorkerMember next{};
    bool paired = NextEncryptedMember(static_cast<uint64_t>(member.dataOffset) + member.length, passwordKeys, next) &&
                  next.dataOffset + static_cast<uint64_t>(next.length) <= kLargestOffset;
    // The first block and its length are taken together or not at all: an
    // archive that ends inside the next member's first block leaves the
    // member in hand to be decrypted alone, and the walk ends with it.
    Slot* first = nullptr;
    UINT firstLength = 0;
    UINT wanted = paired ? static_cast<UINT>(std::min<DWORD>(next.length, kBlockSize)) : 0;
    if (wanted > 0) {
        Slot& slot = FreeSlot(used);
        if (_lread(ahead.file, slot.bytes, wanted) == wanted) {
            first = &slot;
            firstLength = wanted;
            ++used;
            FillSlot(slot, next, firstLength);
        } else {
            paired = false;
        }
    }

    // A missing block takes part with length 0.
    DecryptTwoWithKeys(member.keys, last != nullptr ? last->bytes : nullptr, lastLength, next.keys,
                       first != nullptr ? first->bytes : nullptr, firstLength);
    if (last != nullptr) last->keys = member.keys;
    if (first != nullptr) first->keys = next.keys;
    next.done = firstLength;
    DWORD reach = first != nullptr ? next.dataOffset + next.done : member.dataOffset + member.length;
    if (used > 0) Publish(used, reach);
    WipeKeys(member.keys);
    if (paired) member = next;
    WipeKeys(next.keys);
    return paired;
}

// The worker is handed everything it needs at its start: the member in hand
// and the keys that the password gives, so that it never reads the engine's
// state from its own thread.
void WorkerMain(WorkerMember member, CipherKeys passwordKeys) {
    // Waiting for the worker to start says nothing of which thread is slower.
    MainWaitedSinceLastAsked();
    while (DecryptAllButLastBlock(member) && DecryptLastAndFirst(member, passwordKeys)) {
    }
    WipeKeys(member.keys);
    WipeKeys(passwordKeys);
    {
        std::lock_guard<RuleLock> hold(ahead.lock);
        ahead.finished = TRUE;
    }
    ahead.changed.notify_all();
}

// Releases the worker's handle and ring; the worker is not running.
void ReleaseWorkerResources() {
    assert(!ahead.running);
    if (ahead.file != HFILE_ERROR) _lclose(ahead.file);
    ahead.file = HFILE_ERROR;
    for (Slot& slot : ahead.slots) {
        WipeKeys(slot.keys);
        slot.bytes = nullptr;
    }
    if (ahead.ring != nullptr) GlobalFree(reinterpret_cast<HGLOBAL>(ahead.ring));
    ahead.ring = nullptr;
}

// Starts the worker with the current member in hand; leaves everything
// released when any part of it cannot be had.
void StartWorker(const WorkerMember& first, const CipherKeys& passwordKeys) {
    ahead.ring = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, kRingAllocation));
    if (ahead.ring == nullptr) return;
    for (UINT i = 0; i < kSlotCount; ++i) ahead.slots[i].bytes = ahead.ring + static_cast<SIZE_T>(i) * kBufferAllocation;
    ahead.file = _lopen(engine.archiveName.data(), OF_READ | OF_SHARE_DENY_WRITE);
    if (ahead.file == HFILE_ERROR || _llseek(ahead.file, static_cast<LONG>(first.dataOffset), FILE_BEGIN) == HFILE_ERROR) {
        ReleaseWorkerResources();
        return;
    }
    ahead.produced = 0;
    ahead.consumed = 0;
    ahead.reach = first.dataOffset;
    ahead.leftOffset = 0;
    ahead.mainWaits = 0;
    ahead.waitsSeen = 0;
    ahead.finished = FALSE;
    ahead.stop.store(false);
    for (OwnerTag& owner : ahead.slotOwners) owner.Set(Owner::Worker);
    try {
        ahead.worker = std::thread(WorkerMain, first, passwordKeys);
        ahead.workerId = ahead.worker.get_id();
    } catch (const std::system_error&) {
        ReleaseWorkerResources();
        return;
    }
    ahead.running = TRUE;
}

void StopWorker() {
    if (ahead.running) {
        StopAndJoin(ahead.lock, ahead.changed, ahead.stop, ahead.worker, ahead.workerId);
        ahead.running = FALSE;
    }
    ReleaseWorkerResources();
    ahead.holding = FALSE;
    ahead.dataKnown = FALSE;
}

// Points the input cursor at the worker's plain bytes for the block of n
// bytes at the main thread's block offset and takes the keys after them.
// Answers false, leaving the block to the main thread, when the worker will
// not have that very block: it left the member to the main thread, its next
// slot lies beyond the block, or it has finished or gone past without it.
// Waits only while the worker is still working toward the block.
bool TakeBlock(UINT n) {
    std::unique_lock<RuleLock> hold(ahead.lock);
    if (ahead.holding) {
        ReturnSlot();
        ahead.holding = FALSE;
    }
    for (;;) {
        if (ahead.leftOffset == ahead.dataOffset) return false;
        if (ahead.produced != ahead.consumed) {
            assert(ahead.slotOwners[ahead.consumed % kSlotCount].Is(Owner::Main));
            const Slot& slot = ahead.slots[ahead.consumed % kSlotCount];
            bool same = slot.blockOffset == ahead.blockOffset && slot.dataOffset == ahead.dataOffset && slot.length == n;
            if (slot.blockOffset > ahead.blockOffset) return false;
            if (!same) {
                ReturnSlot();
                continue;
            }
            ahead.holding = TRUE;
            engine.inputCursor = slot.bytes;
            SetEngineKeys(slot.keys);
            return true;
        }
        if (ahead.finished || ahead.reach > ahead.blockOffset) return false;
        ++ahead.mainWaits;
        ahead.changed.wait(hold);
    }
}

}  // namespace

void BeginEncryptedData() {
    ahead.dataKnown = FALSE;
    if (ahead.tried && !ahead.running) return;
    LONG offset = _llseek(engine.archiveFile, 0, FILE_CURRENT);
    if (offset == HFILE_ERROR) return;
    ahead.dataOffset = static_cast<DWORD>(offset);
    ahead.blockOffset = ahead.dataOffset;
    ahead.dataKnown = TRUE;
    if (ahead.tried) return;
    ahead.tried = TRUE;
    WorkerMember first{ahead.dataOffset, engine.remainingInput, 0, EngineKeys()};
    // The member's header was just tested with the password in force.
    CipherKeys passwordKeys;
    InitCipherKeys(passwordKeys, engine.password);
    StartWorker(first, passwordKeys);
    WipeKeys(first.keys);
    WipeKeys(passwordKeys);
}

void DecryptInputBlock(UINT n) {
    bool taken = ahead.running && ahead.dataKnown && TakeBlock(n);
    ahead.blockOffset += n;
    if (taken) ++ahead.supplied;
    else DecryptBlock(engine.inputBuffer, n);
}

DWORD DecryptAheadBlocksSupplied() { return ahead.supplied; }

DecryptAheadGuard::DecryptAheadGuard() {
    ahead.tried = FALSE;
    ahead.running = FALSE;
    ahead.file = HFILE_ERROR;
    ahead.ring = nullptr;
    ahead.dataKnown = FALSE;
    ahead.holding = FALSE;
    ahead.supplied = 0;
}

DecryptAheadGuard::~DecryptAheadGuard() { StopWorker(); }
