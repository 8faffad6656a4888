// The output stage: a worker thread that writes the member files' blocks,
// stamps their times and closes them while the main thread reads and
// decodes on. Creating a member file and everything reported to the user
// stay on the main thread.
#ifndef KOVALT_UNZIP_OUTPUT_STAGE_H
#define KOVALT_UNZIP_OUTPUT_STAGE_H

#include "win32.h"

// Starts the stage for a request that writes files: its ring of output
// blocks takes the place of the output buffer. When the ring cannot be
// allocated or the thread cannot be started the stage stays off and the
// member files are written by the main thread, with the same results.
void StartOutputStage();

// TRUE while the stage takes the member files' blocks.
BOOL OutputStageRunning();

// Hands the waiting block (outputCount bytes of outputBuffer) over to be
// written to outputFile, and points outputBuffer at the next free block of
// the ring, waiting while every block is still in the worker's hands.
// Answers FALSE, handing nothing over, when a write failed earlier
// (FailedWriteName names its member); the caller reports it.
BOOL HandOverBlock();

// Waits until the current member's blocks are written, so that its last
// block can be written on this thread right after them. Answers FALSE when
// a write failed, as HandOverBlock does.
BOOL AwaitMemberBlocks();

// Ends the member once its last block is written: hands over its time stamp
// (null: the file keeps the time of writing) and the close; outputFile is no
// longer the main thread's. Answers FALSE when a write failed, as
// HandOverBlock does. So nothing of a later member is touched before every
// write of this one went through.
BOOL HandOverMemberEnd(const FILETIME* lastWrite);

// Waits until no file that may be the same as name is still in the
// worker's hands, so that creating it afresh cannot meet late writes
// through the earlier handle.
void AwaitEarlierFile(const CHAR* name);

// Waits until everything handed over is done. Answers FALSE once, the first
// time it sees a write that failed (HandOverBlock and HandOverMemberEnd
// count as seeing it); TRUE otherwise, and when the stage is off. The
// engine calls it before any message is shown, before a cancel abandons the
// request and before the request is called a success, so that a failed
// write is the failure reported, as it would be had it been written on the
// spot.
BOOL AwaitWrittenOutput();

// The name of the member whose write failed; valid once a call above
// answered FALSE.
const CHAR* FailedWriteName();

// Lets the worker finish what it was handed, joins it and gives the
// request its own output buffer back. Safe to call when the stage is off;
// reports nothing.
void StopOutputStage();

// Runs the stage for the scope of a request's work: whatever way the work
// ends, the worker is done and joined before the request's files and
// buffers are released.
class OutputStageGuard {
public:
    OutputStageGuard() { StartOutputStage(); }
    ~OutputStageGuard() { StopOutputStage(); }
    OutputStageGuard(const OutputStageGuard&) = delete;
    OutputStageGuard& operator=(const OutputStageGuard&) = delete;
};

#endif  // KOVALT_UNZIP_OUTPUT_STAGE_H
