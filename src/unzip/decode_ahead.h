// The decode-ahead worker: a second thread that follows the local headers
// ahead of the walker on a handle of its own and runs the inflate decoder on
// the plain deflated members, on an engine record of its own, so that
// decoding runs beside the main thread's file work. What decoding a member
// on the main thread would have done (its progress steps, its full output
// blocks, a failed read, its result and CRC) is recorded in order, and the
// main thread replays the record at that very member: every message,
// progress report, write and file stays as it would have been.
#ifndef KOVALT_UNZIP_DECODE_AHEAD_H
#define KOVALT_UNZIP_DECODE_AHEAD_H

#include "win32.h"

// At the start of a plain (not encrypted) deflated member's data, with the
// archive positioned there: answers TRUE when the worker has this very
// member and ReplayAheadMember is to take it; FALSE leaves the member to
// InflateMember. At the request's first such member it also starts the
// worker. Nothing here is reported: without a ring, a second handle or a
// thread, the main thread decodes every member itself.
BOOL TakeAheadMember();

// Replays the member that TakeAheadMember answered TRUE for, exactly as
// InflateMember would have run it: progress, a failed read, the full blocks
// written, the window left as decoding leaves it, the archive positioned
// where decoding stopped reading, the last partial block waiting in the
// output buffer. Answers InflateMember's result.
int ReplayAheadMember();

// The worker's side of the decoder's two seams, called from RefillInput and
// WriteOutputBlock on the worker's record (engine.decodingAhead).
UINT RefillAhead();
void PassBlockAhead();

// The members of the running request, or of the last one, that the worker
// decoded for the main thread. The results never depend on it; it shows
// that the worker still takes part.
DWORD DecodeAheadMembersSupplied();

// Held for the whole of a request: on every way out of it, a cancel
// included, the worker is told to stop, woken and joined before its handle,
// ring and buffers are released.
class DecodeAheadGuard {
public:
    DecodeAheadGuard();
    ~DecodeAheadGuard();
    DecodeAheadGuard(const DecodeAheadGuard&) = delete;
    DecodeAheadGuard& operator=(const DecodeAheadGuard&) = delete;
};

#endif  // KOVALT_UNZIP_DECODE_AHEAD_H
