// Whole-file operations by name: DeleteFileA, MoveFileA, GetFileAttributesA
// and the C run-time's _mkdir.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "codepage.h"
#include "files.h"
#include "paths.h"
#include "share_modes.h"
#include "win32.h"

namespace {

// The last component of the full Windows form of a path, as typed.
std::string LastComponent(const char* windowsPath) {
    std::string full;
    if (!winhost::FullWindowsPath(windowsPath, full)) return "";
    size_t separator = full.rfind('\\');
    return separator == std::string::npos ? full : full.substr(separator + 1);
}

std::string HostFolderOf(const std::string& hostPath) {
    size_t separator = hostPath.rfind('/');
    return separator == std::string::npos ? "." : hostPath.substr(0, separator);
}

bool SameHostFile(const std::string& left, const std::string& right) {
    struct stat leftInfo {}, rightInfo {};
    return lstat(left.c_str(), &leftInfo) == 0 && lstat(right.c_str(), &rightInfo) == 0 &&
           leftInfo.st_dev == rightInfo.st_dev && leftInfo.st_ino == rightInfo.st_ino;
}

// Renames without replacing an existing target. Answers 0 or an errno.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: test, then rename.
    struct stat info {};
    if (lstat(to.c_str(), &info) == 0) return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

// A folder, a read-only file and a file that any handle holds open are
// refused, as on Windows.
BOOL DeleteFileA(LPCSTR fileName) {
    winhost::ResolvedPath resolved;
    DWORD status = winhost::ResolveFileCallPath(fileName, resolved);
    if (status == ERROR_SUCCESS && !resolved.exists) status = ERROR_FILE_NOT_FOUND;
    struct stat info {};
    if (status == ERROR_SUCCESS && (resolved.isDirectory || (stat(resolved.host.c_str(), &info) == 0 &&
                                                             winhost::IsHostReadOnly(info)))) {
        status = ERROR_ACCESS_DENIED;
    }
    if (status == ERROR_SUCCESS && winhost::IsOpenAnywhere(resolved.host)) status = ERROR_SHARING_VIOLATION;
    if (status == ERROR_SUCCESS && unlink(resolved.host.c_str()) != 0) status = winhost::FileErrorFromErrno(errno);
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return FALSE;
    }
    return TRUE;
}

// Renames a file or a folder; an existing target is never replaced
// (ERROR_ALREADY_EXISTS), but a name may change only its letter case. A file
// that any handle holds open cannot be renamed. A move to another host file
// system fails with ERROR_NOT_SAME_DEVICE.
BOOL MoveFileA(LPCSTR existingFileName, LPCSTR newFileName) {
    winhost::ResolvedPath source, target;
    DWORD status = winhost::ResolveFileCallPath(existingFileName, source);
    if (status == ERROR_SUCCESS && !source.exists) status = ERROR_FILE_NOT_FOUND;
    if (status == ERROR_SUCCESS) status = winhost::ResolveFileCallPath(newFileName, target);
    std::string targetHost = target.host;
    if (status == ERROR_SUCCESS && target.exists) {
        bool caseChange = SameHostFile(source.host, target.host) &&
                          HostFolderOf(source.host) == HostFolderOf(target.host);
        if (!caseChange) status = ERROR_ALREADY_EXISTS;
        targetHost = HostFolderOf(target.host) + "/" + winhost::AnsiToUtf8(LastComponent(newFileName));
    }
    if (status == ERROR_SUCCESS && !source.isDirectory && winhost::IsOpenAnywhere(source.host)) {
        status = ERROR_SHARING_VIOLATION;
    }
    if (status == ERROR_SUCCESS && targetHost != source.host) {
        int error = RenameNoReplace(source.host, targetHost);
        if (error != 0) status = error == EEXIST ? ERROR_ALREADY_EXISTS : winhost::FileErrorFromErrno(error);
    }
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return FALSE;
    }
    return TRUE;
}

// Answers the attributes, or INVALID_FILE_ATTRIBUTES with the last error set.
// A host symbolic link is a reparse point: it answers
// FILE_ATTRIBUTE_REPARSE_POINT beside the attributes of what it points to, or
// beside FILE_ATTRIBUTE_ARCHIVE alone when it points nowhere, so that a
// program can refuse to write through it.
DWORD GetFileAttributesA(LPCSTR fileName) {
    winhost::ResolvedPath resolved;
    DWORD status = winhost::ResolveFileCallPath(fileName, resolved);
    if (status == ERROR_SUCCESS && !resolved.exists) status = ERROR_FILE_NOT_FOUND;
    struct stat info {};
    bool reachable = status == ERROR_SUCCESS && stat(resolved.host.c_str(), &info) == 0;
    if (status == ERROR_SUCCESS && !reachable && !resolved.isLink) status = ERROR_FILE_NOT_FOUND;
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (!resolved.isLink) return winhost::HostFileAttributes(info);
    DWORD target = reachable ? winhost::HostFileAttributes(info) : FILE_ATTRIBUTE_ARCHIVE;
    return target | FILE_ATTRIBUTE_REPARSE_POINT;
}

// Answers 0 when the folder was created, -1 when it exists already, its
// parent is missing or the name is refused (errno and the last error set).
int _mkdir(const char* dirName) {
    winhost::ResolvedPath resolved;
    DWORD status = winhost::ResolveFileCallPath(dirName, resolved);
    if (status == ERROR_SUCCESS && resolved.exists) status = ERROR_ALREADY_EXISTS;
    if (status == ERROR_SUCCESS && mkdir(resolved.host.c_str(), 0777) != 0) {
        status = winhost::FileErrorFromErrno(errno);
    }
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        errno = status == ERROR_ALREADY_EXISTS ? EEXIST : status == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
        return -1;
    }
    return 0;
}
