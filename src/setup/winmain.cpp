// The program's entry: the whole run is RunSetup; the exit code is always 0.
#include "setup/setup_driver.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) { return RunSetup(instance, commandLine); }
