// What the file calls share inside winhost: the host descriptor behind an
// HFILE, the attributes Windows would report for a host file, and the
// Windows error for a host errno. Internal to winhost.
#ifndef WINHOST_INTERNAL_FILES_H
#define WINHOST_INTERNAL_FILES_H

#include <sys/stat.h>

#include "paths.h"
#include "win32.h"

namespace winhost {

// Resolves a name that a file call opens, creates, renames or deletes: a
// wildcard is refused with ERROR_INVALID_NAME. Answers ERROR_SUCCESS or the
// Windows error.
DWORD ResolveFileCallPath(const char* windowsPath, ResolvedPath& resolved, PathUse use = PathUse::Look);

// The host descriptor of an open HFILE passed as a HANDLE, or -1 when the
// handle is no open file. `canWrite` tells whether it was opened for writing.
int FileDescriptorOfHandle(HANDLE handle, bool& canWrite);

// The read-only attribute is the host's missing owner write bit; a plain
// file carries the archive attribute, as a file written on Windows does.
DWORD HostFileAttributes(const struct stat& info);
bool IsHostReadOnly(const struct stat& info);

// The Windows error for a failed host call's errno.
DWORD FileErrorFromErrno(int error);

}  // namespace winhost

#endif
