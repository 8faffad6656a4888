// The output stage's ring and worker. Blocks travel through a ring of
// output buffers, so a flush is a hand-over rather than a copy: the main
// thread fills the block at the head, the worker writes the blocks from the
// tail in the order they were handed over, and the main thread waits only
// when every block of the ring is waiting to be written, and at a member's
// end until the member's blocks are written: nothing of the next member is
// created, named or reported before the main thread knows that every write
// of this one went through.
//
// States: off (no ring: the main thread writes inline), running, stopping
// (the worker finishes what it was handed and ends). Who owns what:
// - a ring block and its task belong to the main thread from the moment
//   they are done until they are handed over (counted as pending), then to
//   the worker until it counts them done; while the worker sleeps the main
//   thread may do pending tasks itself (CompletePending), holding the lock;
// - a member file's handle is the main thread's (engine.outputFile) until
//   its close is handed over, then the worker's, which closes it;
// - pending, tail, the flags and the failure are read and written only
//   under stageLock; head, ring, running and memberBlocksPending are the
//   main thread's alone.
// Debug builds assert these rules (thread_rules.h).
#include "output_stage.h"

#include <array>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine_state.h"
#include "thread_rules.h"

namespace {

constexpr UINT kRingBlocks = 16;
// Each side sleeps until the other has done half a ring, not a single task:
// every wake is a system call on the thread that wakes the other.
constexpr UINT kWakeBatch = kRingBlocks / 2;

// What names one file whatever path reaches it: the volume serial number
// and file index of an open handle. Not known when the handle could not be
// asked.
struct FileIdentity {
    BOOL known;
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
};

// One hand-over: a block for a member file, or a member's time stamp and
// close once all its blocks are written. The member's name travels with a
// block so that its failure can be reported; a close carries the file's
// identity so that a later file of the same name can wait for it.
struct OutputTask {
    HFILE file;
    UINT count;
    BOOL closeFile;
    BOOL hasTime;
    FILETIME lastWrite;
    std::array<CHAR, kPathSize> memberName;
    FileIdentity identity;
};

// Task i travels with block i of the ring. The task and block at `head`
// are the main thread's until they count as pending; pending ones are the
// worker's to read, or the main thread's while the worker sleeps. The
// counts, flags and failure are guarded by stageLock.
struct OutputStage {
    BOOL running;
    BYTE* ring;        // kRingBlocks blocks of kBufferAllocation
    BYTE* ownBuffer;   // the request's output buffer, given back at the stop
    std::array<OutputTask, kRingBlocks> tasks;
    UINT head;         // the block the main thread fills
    UINT tail;         // the oldest task not yet done
    UINT pending;      // tasks handed over and not yet done
    BOOL stopping;
    BOOL workerAsleep;
    BOOL mainAsleep;
    UINT mainWaitsFor;  // the main thread sleeps until pending is this or less
    // After the first failed write nothing more is written. It can only be
    // a block of the current member: a member's close is handed over only
    // once its blocks are written, so the failed file is still the main
    // thread's, and the request's clean-up deletes it.
    BOOL failed;
    BOOL failureShown;
    std::array<CHAR, kPathSize> failedName;
    // The main thread's own: blocks of the current member were handed over
    // and are not known to be written.
    BOOL memberBlocksPending;
};

OutputStage stage;
RuleLock stageLock;
RuleCondition workReady;  // the worker waits for tasks
RuleCondition taskDone;   // the main thread waits for free blocks
std::thread worker;
// Block i's owner, checked at every hand-over in debug builds.
std::array<OwnerTag, kRingBlocks> blockOwners;

using StageGuard = std::unique_lock<RuleLock>;

BYTE* BlockAt(UINT index) { return stage.ring + static_cast<size_t>(index) * kBufferAllocation; }

UINT NextIndex(UINT index) { return (index + 1) % kRingBlocks; }

// Answers TRUE when the task's writes all went through.
BOOL PerformTask(const OutputTask& task, const BYTE* block, BOOL failedBefore) {
    BOOL written = TRUE;
    if (!failedBefore && task.count > 0) {
        UINT put = _lwrite(task.file, reinterpret_cast<LPCSTR>(block), task.count);
        written = put != static_cast<UINT>(HFILE_ERROR) && put == task.count;
    }
    if (task.closeFile) {
        // The time is set after the last write, which would otherwise move it.
        if (!failedBefore && written && task.hasTime)
            SetFileTime(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(task.file)), nullptr, nullptr, &task.lastWrite);
        _lclose(task.file);
    }
    return written;
}

