// The decrypt-ahead worker: a second thread that walks the local headers
// ahead of the walker on a handle of its own and decrypts the encrypted
// members' data blocks into a small ring, so that decryption runs beside the
// inflate decoder. The main thread still reads every block itself and takes
// the worker's plain bytes only for exactly the block it has just read.
#ifndef KOVALT_UNZIP_DECRYPT_AHEAD_H
#define KOVALT_UNZIP_DECRYPT_AHEAD_H

#include "win32.h"

// Notes where the current encrypted member's data starts (the archive is
// positioned there and the keys have just passed its encryption header). At
// the request's first such member it also starts the worker with this member
// in hand. Nothing here is reported: without a ring, a second handle or a
// thread, the main thread simply decrypts every block itself.
void BeginEncryptedData();

// Makes the n bytes of the encrypted member's block just read into the input
// buffer plain: the input cursor is left at the plain bytes (the worker's,
// when it has exactly this block, else the input buffer decrypted in place)
// and the keys go on past them.
void DecryptInputBlock(UINT n);

// The blocks of the running request, or of the last one, whose plain bytes
// came from the worker. The results never depend on it; it shows that the
// worker still takes part.
DWORD DecryptAheadBlocksSupplied();

// Held for the whole of a request: on every way out of it, a cancel
// included, the worker is told to stop, woken and joined before its handle
// and ring are released, and so before the request's own clean-up.
class DecryptAheadGuard {
public:
    DecryptAheadGuard();
    ~DecryptAheadGuard();
    DecryptAheadGuard(const DecryptAheadGuard&) = delete;
    DecryptAheadGuard& operator=(const DecryptAheadGuard&) = delete;
};

#endif  // KOVALT_UNZIP_DECRYPT_AHEAD_H
