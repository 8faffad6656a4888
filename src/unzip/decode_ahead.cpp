// The decode-ahead worker and the main thread's replay of its records. The
// worker only ever reads and seeks its own handle and decodes into its own
// window and ring; the main thread takes a record only for the very member
// it stands at, so a wrong guess costs time and never changes a byte.
//
// The window is not cleared between members, so a member's bytes could
// depend on what earlier members left there. The worker holds a member's
// record back until its output has filled the window once (from then on no
// match can reach before the member) or the member has ended, and drops the
// member when a match reached back: the main thread then decodes it itself,
// in its own window, which it keeps as decoding would have left it by
// copying into it every replayed byte that can remain there.
//
// Who owns what:
// - the worker's handle, window and input buffer are the worker's alone
//   while it runs; the main thread allocates and opens them before the
//   start and releases them after the join;
// - a step belongs to the worker until it is published (counted in
//   `published`), then to the main thread until it is taken;
// - a ring slot belongs to the worker from the moment it is taken until the
//   step that names it is published, then to the main thread until it is
//   released; slots are taken and released in the same order;
// - the counters, the aim and the walk's position are read and written
//   under lock; stop is atomic, so the worker may test it between reads;
// - the worker reads nothing of the main thread's engine record: it is
//   handed its handle and buffers, and each walk's first member.
// Debug builds assert these rules (thread_rules.h).
#include "decode_ahead.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine_messages.h"
#include "engine_state.h"
#include "inflate.h"
#include "output_buffer.h"
#include "progress_report.h"
#include "thread_rules.h"

namespace {

constexpr UINT kSlotCount = 16;
// Slots are as large as the output buffer, so that a slot takes the
// decoder's output exactly as the buffer does.
constexpr SIZE_T kRingAllocation = static_cast<SIZE_T>(kSlotCount) * kBufferAllocation;
constexpr UINT kStepCount = 64;
// A member whose output has not filled the window by this many steps is
// left to the main thread rather than held on to.
constexpr UINT kHeldStepLimit = kStepCount / 4;
// The worker follows offsets only as far as one seek from the start reaches.
constexpr uint64_t kLargestOffset = 0x7FFFFFFF;
constexpr UINT kRecordSize = kSignatureSize + kLocalHeaderSize;
constexpr WORD kMethodDeflated = 8;
// No member's data starts here: a walk that ended between members.
constexpr DWORD kNoMember = 0xFFFFFFFF;
// A member whose compressed data is at least this large may be left to the
// main thread when the main thread has had to wait for the worker: its
// decoding then runs beside the worker's decoding of the members after it.
constexpr DWORD kLeaveSize = 4 * kBlockSize;

enum class StepKind : BYTE { Start, Progress, Block, ReadFailed, End };

// One thing that decoding a member on the main thread would have done.
struct Step {
    StepKind kind;
    DWORD dataOffset;  // the member's
    DWORD count;       // Start: the compressed size; Progress: bytes read; Block, End: bytes in the slot
    UINT slot;         // Block, End
    int result;        // End: InflateMember's
    DWORD crc;         // End: the CRC register before the last partial block
    DWORD consumed;    // End: data bytes read
};

struct DecodeAhead {
    // The main thread's own fields.
    BOOL tried;
    BOOL running;
    HFILE file;  // the worker's handle, HFILE_ERROR when none
    BYTE* ring;
    BYTE* window;
    BYTE* input;
    std::thread worker;
    DWORD supplied;

    // Shared with the worker, under lock.
    RuleLock lock;
    RuleCondition changed;
    std::array<Step, kStepCount> steps;
    std::array<OwnerTag, kSlotCount> slotOwners;  // checked in debug builds
    std::thread::id workerId;
    uint64_t written;    // steps written by the worker, held ones included
    uint64_t published;  // steps the main thread may take
    uint64_t taken;      // steps the main thread took
    uint64_t slotsTaken;
    uint64_t slotsReleased;
    BOOL workerWaiting;  // the worker sleeps until half of the steps and slots are free
    BOOL aimPending;
    DWORD aimOffset;  // where the next walk starts, with its member's size
    DWORD aimSize;
    BOOL walking;
    DWORD position;  // the data offset of the member the walk is at
    DWORD endedAt;   // the member at which the last walk ended, or kNoMember
    uint64_t mainWaits;  // the times the main thread waited for the worker
    std::atomic<bool> stop;

