// Reading the member's data out of the archive: blocks bounded by what is
// left of the member, and the encryption header ahead of an encrypted
// member's data. The decoders take their bytes through FetchByte; an
// encrypted block is made plain by the decrypt-ahead stage.
#include "input_stage.h"

#include <algorithm>

#include "decode_ahead.h"
#include "decrypt_ahead.h"
#include "decryption.h"
#include "engine_messages.h"
#include "progress_report.h"

UINT RefillInput() {
    if (engine.decodingAhead) return RefillAhead();
    if (engine.remainingInput == 0) {
        engine.inputCount = 0;
        return 0;
    }
    UINT n = static_cast<UINT>(std::min<DWORD>(engine.remainingInput, kBlockSize));
    if (_lread(engine.archiveFile, engine.inputBuffer, n) != n) ReportReadError();
    // A cancel seen here abandons the request before the block is decrypted.
    ReportProgress(0, n);
    engine.remainingInput -= n;
    engine.inputCursor = engine.inputBuffer;
    if (engine.encrypted) DecryptInputBlock(n);
    engine.inputCount = n;
    return n;
}

UINT RefillInputInto(BYTE* target) {
    engine.inputCount = 0;
    if (engine.remainingInput == 0) return 0;
    UINT n = static_cast<UINT>(std::min<DWORD>(engine.remainingInput, kBlockSize));
    if (_lread(engine.archiveFile, target, n) != n) ReportReadError();
    ReportProgress(0, n);
    engine.remainingInput -= n;
    return n;
}

BOOL CheckEncryptionHeader() {
    // A member too short to hold its encryption header is a damaged header,
    // not a reason to read on past the member.
    if (engine.remainingInput < kEncryptionHeaderSize) ReportEngineFailure(IDS_BAD_HEADER);
    BYTE header[kEncryptionHeaderSize];
    // The header comes straight from the archive and is not counted as
    // progress.
    if (_lread(engine.archiveFile, header, kEncryptionHeaderSize) != kEncryptionHeaderSize) ReportReadError();
    engine.remainingInput -= kEncryptionHeaderSize;
    if (!TestEncryptionHeader(header)) return FALSE;
    BeginEncryptedData();
    return TRUE;
}
