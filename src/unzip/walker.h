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

#endif  // KOVALT_UNZIP_WALKER_H
