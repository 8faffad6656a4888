// The built-in archive password, a build setting of the engine.
#ifndef KOVALT_UNZIP_PASSWORD_H
#define KOVALT_UNZIP_PASSWORD_H

#include "win32.h"

// The NUL-terminated built-in password, or null when the build has none.
LPCSTR BuiltInArchivePassword();

#endif  // KOVALT_UNZIP_PASSWORD_H
