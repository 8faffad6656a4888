// Member output: the output path, the member file, the stored copy or the
// inflate decoder, the CRC check and the file's time stamp.
#ifndef KOVALT_UNZIP_MEMBER_OUTPUT_H
#define KOVALT_UNZIP_MEMBER_OUTPUT_H

#include "win32.h"

// Turns memberName into the output path below the request's destination
// folder. A path beyond the path limit, or (when stored folders are kept) a
// stored path that would leave the destination, abandons the request with
// "Can't create output file" before anything is created.
void BuildOutputPath();

// The position in text just after its last '\' or '/' (the first character
// is never taken for one); the whole text when there is none.
const CHAR* BaseName(const CHAR* text);

// Extracts the current member; returns when it is done, abandons the request
// on failure.
void ExtractMember();

// Creates the member file under createdName; abandons the request with
// "Can't create output file" when it cannot be created or when it would be
// written through a link (a reparse point) in the destination, before
// anything is written.
void CreateOutputFile();

// Copies source to target (each kPathSize bytes), converting only the part
// after the last '\' from the OEM to the ANSI code page.
void ToAnsiFileName(const CHAR* source, CHAR* target);

// The member's last-write time from the local header, in UTC; FALSE when
// it cannot be converted (the file then keeps the time of writing).
BOOL MemberFileTime(FILETIME* universal);

// Writes the member's last block, stamps the file's time and closes it;
// when the output stage runs, the stamp and the close are handed to it once
// all the member's blocks are written. A failed write shows "Error writing
// to ..." and abandons the request.
void CloseOutputFile();

#endif  // KOVALT_UNZIP_MEMBER_OUTPUT_H
