// The run of the setup: one straight sequence of stages from the first check
// to the start of the installed program.
#ifndef SRC_SETUP_SETUP_DRIVER_H
#define SRC_SETUP_SETUP_DRIVER_H

#include "win32.h"

// Runs the setup from its first check to the start of the installed
// program; always answers 0, the process's exit code.
int RunSetup(HINSTANCE instance, const char* commandLine);

// Reads the -argv0 argument of the command-line tail into SetupState.setupFileName.
void ReadSetupFileArgument(const char* commandTail);

#endif
