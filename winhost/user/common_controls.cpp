// InitCommonControls: the controls this system uses are registered with the
// window manager's first use, so there is nothing more to do.
#include "win32.h"

void InitCommonControls() {}
