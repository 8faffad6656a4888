// Texts read from the registry, always terminated within their buffers. The
// registry keeps a text value as the bytes it was given, so a value may come
// without its terminating zero; one that does not fit with it is too long.
#ifndef SRC_SETUP_REGISTRY_TEXT_H
#define SRC_SETUP_REGISTRY_TEXT_H

#include "win32.h"

// RegQueryValueExA of a value into a buffer of size bytes, whatever its type.
// Answers ERROR_SUCCESS with the text terminated within the buffer; any other
// answer (ERROR_MORE_DATA for a value too long) leaves the buffer empty.
LONG QueryRegistryText(HKEY key, const char* valueName, char* buffer, DWORD size);

// The same for the default value of a subkey, read with RegQueryValueA.
LONG QueryDefaultText(HKEY root, const char* subKey, char* buffer, LONG size);

#endif
