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

#endif  // KOVALT_UNZIP_MEMBER_OUTPUT_H
