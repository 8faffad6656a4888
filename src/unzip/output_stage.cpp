// The output stage's ring and worker. Blocks travel through a ring of
// output buffers, so a flush is a hand-over rather than a copy: the main
// thread fills the block at the head, the worker writes the blocks from the
// tail in the order they were handed over, and the main thread waits only
// when every block of the ring is waiting to be written.
#include "output_stage.h"

#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine_error.h"
#include "engine_state.h"

namespace {

constexpr UINT kRingBlocks = 16;
// Each side sleeps until the other has done half a ring, not a single task:
// every wake is a system call on the thread that wakes the other.
constexpr UINT kWakeBatch = kRingBlocks / 2;

// One hand-over: a block for a member file and, with the member's last
// block, its time stamp and the close. The names travel with it so that a
// failure can be reported, and its file removed, after the main thread has
// moved on to later members.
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
// worker's to read. The counts, flags and failure are guarded by stageLock;
// the discarded list is the worker's alone until it is joined.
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
    // After the first failed write nothing more is written; the files the
    // worker closes from then on are incomplete (the failed one among
    // them) and go at the stop. At most every task of the ring is pending
    // when the failure happens, and none is handed over after it.
    BOOL failed;
    std::array<CHAR, kPathSize> failedName;
    std::array<std::array<CHAR, kPathSize>, kRingBlocks> discarded;
    UINT discardedCount;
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

// Notes a failed write; from then on nothing more is written.
void NoteFailure(const OutputTask& task) {
    std::lock_guard<std::mutex> lock(stageLock);
    stage.failedName = task.memberName;
    stage.failed = TRUE;
}

// The worker takes up to a wake batch of tasks at a time and performs them
// without the lock, then gives their blocks back together. Only the worker
// writes the list of discarded files; the main thread reads it after the
// join.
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
                NoteFailure(task);
                failed = TRUE;
            }
            if (task.closeFile && failed && stage.discardedCount < kRingBlocks)
                stage.discarded[stage.discardedCount++] = task.createdName;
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

// Shows the write error for the member whose write failed and abandons.
[[noreturn]] void ReportFailedWrite(std::unique_lock<std::mutex>& lock) {
    std::array<CHAR, kPathSize> name = stage.failedName;
    lock.unlock();
    ReportEngineFailure(kMessageWriteError, name.data());
}

// The block at the head belongs to the main thread until it is counted as
// pending, so the task is filled in before the lock is taken. A sleeping
// worker is woken once half a ring waits for it, after the lock is given
// back so that it does not wake only to wait for the lock.
void HandOver(BOOL closeFile, const FILETIME* lastWrite) {
    OutputTask& task = stage.tasks[stage.head];
    task.file = engine.outputFile;
    task.count = engine.outputCount;
    task.closeFile = closeFile;
    task.hasTime = lastWrite != nullptr;
    if (lastWrite != nullptr) task.lastWrite = *lastWrite;
    task.memberName = engine.memberName;
    task.createdName = engine.createdName;

    std::unique_lock<std::mutex> lock(stageLock);
    if (stage.failed) ReportFailedWrite(lock);
    if (closeFile) engine.outputFile = HFILE_ERROR;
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

void HandOverBlock() { HandOver(FALSE, nullptr); }

void HandOverMemberEnd(const FILETIME* lastWrite) { HandOver(TRUE, lastWrite); }

void AwaitEarlierFile(const CHAR* name) {
    if (!stage.running) return;
    std::unique_lock<std::mutex> lock(stageLock);
    AwaitPending(lock, TasksAfterSameFile(name));
}

void FinishOutputStage() {
    if (!stage.running) return;
    std::unique_lock<std::mutex> lock(stageLock);
    AwaitPending(lock, 0);
    if (stage.failed) ReportFailedWrite(lock);
}

void StopOutputStage() {
    if (!stage.running) return;
    {
        std::lock_guard<std::mutex> lock(stageLock);
        stage.stopping = TRUE;
        workReady.notify_one();
    }
    worker.join();
    for (UINT i = 0; i < stage.discardedCount; ++i) DeleteFileA(stage.discarded[i].data());
    engine.outputBuffer = stage.ownBuffer;
    GlobalFree(reinterpret_cast<HGLOBAL>(stage.ring));
    stage = OutputStage{};
}
