// The engine's one edge to the program above it: what the engine asks of
// the program while a request runs (its messages' texts, the progress
// window's reports, the message pump and its cancel) and the unit progress
// is counted in. The engine defines none of these routines: the program
// that links the engine does (the setup in src/ui/engine_edge.cpp).
#ifndef KOVALT_UNZIP_ENGINE_EDGE_H
#define KOVALT_UNZIP_ENGINE_EDGE_H

#include "win32.h"

// Progress is counted in units of this many bytes of the archive read; the
// progress window's Meter moves by the same unit.
constexpr DWORD kProgressUnit = 10240;

// The text of an engine message (engine_messages.h) from the program's
// string table: a format for wvsprintfA. It may be overwritten by later
// calls, so the caller copies it at once.
LPCSTR LoadEngineMessage(UINT messageId);

// Tells the progress window how far the request has read, in progress units
// since it began. Answers nonzero when the window asks for a cancel.
LRESULT ReportProgressUnits(HWND progressWindow, WORD units);

// Tells the progress window the base name of the member being extracted,
// as stored in the archive (OEM code page).
void ReportMemberName(HWND progressWindow, LPCSTR name);

// Lets the program's windows have their messages while a request runs (the
// program has no message loop of its own meanwhile); answers 1 once the
// user has confirmed a cancel, else 0.
int PumpMessages();

#endif  // KOVALT_UNZIP_ENGINE_EDGE_H
