// The engine's public interface: the request record a caller fills, its
// selection list, the outcome codes and the entry point.
#ifndef KOVALT_UNZIP_EXTRACT_H
#define KOVALT_UNZIP_EXTRACT_H

#include "win32.h"

#define EXTRACT_FAILED 2
#define EXTRACT_CANCELLED 99

// One member name to extract, as stored in the archive with '/' between
// folders; the caller allocates each node with room for its name.
struct SelectionEntry {
    SelectionEntry* next;
    CHAR name[1];
};

// One extraction. The caller clears the whole record before filling it: the
// engine never writes `result` on success, so a cleared record reads 0.
struct ExtractRequest {
    WORD crcCheck;
    LPCSTR archivePath;
    LPCSTR destFolder;          // null: test mode, nothing is written
    SelectionEntry* selection;  // null: every member
    LONG keepFolders;
    LONG startOffset;
    HWND progressWindow;
    LONG result;                // 0, EXTRACT_FAILED or EXTRACT_CANCELLED
    LONG skipEmptyFiles;
    LONG hasPassword;
    LPCSTR password;
};

// Answers 0 at once when a request is already running, else serves the
// request and answers 1 whatever its outcome; the outcome is in `result`.
int ExtractArchive(ExtractRequest* request);

#endif  // KOVALT_UNZIP_EXTRACT_H
