// The archive walker: reads the archive front to back, record by record, and
// extracts each member as its local header comes by. The central directory
// is only stepped over; the end record ends the walk.
#ifndef KOVALT_UNZIP_WALKER_H
#define KOVALT_UNZIP_WALKER_H

#include "win32.h"

// Opens the request's archive and positions it at the request's start
// offset; abandons the request with "Can't open input file" when it cannot.
void OpenArchive();

// Reads records until the end-of-central-directory record and returns after
// it; abandons the request on any failure.
void WalkArchive();

void ProcessLocalEntry();
void SkipCentralRecord();
void ReadEndRecord();

// Answers TRUE with the archive positioned at the first byte of the next
// recognised signature, FALSE when none is found before the end of the file.
BOOL ResyncToSignature();

// Reads exactly length bytes of name into memberName and ends them with a
// NUL; a name that does not fit the path buffer is a damaged header.
void ReadName(UINT length);

// TRUE when the request has no selection list or the current name is in it.
BOOL IsSelected();

#endif  // KOVALT_UNZIP_WALKER_H