    // The worker's own fields.
    BOOL holding;  // the current member's steps are held back
    uint64_t waitsSeen;  // mainWaits when the worker last asked, under lock
    uint64_t heldSlotsFrom;  // the first slot the current member took
    UINT currentSlot;
    DWORD memberOffset;
};

DecodeAhead ahead;

// Ways a member's decoding ends early on the worker.
struct StopWork {};     // the main thread asked the worker to stop
struct ReadFailure {};  // the archive ended inside the member
struct GiveUp {};       // the member is left to the main thread

BYTE* SlotBytes(UINT slot) { return ahead.ring + static_cast<SIZE_T>(slot) * kBufferAllocation; }

bool RoomFor(bool slot) {
    return ahead.written - ahead.taken < kStepCount && (!slot || ahead.slotsTaken - ahead.slotsReleased < kSlotCount);
}

bool HalfFree() {
    return ahead.written - ahead.taken <= kStepCount / 2 && ahead.slotsTaken - ahead.slotsReleased <= kSlotCount / 2;
}

// Waits until a step, and a slot when asked, are free; a worker that finds
// no room sleeps until half of both are free again, so that it is not woken
// for every step the main thread takes.
void WaitForRoom(std::unique_lock<RuleLock>& hold, bool slot) {
    if (!RoomFor(slot)) {
        ahead.workerWaiting = TRUE;
        ahead.changed.wait(hold, [] { return ahead.stop.load() || HalfFree(); });
        ahead.workerWaiting = FALSE;
    }
    if (ahead.stop.load()) throw StopWork{};
}

bool NamesSlot(const Step& step) { return step.kind == StepKind::Block || step.kind == StepKind::End; }

// Makes every written step visible to the main thread, and the slots they
// name its own; the lock is held.
void PublishLocked() {
    if (ahead.published == ahead.written) return;
    for (uint64_t s = ahead.published; s < ahead.written; ++s) {
        const Step& step = ahead.steps[s % kStepCount];
        if (NamesSlot(step)) ahead.slotOwners[step.slot].Set(Owner::Main);
    }
    ahead.published = ahead.written;
    ahead.changed.notify_all();
}

// The current member's steps stay held while its output has not filled the
// window; a match that reached back, or too many steps held, gives it up.
void CheckHold(bool ending) {
    if (!ahead.holding) return;
    if (engine.farReference) throw GiveUp{};
    if (engine.windowWrapped || ending) {
        ahead.holding = FALSE;
        return;
    }
    if (ahead.written - ahead.published >= kHeldStepLimit) throw GiveUp{};
}

void Append(const Step& step, bool ending = false) {
    CheckHold(ending);
    std::unique_lock<RuleLock> hold(ahead.lock);
    WaitForRoom(hold, false);
    ahead.steps[ahead.written % kStepCount] = step;
    ++ahead.written;
    if (!ahead.holding) PublishLocked();
}

UINT TakeSlot() {
    std::unique_lock<RuleLock> hold(ahead.lock);
    WaitForRoom(hold, true);
    UINT slot = static_cast<UINT>(ahead.slotsTaken % kSlotCount);
    assert(ahead.slotOwners[slot].Is(Owner::Worker));
    ++ahead.slotsTaken;
    return slot;
}

// Forgets the held steps of a member given up, and the slots they named.
void DropHeld() {
    std::lock_guard<RuleLock> hold(ahead.lock);
    ahead.written = ahead.published;
    ahead.slotsTaken = ahead.heldSlotsFrom;
    ahead.holding = FALSE;
}

void SetPosition(DWORD dataOffset) {
    {
        std::lock_guard<RuleLock> hold(ahead.lock);
        ahead.position = dataOffset;
    }
    ahead.changed.notify_all();
}

// Decodes one member into the ring; answers whether the walk may go on to
// the next member.
bool DecodeMember(DWORD dataOffset, DWORD size) {
    ahead.memberOffset = dataOffset;
    engine.remainingInput = size;
    engine.inputCount = 0;
    engine.crc = 0xFFFFFFFFu;
    // The hold is judged by this member's decoding alone: what the member
    // before left in these flags would end it at the first step.
    engine.windowWrapped = FALSE;
    engine.farReference = FALSE;
    ahead.holding = TRUE;
    ahead.heldSlotsFrom = ahead.slotsTaken;
    try {
        ahead.currentSlot = TakeSlot();
        engine.outputBuffer = SlotBytes(ahead.currentSlot);
        engine.outputCount = 0;
        engine.outputPosition = engine.outputBuffer;
        Append(Step{StepKind::Start, dataOffset, size, 0, 0, 0, 0});
        int result = InflateMember();
        Append(Step{StepKind::End, dataOffset, engine.outputCount, ahead.currentSlot, result, engine.crc,
                    size - engine.remainingInput},
               true);
        return result == kInflateOk && engine.remainingInput == 0;
    } catch (const ReadFailure&) {
        try {
            Append(Step{StepKind::ReadFailed, dataOffset, 0, 0, 0, 0, 0}, true);
        } catch (const GiveUp&) {
            DropHeld();
        }
    } catch (const GiveUp&) {
        DropHeld();
    }
    return false;
}

// Walks local headers from position to the next plain deflated member with
// its size in its header, skipping every other member by seeking, and
// leaves the handle at its data. Answers false at anything else: a record
// that is no local header, a data descriptor, a short read, an offset out
// of reach, a stop.
bool NextPlainDeflated(uint64_t position, DWORD* dataOffset, DWORD* size) {
    for (;;) {
        if (ahead.stop.load() || position > kLargestOffset) return false;
        BYTE record[kRecordSize];
        if (_lread(engine.archiveFile, record, kRecordSize) != kRecordSize) return false;
        if (DwordAt(record, 0) != kLocalSignature) return false;
        const BYTE* body = record + kSignatureSize;
        WORD flags = WordAt(body, kHeaderFlags);
        if (flags & kFlagDataDescriptor) return false;
        DWORD compressed = DwordAt(body, kHeaderCompressedSize);
        uint64_t data = position + kRecordSize + WordAt(body, kHeaderNameLength) + WordAt(body, kHeaderExtraLength);
        uint64_t next = data + compressed;
        if (next > kLargestOffset) return false;
        bool plain = (flags & kFlagEncrypted) == 0 && WordAt(body, kHeaderMethod) == kMethodDeflated;
        if (_llseek(engine.archiveFile, static_cast<LONG>(plain ? data : next), FILE_BEGIN) == HFILE_ERROR)
            return false;
        if (plain) {
            *dataOffset = static_cast<DWORD>(data);
            *size = compressed;
            return true;
        }
        position = next;
    }
}

// True when the main thread has waited for the worker since the worker last
// asked: the worker is the slower of the two.
bool MainWaitedSinceLastAsked() {
    std::lock_guard<RuleLock> hold(ahead.lock);
    bool waited = ahead.mainWaits != ahead.waitsSeen;
    ahead.waitsSeen = ahead.mainWaits;
    return waited;
}

// One walk: members from the aimed one on, as far as they can be followed.
// Answers the member at which it ended, or kNoMember between members. A
// large member that follows a wait of the main thread is left to the main
// thread, which decodes it itself while the worker goes on with the next.
DWORD Walk(DWORD dataOffset, DWORD size) {
    if (_llseek(engine.archiveFile, static_cast<LONG>(dataOffset), FILE_BEGIN) == HFILE_ERROR) return dataOffset;
    // Waiting for the walk to start says nothing of which thread is slower.
    MainWaitedSinceLastAsked();
    for (;;) {
        SetPosition(dataOffset);
        if (!DecodeMember(dataOffset, size)) return dataOffset;
        if (!NextPlainDeflated(static_cast<uint64_t>(dataOffset) + size, &dataOffset, &size)) return kNoMember;
        if (size >= kLeaveSize && MainWaitedSinceLastAsked()) {
            uint64_t next = static_cast<uint64_t>(dataOffset) + size;
            if (_llseek(engine.archiveFile, static_cast<LONG>(next), FILE_BEGIN) == HFILE_ERROR) return kNoMember;
            if (!NextPlainDeflated(next, &dataOffset, &size)) return kNoMember;
        }
    }
}

// The worker is handed its handle and buffers at its start and reads
// nothing of the main thread's record.
void WorkerMain(HFILE file, BYTE* window, BYTE* input) {
    engine.decodingAhead = TRUE;
    engine.archiveFile = file;
    engine.window = window;
    engine.inputBuffer = input;
    for (;;) {
        DWORD dataOffset = 0;
        DWORD size = 0;
        {
            std::unique_lock<RuleLock> hold(ahead.lock);
            ahead.changed.wait(hold, [] { return ahead.stop.load() || ahead.aimPending; });
            if (ahead.stop.load()) break;
            dataOffset = ahead.aimOffset;
            size = ahead.aimSize;
            ahead.aimPending = FALSE;
            ahead.walking = TRUE;
        }
        DWORD endedAt = kNoMember;
        try {
            endedAt = Walk(dataOffset, size);
        } catch (const StopWork&) {
        }
        {
            std::lock_guard<RuleLock> hold(ahead.lock);
            ahead.walking = FALSE;
            ahead.endedAt = endedAt;
        }
        ahead.changed.notify_all();
    }
    ReleaseDecoderTables();
}

void ReleaseWorkerResources() {
    assert(!ahead.running);
    if (ahead.file != HFILE_ERROR) _lclose(ahead.file);
    ahead.file = HFILE_ERROR;
    for (BYTE** buffer : {&ahead.ring, &ahead.window, &ahead.input}) {
        if (*buffer != nullptr) GlobalFree(reinterpret_cast<HGLOBAL>(*buffer));
        *buffer = nullptr;
    }
}

void StartWorker() {
    ahead.ring = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, kRingAllocation));
    if (ahead.ring != nullptr) ahead.window = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, kWindowAllocation));
    if (ahead.window != nullptr) ahead.input = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, kBufferAllocation));
    if (ahead.input != nullptr) ahead.file = _lopen(engine.archiveName.data(), OF_READ | OF_SHARE_DENY_WRITE);
    if (ahead.file == HFILE_ERROR) {
        ReleaseWorkerResources();
        return;
    }
    ahead.written = ahead.published = ahead.taken = 0;
    ahead.slotsTaken = ahead.slotsReleased = 0;
    ahead.workerWaiting = FALSE;
    ahead.aimPending = FALSE;
    ahead.walking = FALSE;
    ahead.endedAt = kNoMember;
    ahead.mainWaits = 0;
    ahead.waitsSeen = 0;
    ahead.stop.store(false);
    for (OwnerTag& owner : ahead.slotOwners) owner.Set(Owner::Worker);
    try {
        ahead.worker = std::thread(WorkerMain, ahead.file, ahead.window, ahead.input);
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
}

