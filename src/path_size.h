// The size of a path buffer: the Windows path limit, 259 characters and the
// terminating NUL. The setup and the engine both include it, and neither
// depends on the other for it.
#ifndef SRC_PATH_SIZE_H
#define SRC_PATH_SIZE_H

#include "win32.h"

constexpr int kPathSize = MAX_PATH;

#endif
