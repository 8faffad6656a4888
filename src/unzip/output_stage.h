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
// the ring, waiting while every block is still in the worker's hands. A
// write that failed earlier abandons the request with "Error writing to
// ..." naming the member whose write failed.
void HandOverBlock();

// Ends the member: waits until its blocks are written (a write that
// failed abandons as HandOverBlock does), writes its last block (which may
// be empty) on this thread, reporting a failed write at once, and hands
// over its time stamp (null: the file keeps the time of writing) and the
// close; outputFile is no longer the main thread's. So nothing of a later
// member is touched before every write of this one went through.
void HandOverMemberEnd(const FILETIME* lastWrite);

// Waits until no file that may be the same as name is still in the
// worker's hands, so that creating it afresh cannot meet late writes
// through the earlier handle.
void AwaitEarlierFile(const CHAR* name);

// Waits until everything handed over is done; a write that failed and was
// not reported yet abandons the request as HandOverBlock does. Called
// before any message is shown and before a cancel abandons the request, so
// that a failed write is the failure reported, as it would be had it been
// written on the spot. Does nothing when the stage is off.
void AwaitWrittenOutput();

// Waits until everything handed over is done, as AwaitWrittenOutput does.
// The request's success is decided only after this.
void FinishOutputStage();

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
