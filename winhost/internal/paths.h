// Windows paths on the machine: each process's current drive and folders (or
// current folder on a UNC share), the drive map, case-blind component lookup
// with 8.3 aliases, and the way back from a host path to a Windows one.
// Internal to winhost.
#ifndef WINHOST_INTERNAL_PATHS_H
#define WINHOST_INTERNAL_PATHS_H

#include <string>
#include <vector>

#include "win32.h"

namespace winhost {

// A Windows path resolved to the host. `host` is the host path of the whole
// name; `exists` tells whether its last component was found. When the last
// component was not found, `host` ends in the name as given (converted to
// UTF-8), ready to be created.
struct ResolvedPath {
    std::string host;
    bool exists = false;
    bool isDirectory = false;
    // The last component is a host symbolic link (a drive's or a share's
    // root never counts as one); `isDirectory` tells what it points to.
    bool isLink = false;
};

// What the caller does with a path whose last component is not found. A
// caller that creates it with O_CREAT | O_EXCL (and takes the ordinary way
// when the host says it exists after all) lets the walk trust the folder's
// remembered listing when the folder has not changed since it was taken, and
// skip asking the host for a name the listing does not hold.
enum class PathUse { Look, CreateExclusive };

// Resolves an ANSI Windows path (drive-absolute, drive-relative, rooted,
// relative or UNC; '\' and '/' alike) against the process's current folders.
// Answers ERROR_SUCCESS, or ERROR_PATH_NOT_FOUND when a folder on the way is
// missing, ERROR_INVALID_DRIVE for an unmapped drive, ERROR_INVALID_NAME for
// a name Windows would refuse, ERROR_FILE_NOT_FOUND is never answered here
// (the caller looks at `exists`).
DWORD ResolvePath(const char* windowsPath, ResolvedPath& out, PathUse use = PathUse::Look);

// The full Windows form of a path (drive letter, backslashes, "." and ".."
// folded), as GetFullPathName would give it. False for an unmapped drive or a
// name that is too long.
bool FullWindowsPath(const char* windowsPath, std::string& full);

// The Windows name of a host path through the drive map; the longest mapped
// prefix wins. False when no drive maps it.
bool HostToWindowsPath(const std::string& hostPath, std::string& windowsPath);

// The names in a host folder, "." and ".." left out, in byte order.
std::vector<std::string> ListFolder(const std::string& hostFolder);

// The short 8.3 alias that a host directory entry answers to, or "" when its
// name is a valid 8.3 name already. `folder` is the host folder that holds it.
// The folder's aliases are worked out once per remembered listing.
std::string ShortAlias(const std::string& folder, const std::string& longName);

// How many host folder listings this process has read.
unsigned long FolderListingsRead();

// Tells the path walk that winhost has just created the host entry at
// hostPath, so that its folder's remembered listing stays current without
// being read again.
void NoteEntryCreated(const std::string& hostPath);

// The process's current folder in full Windows form: its drive's folder
// ("C:\\" for a root), or a folder on a UNC share ("\\\\server\\share\\" for
// the share's root). SetCurrentFolder answers ERROR_SUCCESS or the error of
// the failed lookup; a drive's folder makes its drive the current drive, a
// share's folder makes rooted and relative names resolve on the share.
std::string CurrentFolder();
DWORD SetCurrentFolder(const char* windowsPath);

}  // namespace winhost

#endif
