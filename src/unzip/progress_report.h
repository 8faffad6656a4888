// What the engine tells the progress window while it works: the current
// member's name, and how far it has read; each report is also a cancel point.
#ifndef KOVALT_UNZIP_PROGRESS_REPORT_H
#define KOVALT_UNZIP_PROGRESS_REPORT_H

#include "win32.h"

// Tells the progress window the base name of the current member, then
// forces a progress report.
void ReportFileName();

// Drains the thread's message queue and answers the setup's cancel flag: 1
// once the user has confirmed a cancel, else 0.
int PumpMessages();

// Shows an engine message in a box owned by the request's progress window,
// with the error icon and no caption of its own.
void ShowEngineError(LPCSTR text);

#endif  // KOVALT_UNZIP_PROGRESS_REPORT_H