// Hands the slot of a taken step back; the lock is held.
void ReleaseSlotLocked(UINT slot) {
    assert(ahead.lock.HeldHere() && std::this_thread::get_id() != ahead.workerId);
    assert(slot == ahead.slotsReleased % kSlotCount && ahead.slotOwners[slot].Is(Owner::Main));
    (void)slot;
    ahead.slotOwners[slot].Set(Owner::Worker);
    ++ahead.slotsReleased;
}

void WakeWorkerIfDue() {
    if (ahead.workerWaiting && HalfFree()) ahead.changed.notify_all();
}

// Takes the oldest published step; the lock is held.
Step TakeStepLocked() {
    Step step = ahead.steps[ahead.taken % kStepCount];
    ++ahead.taken;
    return step;
}

// Takes and forgets a step of a member the main thread does not replay.
void DropStepLocked() {
    Step step = TakeStepLocked();
    if (step.kind == StepKind::Block || step.kind == StepKind::End) ReleaseSlotLocked(step.slot);
    WakeWorkerIfDue();
}

// The next step of the member being replayed: once its start is published,
// the rest follows.
Step NextStep() {
    std::unique_lock<RuleLock> hold(ahead.lock);
    if (ahead.taken == ahead.published) {
        ++ahead.mainWaits;
        ahead.changed.wait(hold, [] { return ahead.taken != ahead.published; });
    }
    return TakeStepLocked();
}