// Notes a failed write; from then on nothing more is written. The lock is
// held.
void NoteFailure(const OutputTask& task) {
    assert(stageLock.HeldHere());
    stage.failedName = task.memberName;
    stage.failed = TRUE;
}

// The worker takes up to a wake batch of tasks at a time and performs them
// without the lock, then gives their blocks back together.
void RunWorker() {
    StageGuard lock(stageLock);
    for (;;) {
        if (stage.pending == 0) {
            if (stage.stopping) return;
            stage.workerAsleep = TRUE;
            workReady.wait(lock, [] { return stage.pending > 0 || stage.stopping; });
            stage.workerAsleep = FALSE;
            continue;
        }
        UINT first = stage.tail;
        UINT count = stage.pending < kWakeBatch ? stage.pending : kWakeBatch;
        BOOL failed = stage.failed;
        lock.unlock();
        for (UINT i = 0, index = first; i < count; ++i, index = NextIndex(index)) {
            assert(blockOwners[index].Is(Owner::Worker));
            const OutputTask& task = stage.tasks[index];
            if (!PerformTask(task, BlockAt(index), failed)) {
                failed = TRUE;
                std::lock_guard<RuleLock> noting(stageLock);
                NoteFailure(task);
            }
        }
        lock.lock();
        for (UINT i = 0, index = first; i < count; ++i, index = NextIndex(index)) blockOwners[index].Set(Owner::Main);
        stage.tail = (first + count) % kRingBlocks;
        stage.pending -= count;
        if (stage.mainAsleep && stage.pending <= stage.mainWaitsFor) {
            stage.mainAsleep = FALSE;
            lock.unlock();
            taskDone.notify_one();
            lock.lock();
        }
    }
}

// Waits, with the worker awake, until at most `level` tasks are pending.
// No task is handed over meanwhile, so tasks are only ever done.
void AwaitPending(StageGuard& lock, UINT level) {
    assert(lock.owns_lock() && stageLock.HeldHere());
    if (stage.pending <= level) return;
    if (stage.workerAsleep) {
        stage.workerAsleep = FALSE;
        workReady.notify_one();
    }
    stage.mainWaitsFor = level;
    stage.mainAsleep = TRUE;
    taskDone.wait(lock, [level] { return stage.pending <= level; });
    stage.mainAsleep = FALSE;
}

// Makes every pending task done. A sleeping worker's tasks are done here,
// on this thread: waking it would only add two thread switches to the same
// writes. The worker sleeps until a task is pending, and none is once they
// are done here, so it takes none of them.
void CompletePending(StageGuard& lock) {
    assert(lock.owns_lock() && stageLock.HeldHere());
    if (stage.pending == 0) return;
    if (!stage.workerAsleep) {
        AwaitPending(lock, 0);
        return;
    }
    for (UINT index = stage.tail; stage.pending > 0; index = NextIndex(index), --stage.pending) {
        assert(blockOwners[index].Is(Owner::Worker));
        const OutputTask& task = stage.tasks[index];
        if (!PerformTask(task, BlockAt(index), stage.failed)) NoteFailure(task);
        blockOwners[index].Set(Owner::Main);
    }
    stage.tail = stage.head;
}

// Hands a failed write back to be reported, once: the caller shows it and
// abandons the request. failedName is never written again once failed is
// set, so the caller reads it after the lock is given back.
BOOL HandBackFailure() {
    assert(stageLock.HeldHere());
    stage.failureShown = TRUE;
    return FALSE;
}

// Which files the worker still holds is asked of the system, not guessed
// from the names: whether two names reach one file depends on case, short
// aliases, trailing dots and spaces and links, and only the file system
// knows them all.
FileIdentity IdentityOf(HFILE file) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(file)), &information))
        return FileIdentity{};
    return FileIdentity{TRUE, information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

// The identity of the file that name reaches now. A name that reaches no
// file cannot be one the worker holds: *exists is FALSE. A file that exists
// but cannot be asked has no known identity.
FileIdentity IdentityOfName(const CHAR* name, BOOL* exists) {
    *exists = TRUE;
    HFILE file = _lopen(name, OF_READ | OF_SHARE_DENY_NONE);
    if (file == HFILE_ERROR) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) *exists = FALSE;
        return FileIdentity{};
    }
    FileIdentity identity = IdentityOf(file);
    _lclose(file);
    return identity;
}

// Two identities name one file; an unknown one may be any file.
bool MaySameFile(const FileIdentity& first, const FileIdentity& second) {
    if (!first.known || !second.known) return true;
    return first.volume == second.volume && first.indexHigh == second.indexHigh && first.indexLow == second.indexLow;
}

