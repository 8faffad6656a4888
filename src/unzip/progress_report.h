// What the engine tells the progress window while it works: the current
// member's name, and how far it has read; each report is also a cancel point.
#ifndef KOVALT_UNZIP_PROGRESS_REPORT_H
#define KOVALT_UNZIP_PROGRESS_REPORT_H

#include "win32.h"

// Counts bytes as read and, at most once per progress unit (or always when
// force is nonzero), tells the progress window and looks for a cancel; a
// cancel abandons the request.
void ReportProgress(int force, DWORD bytes);

// Tells the progress window the base name of the current member, then
// forces a progress report.
void ReportFileName(LPCSTR baseName);

#endif  // KOVALT_UNZIP_PROGRESS_REPORT_H
