// A second process for the control-byte tests: a message box whose caption
// and text carry terminal commands, as a member name from an archive may.
#include "win32.h"

int main() {
    MessageBoxA(nullptr, "Cannot create \x1b]0;owned\x07member\r\x1b[2Jname", "Kovalt \x1b]0;owned\x07Setup", MB_OK);
    return 0;
}