void ReleaseSlot(UINT slot) {
    std::lock_guard<RuleLock> hold(ahead.lock);
    ReleaseSlotLocked(slot);
    WakeWorkerIfDue();
}

// Copies the last `kept` of count decoded bytes into the main thread's
// window where decoding would have put them; the bytes before them only
// move the window's position.
void KeepInWindow(const BYTE* bytes, UINT count, UINT kept) {
    engine.windowPos = (engine.windowPos + (count - kept)) & (kWindowSize - 1);
    bytes += count - kept;
    while (kept > 0) {
        UINT piece = std::min(kept, kWindowSize - engine.windowPos);
        std::memcpy(engine.window + engine.windowPos, bytes, piece);
        engine.windowPos = (engine.windowPos + piece) & (kWindowSize - 1);
        bytes += piece;
        kept -= piece;
    }
}

// The main thread's window must end a replayed member as decoding would
// have left it, so that a member it decodes itself later finds the same
// window. Only the member's last kWindowSize bytes can remain there: a
// block's bytes go into the window when the next block shows how many of
// them the later bytes leave standing, and the member's last block goes in
// whole. The block waiting for its successor keeps its slot meanwhile.
struct WindowKeeper {
    bool waiting = false;
    Step held{};

    // A block that the later bytes may still cover, once it is in the output.
    void Hold(const Step& step) {
        held = step;
        waiting = true;
    }

    // The waiting block, ahead of `following` more bytes of the member.
    void PutWaiting(UINT following) {
        if (!waiting) return;
        UINT standing = following >= kWindowSize ? 0 : static_cast<UINT>(std::min<DWORD>(held.count, kWindowSize - following));
        KeepInWindow(SlotBytes(held.slot), held.count, standing);
        ReleaseSlot(held.slot);
        waiting = false;
    }
};

