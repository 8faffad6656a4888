// The output stage's ring and worker. Blocks travel through a ring of
// output buffers, so a flush is a hand-over rather than a copy: the main
// thread fills the block at the head, the worker writes the blocks from the
// tail in the order they were handed over, and the main thread waits only
// when every block of the ring is waiting to be written, and at a member's
// end until the member's blocks are written: nothing of the next member is
// created, named or reported before the main thread knows that every write
// of this one went through.
#include "output_stage.h"

#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine_state.h"

namespace {

constexpr UINT kRingBlocks = 16;
// Each side sleeps until the other has done half a ring, not a single task:
// every wake is a system call on the thread that wakes the other.
constexpr UINT kWakeBatch = kRingBlocks / 2;

// One hand-over: a block for a member file, or a member's time stamp and
// close once all its blocks are written. The member's name travels with a
// block so that its failure can be reported; the created name so that a
// later file of the same name can wait for the close.
struct OutputTask {
    HFILE file;
    UINT count;
    BOOL closeFile;
    BOOL hasTime;
    FILETIME lastWrite;
    std::array<CHAR, kPathSize> memberName;
    std::array<CHAR, kPathSize> createdName;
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
std::mutex stageLock;
std::condition_variable workReady;  // the worker waits for tasks
std::condition_variable taskDone;   // the main thread waits for free blocks
std::thread worker;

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
    stage.failedName = task.memberName;
    stage.failed = TRUE;
}

// The worker takes up to a wake batch of tasks at a time and performs them
// without the lock, then gives their blocks back together.
void RunWorker() {
    std::unique_lock<std::mutex> lock(stageLock);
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
            const OutputTask& task = stage.tasks[index];
            if (!PerformTask(task, BlockAt(index), failed)) {
                failed = TRUE;
                std::lock_guard<std::mutex> noting(stageLock);
                NoteFailure(task);
            }
        }
        lock.lock();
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
void AwaitPending(std::unique_lock<std::mutex>& lock, UINT level) {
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
void CompletePending(std::unique_lock<std::mutex>& lock) {
    if (stage.pending == 0) return;
    if (!stage.workerAsleep) {
        AwaitPending(lock, 0);
        return;
    }
    for (UINT index = stage.tail; stage.pending > 0; index = NextIndex(index), --stage.pending) {
        const OutputTask& task = stage.tasks[index];
        if (!PerformTask(task, BlockAt(index), stage.failed)) NoteFailure(task);
    }
    stage.tail = stage.head;
}

// Hands a failed write back to be reported, once: the caller shows it and
// abandons the request. failedName is never written again once failed is
// set, so the caller reads it after the lock is given back.
BOOL HandBackFailure() {
    stage.failureShown = TRUE;
    return FALSE;
}

// The block at the head belongs to the main thread until it is counted as
// pending, so the task is filled in before the lock is taken. A sleeping
// worker is woken once half a ring waits for it, after the lock is given
// back so that it does not wake only to wait for the lock. A close carries
// no block: the member's last one was written already.
BOOL HandOver(BOOL closeFile, const FILETIME* lastWrite) {
    OutputTask& task = stage.tasks[stage.head];
    task.file = engine.outputFile;
    task.count = closeFile ? 0 : engine.outputCount;
    task.closeFile = closeFile;
    task.hasTime = lastWrite != nullptr;
    if (lastWrite != nullptr) task.lastWrite = *lastWrite;
    task.memberName = engine.memberName;
    task.createdName = engine.createdName;

    std::unique_lock<std::mutex> lock(stageLock);
    if (stage.failed) return HandBackFailure();
    if (closeFile) engine.outputFile = HFILE_ERROR;
    else stage.memberBlocksPending = TRUE;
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
    return TRUE;
}

bool IsTrailingNoise(CHAR c) { return c == '.' || c == ' '; }

// The last component of a path without its trailing dots and spaces, which
// name the same file without them.
void FileNamePart(const CHAR* path, CHAR* part) {
    const CHAR* name = path;
    for (const CHAR* c = path; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '/') name = c + 1;
    }
    lstrcpynA(part, name, kPathSize);
    for (size_t length = lstrlenA(part); length > 0 && IsTrailingNoise(part[length - 1]); --length)
        part[length - 1] = '\0';
}

bool HasAliasMark(const CHAR* name) { return std::strchr(name, '~') != nullptr; }

// Two paths may name one file when their last components agree but for
// case, or when either may be a short alias (its '~'). Folders are not
// compared: one folder has many spellings, and a needless wait only costs
// time. `namePart` is the second path's FileNamePart.
bool MaySameFile(const CHAR* first, const CHAR* namePart) {
    CHAR firstName[kPathSize];
    FileNamePart(first, firstName);
    return HasAliasMark(firstName) || HasAliasMark(namePart) || lstrcmpiA(firstName, namePart) == 0;
}

// The number of pending tasks that follow the last one for a file that may
// be the same as name; all pending tasks when there is none.
UINT TasksAfterSameFile(const CHAR* name) {
    CHAR namePart[kPathSize];
    FileNamePart(name, namePart);
    UINT after = stage.pending;
    UINT index = stage.tail;
    for (UINT i = 0; i < stage.pending; ++i, index = NextIndex(index)) {
        if (MaySameFile(stage.tasks[index].createdName.data(), namePart)) after = stage.pending - i - 1;
    }
    return after;
}

}  // namespace

void StartOutputStage() {
    stage = OutputStage{};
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
    std::unique_lock<std::mutex> lock(stageLock);
    CompletePending(lock);
    if (stage.failed) return HandBackFailure();
    stage.memberBlocksPending = FALSE;
    return TRUE;
}

BOOL HandOverMemberEnd(const FILETIME* lastWrite) { return HandOver(TRUE, lastWrite); }

void AwaitEarlierFile(const CHAR* name) {
    if (!stage.running) return;
    std::unique_lock<std::mutex> lock(stageLock);
    AwaitPending(lock, TasksAfterSameFile(name));
}

BOOL AwaitWrittenOutput() {
    if (!stage.running || stage.failureShown) return TRUE;
    std::unique_lock<std::mutex> lock(stageLock);
    CompletePending(lock);
    if (stage.failed) return HandBackFailure();
    return TRUE;
}

const CHAR* FailedWriteName() { return stage.failedName.data(); }

void StopOutputStage() {
    if (!stage.running) return;
    {
        std::lock_guard<std::mutex> lock(stageLock);
        stage.stopping = TRUE;
        workReady.notify_one();
    }
    worker.join();
    engine.outputBuffer = stage.ownBuffer;
    GlobalFree(reinterpret_cast<HGLOBAL>(stage.ring));
    stage = OutputStage{};
}
