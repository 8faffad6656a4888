// The progress window (dialog IDD_PROGRESS) and its Meter control: the
// channel through which the working code reports the current file and its
// progress, and learns whether the user has cancelled.
#ifndef SRC_UI_PROGRESS_WINDOW_H
#define SRC_UI_PROGRESS_WINDOW_H

#include "unzip/engine_edge.h"
#include "win32.h"

// Messages of the progress window.
constexpr UINT PDM_SETFILENAME = 1302;  // lParam: the file name shown
constexpr UINT PDM_PROGRESS = 1304;     // wParam: progress units (kProgressUnit bytes) read; result: the cancel flag

// Messages of the Meter. Range and position are kept whole but read back,
// and painted, as their low 16 bits.
constexpr UINT MTM_SETRANGE = WM_USER + 0;
constexpr UINT MTM_GETRANGE = WM_USER + 1;
constexpr UINT MTM_SETPOS = WM_USER + 2;
constexpr UINT MTM_GETPOS = WM_USER + 3;

// The Meter counts progress units of kProgressUnit bytes, as the engine's
// reports do (unzip/engine_edge.h).

void RegisterMeterClass(HINSTANCE instance);
LRESULT CALLBACK MeterWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#endif