// Moves a slot's bytes into the output buffer; a block's go to the window
// once the next one is known, the member's last block's at once.
void TakeSlotBytes(const Step& step, WindowKeeper& keeper) {
    const BYTE* bytes = SlotBytes(step.slot);
    std::memcpy(engine.outputBuffer, bytes, step.count);
    engine.outputCount = step.count;
    engine.outputPosition = engine.outputBuffer + step.count;
    keeper.PutWaiting(step.count);
    if (step.kind == StepKind::End) {
        KeepInWindow(bytes, step.count, step.count);
        ReleaseSlot(step.slot);
    } else {
        keeper.Hold(step);
    }
}

}  // namespace

// The worker's seams.

UINT RefillAhead() {
    if (engine.remainingInput == 0) {
        engine.inputCount = 0;
        return 0;
    }
    if (ahead.stop.load()) throw StopWork{};
    UINT n = static_cast<UINT>(std::min<DWORD>(engine.remainingInput, kBlockSize));
    if (_lread(engine.archiveFile, engine.inputBuffer, n) != n) throw ReadFailure{};
    Append(Step{StepKind::Progress, ahead.memberOffset, n, 0, 0, 0, 0});
    engine.remainingInput -= n;
    engine.inputCursor = engine.inputBuffer;
    engine.inputCount = n;
    return n;
}

void PassBlockAhead() {
    Append(Step{StepKind::Block, ahead.memberOffset, engine.outputCount, ahead.currentSlot, 0, 0, 0});
    ahead.currentSlot = TakeSlot();
    engine.outputBuffer = SlotBytes(ahead.currentSlot);
}

// The main thread's side.

BOOL TakeAheadMember() {
    if (ahead.tried && !ahead.running) return FALSE;
    LONG at = _llseek(engine.archiveFile, 0, FILE_CURRENT);
    if (at == HFILE_ERROR) return FALSE;
    DWORD offset = static_cast<DWORD>(at);
    DWORD size = engine.remainingInput;
    if (offset + static_cast<uint64_t>(size) > kLargestOffset) return FALSE;
    if (!ahead.tried) {
        ahead.tried = TRUE;
        StartWorker();
        if (!ahead.running) return FALSE;
    }
    std::unique_lock<RuleLock> hold(ahead.lock);
    bool aimed = false;
    for (;;) {
        while (ahead.taken != ahead.published) {
            const Step& step = ahead.steps[ahead.taken % kStepCount];
            if (step.dataOffset < offset) {
                DropStepLocked();
                continue;
            }
            if (step.dataOffset != offset || step.kind != StepKind::Start || step.count != size) return FALSE;
            TakeStepLocked();
            return TRUE;
        }
        if (ahead.walking || ahead.aimPending) {
            // A walk that is past this member without a record of it will
            // not come back for it.
            if (ahead.walking && ahead.position > offset) return FALSE;
            ++ahead.mainWaits;
            ahead.changed.wait(hold);
            continue;
        }
        if (aimed || ahead.endedAt == offset) return FALSE;
        ahead.aimOffset = offset;
        ahead.aimSize = size;
        ahead.aimPending = TRUE;
        aimed = true;
        ahead.changed.notify_all();
    }
}

int ReplayAheadMember() {
    engine.windowPos = 0;
    WindowKeeper keeper;
    for (;;) {
        Step step = NextStep();
        switch (step.kind) {
        case StepKind::Progress:
            ReportProgress(0, step.count);
            engine.remainingInput -= step.count;
            break;
        case StepKind::ReadFailed:
            ReportReadError();
        case StepKind::Block:
            TakeSlotBytes(step, keeper);
            if (!engine.noOutput) WriteOutputBlock();
            engine.outputCount = 0;
            engine.outputPosition = engine.outputBuffer;
            break;
        case StepKind::End:
            TakeSlotBytes(step, keeper);
            engine.crc = step.crc;
            // The walk goes on from where decoding stopped reading.
            _llseek(engine.archiveFile, static_cast<LONG>(step.consumed), FILE_CURRENT);
            ++ahead.supplied;
            return step.result;
        case StepKind::Start:
            break;
        }
    }
}

DWORD DecodeAheadMembersSupplied() { return ahead.supplied; }

DecodeAheadGuard::DecodeAheadGuard() {
    ahead.tried = FALSE;
    ahead.running = FALSE;
    ahead.file = HFILE_ERROR;
    ahead.ring = nullptr;
    ahead.window = nullptr;
    ahead.input = nullptr;
    ahead.supplied = 0;
}

DecodeAheadGuard::~DecodeAheadGuard() { StopWorker(); }