// The number of pending tasks that follow the last one for the file of
// this identity; all pending tasks when there is none. A block task carries
// no identity: it may be for any file. The lock is held.
UINT TasksAfterSameFile(const FileIdentity& identity) {
    assert(stageLock.HeldHere());
    UINT after = stage.pending;
    UINT index = stage.tail;
    for (UINT i = 0; i < stage.pending; ++i, index = NextIndex(index)) {
        if (MaySameFile(stage.tasks[index].identity, identity)) after = stage.pending - i - 1;
    }
    return after;
}

// The block at the head belongs to the main thread until it is counted as
// pending, so the task is filled in before the lock is taken. A sleeping
// worker is woken once half a ring waits for it, after the lock is given
// back so that it does not wake only to wait for the lock. A close carries
// no block: the member's last one was written already.
BOOL HandOver(BOOL closeFile, const FILETIME* lastWrite) {
    assert(blockOwners[stage.head].Is(Owner::Main));
    OutputTask& task = stage.tasks[stage.head];
    task.file = engine.outputFile;
    task.count = closeFile ? 0 : engine.outputCount;
    task.closeFile = closeFile;
    task.hasTime = lastWrite != nullptr;
    if (lastWrite != nullptr) task.lastWrite = *lastWrite;
    task.memberName = engine.memberName;
    // The handle is still the main thread's to ask. A file made where nothing
    // was is reached by a later member only when the archive names it twice;
    // it is not asked, and such a member waits for it as for any block.
    task.identity = closeFile && !engine.outputFileNew ? IdentityOf(engine.outputFile) : FileIdentity{};

    StageGuard lock(stageLock);
    if (stage.failed) return HandBackFailure();
    if (closeFile) engine.outputFile = HFILE_ERROR;
    else stage.memberBlocksPending = TRUE;
    blockOwners[stage.head].Set(Owner::Worker);
    stage.head = NextIndex(stage.head);
    ++stage.pending;
    if (stage.pending == kRingBlocks) {
        AwaitPending(lock, kRingBlocks - kWakeBatch);
    } else if (stage.workerAsleep && stage.pending >= kWakeBatch) {
        stage.workerAsleep = FALSE;
        lock.unlock();
        workReady.notify_one();
    }
    engine.outputBuffer = BlockAt(stage.head);
    assert(blockOwners[stage.head].Is(Owner::Main));
    return TRUE;
}

}  // namespace

void StartOutputStage() {
    stage = OutputStage{};
    for (OwnerTag& owner : blockOwners) owner.Set(Owner::Main);
    if (engine.noOutput) return;
    stage.ring = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, kRingBlocks * kBufferAllocation));
    if (stage.ring == nullptr) return;
    try {
        worker = std::thread(RunWorker);
    } catch (const std::system_error&) {
        GlobalFree(reinterpret_cast<HGLOBAL>(stage.ring));
        stage.ring = nullptr;
        return;
    }
    stage.ownBuffer = engine.outputBuffer;
    engine.outputBuffer = BlockAt(stage.head);
    stage.running = TRUE;
}

BOOL OutputStageRunning() { return stage.running; }

BOOL HandOverBlock() { return HandOver(FALSE, nullptr); }

BOOL AwaitMemberBlocks() {
    if (!stage.memberBlocksPending) return TRUE;
    StageGuard lock(stageLock);
    CompletePending(lock);
    if (stage.failed) return HandBackFailure();
    stage.memberBlocksPending = FALSE;
    return TRUE;
}

BOOL HandOverMemberEnd(const FILETIME* lastWrite) { return HandOver(TRUE, lastWrite); }

void AwaitEarlierFile(const CHAR* name) {
    if (!stage.running) return;
    {
        StageGuard lock(stageLock);
        if (stage.pending == 0) return;
    }
    // The name is looked up without the lock; meanwhile tasks are only done.
    BOOL exists = FALSE;
    FileIdentity identity = IdentityOfName(name, &exists);
    if (!exists) return;
    StageGuard lock(stageLock);
    AwaitPending(lock, TasksAfterSameFile(identity));
}

BOOL AwaitWrittenOutput() {
    if (!stage.running || stage.failureShown) return TRUE;
    StageGuard lock(stageLock);
    CompletePending(lock);
    if (stage.failed) return HandBackFailure();
    return TRUE;
}

const CHAR* FailedWriteName() { return stage.failedName.data(); }

void StopOutputStage() {
    if (!stage.running) return;
    {
        std::lock_guard<RuleLock> lock(stageLock);
        stage.stopping = TRUE;
        workReady.notify_one();
    }
    worker.join();
    engine.outputBuffer = stage.ownBuffer;
    GlobalFree(reinterpret_cast<HGLOBAL>(stage.ring));
    stage = OutputStage{};
}
