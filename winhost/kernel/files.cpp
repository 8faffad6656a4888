// The 16-bit-compatible file calls (_lopen, _lcreat, _lread, _lwrite,
// _llseek, _lclose) and CreateFileA's CREATE_NEW, over a small table of host
// descriptors, with a read-ahead buffer for handles whose bytes nobody can
// change. Share modes live in share_modes.cpp; paths are resolved by
// paths.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "files.h"
#include "machine.h"
#include "paths.h"
#include "share_modes.h"
#include "win32.h"

namespace winhost {
namespace {

// HFILE values are multiples of four from kFirstHandle, as Windows handles
// are, so that an HFILE cast to a HANDLE names the same file.
constexpr int kFirstHandle = 0x100;
constexpr int kHandleStep = 4;
constexpr size_t kMaxOpenFiles = 256;
constexpr int kAccessMask = 0x3;
constexpr int kShareMask = 0x70;
constexpr int kAttributeReadOnly = 1;

// Programs read archives in small pieces (a signature, a header, a name)
// between larger blocks. A handle that cannot write, and whose share mode
// denies writing to every other handle, sees bytes that nobody changes while
// it is open, so it reads ahead and serves small reads from memory.
constexpr size_t kReadAheadBytes = 64 * 1024;

// The bytes read ahead: the host descriptor's position is always
// base + length, and the handle's own position is base + at.
struct ReadAhead {
    std::unique_ptr<char[]> bytes;  // allocated on the first read
    off_t base = 0;
    size_t length = 0;
    size_t at = 0;
};

struct OpenFile {
    int fd = -1;
    bool canRead = false;
    bool canWrite = false;
    bool readsAhead = false;
    ReadAhead ahead;
};

// Threads may use distinct handles at the same time (one handle is used by
// one thread at a time): the table's lock covers taking a slot, finding one
// and giving it back, and a slot's other fields belong to its user.
std::array<OpenFile, kMaxOpenFiles> openFiles;
std::mutex openFilesLock;

void CloseAllFiles() {
    std::lock_guard<std::mutex> hold(openFilesLock);
    for (OpenFile& file : openFiles) {
        if (file.fd >= 0) close(file.fd);
        file = OpenFile();
    }
}

OpenFile* FindFile(HFILE handle) {
    if (handle < kFirstHandle || (handle - kFirstHandle) % kHandleStep != 0) return nullptr;
    size_t index = static_cast<size_t>((handle - kFirstHandle) / kHandleStep);
    std::lock_guard<std::mutex> hold(openFilesLock);
    if (index >= openFiles.size() || openFiles[index].fd < 0) return nullptr;
    return &openFiles[index];
}

// Answers the new HFILE, or HFILE_ERROR (the descriptor closed) when the
// table is full.
HFILE AddFile(int fd, const ShareRequest& request) {
    std::unique_lock<std::mutex> hold(openFilesLock);
    for (size_t index = 0; index < openFiles.size(); ++index) {
        if (openFiles[index].fd >= 0) continue;
        OpenFile& file = openFiles[index];
        file = OpenFile();
        file.fd = fd;
        file.canRead = request.read;
        file.canWrite = request.write;
        file.readsAhead = request.read && !request.write && !request.shareWrite;
        return kFirstHandle + static_cast<int>(index) * kHandleStep;
    }
    hold.unlock();
    close(fd);
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return HFILE_ERROR;
}

ShareRequest ShareFromFlags(int flags) {
    ShareRequest request;
    int access = flags & kAccessMask;
    request.read = access == OF_READ || access == OF_READWRITE;
    request.write = access == OF_WRITE || access == OF_READWRITE;
    // Compatibility mode shares with everyone, as on Windows NT.
    switch (flags & kShareMask) {
    case OF_SHARE_EXCLUSIVE:
        request.shareRead = request.shareWrite = false;
        break;
    case OF_SHARE_DENY_WRITE:
        request.shareWrite = false;
        break;
    case OF_SHARE_DENY_READ:
        request.shareRead = false;
        break;
    default:
        break;
    }
    return request;
}

// Answers ERROR_SUCCESS with the resolved path of an existing plain file or
// of a name to create, else the Windows error.
DWORD ResolveFileName(LPCSTR pathName, ResolvedPath& resolved, PathUse use = PathUse::Look) {
    DWORD status = ResolveFileCallPath(pathName, resolved, use);
    if (status != ERROR_SUCCESS) return status;
    if (resolved.exists && resolved.isDirectory) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// Takes the share locks of a host file just opened with hostFlags and enters
// it in the table; `truncate` cuts it to length 0 once it is admitted.
// Answers the HFILE or HFILE_ERROR with the last error set (the descriptor
// closed).
HFILE AdmitShared(int fd, int hostFlags, const ShareRequest& request, bool truncate) {
    DWORD status = AcquireShare(fd, hostFlags & O_ACCMODE, request);
    if (status != ERROR_SUCCESS) {
        close(fd);
        SetLastError(status);
        return HFILE_ERROR;
    }
    // A file that is empty already is not cut: cutting it would make the
    // host file system flush it to disk when it is closed.
    struct stat info {};
    if (truncate && fstat(fd, &info) == 0 && info.st_size == 0) truncate = false;
    if (truncate && ftruncate(fd, 0) != 0) {
        DWORD error = FileErrorFromErrno(errno);
        close(fd);
        SetLastError(error);
        return HFILE_ERROR;
    }
    return AddFile(fd, request);
}

// Opens the host file and admits it as AdmitShared does.
HFILE OpenShared(const std::string& host, int hostFlags, mode_t mode, const ShareRequest& request, bool truncate) {
    int fd = open(host.c_str(), hostFlags | O_CLOEXEC, mode);
    if (fd < 0) {
        SetLastError(FileErrorFromErrno(errno));
        return HFILE_ERROR;
    }
    return AdmitShared(fd, hostFlags, request, truncate);
}

// read() until `bytes` are in or the file ends. Answers the count read, or -1
// with errno set.
ssize_t ReadHost(int fd, char* into, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        ssize_t got = read(fd, into + done, bytes - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// A read through the read-ahead buffer: what is buffered first, then a
// read that is at least as large as the buffer goes straight into the
// caller's memory and a smaller one refills the buffer. Answers the count
// read, or -1 with errno set.
ssize_t ReadBuffered(OpenFile& file, char* into, size_t bytes) {
    ReadAhead& ahead = file.ahead;
    size_t done = std::min(bytes, ahead.length - ahead.at);
    if (done > 0) std::memcpy(into, ahead.bytes.get() + ahead.at, done);
    ahead.at += done;
    if (done < bytes && ahead.bytes == nullptr && bytes - done < kReadAheadBytes) {
        ahead.bytes.reset(new (std::nothrow) char[kReadAheadBytes]);
    }
    while (done < bytes) {
        size_t rest = bytes - done;
        if (rest >= kReadAheadBytes || ahead.bytes == nullptr) {
            ssize_t got = ReadHost(file.fd, into + done, rest);
            if (got < 0) return -1;
            ahead.base += static_cast<off_t>(ahead.length) + got;
            ahead.length = ahead.at = 0;
            done += static_cast<size_t>(got);
            break;
        }
        ssize_t got = ReadHost(file.fd, ahead.bytes.get(), kReadAheadBytes);
        if (got < 0) return -1;
        ahead.base += static_cast<off_t>(ahead.length);
        ahead.length = static_cast<size_t>(got);
        ahead.at = std::min(rest, ahead.length);
        if (ahead.at > 0) std::memcpy(into + done, ahead.bytes.get(), ahead.at);
        done += ahead.at;
        if (got == 0) break;
    }
    return static_cast<ssize_t>(done);
}

// Puts the host descriptor at the handle's own position and empties the
// read-ahead buffer, for host calls that use the descriptor's position.
bool SyncReadAhead(OpenFile& file) {
    ReadAhead& ahead = file.ahead;
    if (!file.readsAhead || ahead.at == ahead.length) return true;
    off_t position = ahead.base + static_cast<off_t>(ahead.at);
    if (lseek(file.fd, position, SEEK_SET) < 0) return false;
    ahead.base = position;
    ahead.length = ahead.at = 0;
    return true;
}

}  // namespace

DWORD ResolveFileCallPath(const char* windowsPath, ResolvedPath& resolved, PathUse use) {
    if (windowsPath == nullptr) return ERROR_INVALID_PARAMETER;
    if (std::strpbrk(windowsPath, "*?") != nullptr) return ERROR_INVALID_NAME;
    // A drive that is not mapped is a path not found to the file calls.
    DWORD status = ResolvePath(windowsPath, resolved, use);
    return status == ERROR_INVALID_DRIVE ? ERROR_PATH_NOT_FOUND : status;
}

int FileDescriptorOfHandle(HANDLE handle, bool& canWrite) {
    LONG_PTR value = reinterpret_cast<LONG_PTR>(handle);
    if (value < kFirstHandle || value > static_cast<LONG_PTR>(kFirstHandle + kMaxOpenFiles * kHandleStep)) return -1;
    OpenFile* file = FindFile(static_cast<HFILE>(value));
    if (file == nullptr || !SyncReadAhead(*file)) return -1;
    canWrite = file->canWrite;
    return file->fd;
}

DWORD HostFileAttributes(const struct stat& info) {
    DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (IsHostReadOnly(info)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

bool IsHostReadOnly(const struct stat& info) { return (info.st_mode & S_IWUSR) == 0; }

DWORD FileErrorFromErrno(int error) {
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
    case EFBIG:  // beyond the host's file-size limit: to the program, the disk is full
        return ERROR_DISK_FULL;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

}  // namespace winhost

using winhost::OpenFile;

// Opens an existing file with the access and share mode of readWrite.
// Answers the HFILE, or HFILE_ERROR with the last error set: a missing file or
// folder, a folder (ERROR_ACCESS_DENIED), a read-only file opened for writing
// (ERROR_ACCESS_DENIED), a conflicting open handle (ERROR_SHARING_VIOLATION).
HFILE _lopen(LPCSTR pathName, int readWrite) {
    winhost::ResolvedPath resolved;
    DWORD status = winhost::ResolveFileName(pathName, resolved);
    if (status == ERROR_SUCCESS && !resolved.exists) status = ERROR_FILE_NOT_FOUND;
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return HFILE_ERROR;
    }
    winhost::ShareRequest request = winhost::ShareFromFlags(readWrite);
    struct stat info {};
    if (request.write && stat(resolved.host.c_str(), &info) == 0 && winhost::IsHostReadOnly(info)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return HFILE_ERROR;
    }
    int hostFlags = request.write ? O_RDWR : O_RDONLY;
    if (request.write && !request.read && access(resolved.host.c_str(), R_OK) != 0) hostFlags = O_WRONLY;
    return winhost::OpenShared(resolved.host, hostFlags, 0, request, false);
}

// Creates a file, or cuts an existing one to length 0, open for reading and
// writing and shared with everyone. Attribute 1 makes it read-only; the
// hidden and system attributes have no host form and are not kept. Answers
// the HFILE, or HFILE_ERROR with the last error set (an existing read-only
// file gives ERROR_ACCESS_DENIED).
HFILE _lcreat(LPCSTR pathName, int attribute) {
    winhost::ResolvedPath resolved;
    DWORD status = winhost::ResolveFileName(pathName, resolved, winhost::PathUse::CreateExclusive);
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return HFILE_ERROR;
    }
    bool readOnly = (attribute & winhost::kAttributeReadOnly) != 0;
    mode_t mode = readOnly ? 0444 : 0666;
    winhost::ShareRequest request;
    request.read = request.write = true;
    // A new file is made with O_EXCL, so that it is known to be new, empty
    // and made with the mode asked for; one that appeared since the lookup
    // is created over the ordinary way.
    if (!resolved.exists) {
        int fd = open(resolved.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) {
            SetLastError(winhost::FileErrorFromErrno(errno));
            return HFILE_ERROR;
        }
        if (fd >= 0) {
            HFILE file = winhost::AdmitShared(fd, O_RDWR, request, false);
            winhost::NoteEntryCreated(resolved.host);
            return file;
        }
        resolved.exists = true;
    }
    struct stat info {};
    if (resolved.exists && stat(resolved.host.c_str(), &info) == 0 && winhost::IsHostReadOnly(info)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return HFILE_ERROR;
    }
    HFILE file = winhost::OpenShared(resolved.host, O_RDWR | O_CREAT, mode, request, true);
    if (file == HFILE_ERROR) return file;
    bool canWrite = false;
    int fd = winhost::FileDescriptorOfHandle(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(file)), canWrite);
    if (readOnly && fstat(fd, &info) == 0) fchmod(fd, info.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
    return file;
}

// Creates a file that is not there yet (CREATE_NEW), open with the access
// and share mode asked for; FILE_ATTRIBUTE_READONLY makes it read-only, other
// attributes and flags have no host form. Anything at the name, a link
// included, in any case or as a short alias, fails with ERROR_FILE_EXISTS and
// is left as it was: O_EXCL never follows a link. Answers the handle, which
// is an HFILE, or INVALID_HANDLE_VALUE with the last error set.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
    if (creationDisposition != CREATE_NEW) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    winhost::ResolvedPath resolved;
    DWORD status = winhost::ResolveFileCallPath(fileName, resolved, winhost::PathUse::CreateExclusive);
    if (status == ERROR_SUCCESS && resolved.exists) status = ERROR_FILE_EXISTS;
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return INVALID_HANDLE_VALUE;
    }
    winhost::ShareRequest request;
    request.read = (desiredAccess & GENERIC_READ) != 0;
    request.write = (desiredAccess & GENERIC_WRITE) != 0;
    request.shareRead = (shareMode & FILE_SHARE_READ) != 0;
    request.shareWrite = (shareMode & FILE_SHARE_WRITE) != 0;
    int hostFlags = request.write ? (request.read ? O_RDWR : O_WRONLY) : O_RDONLY;
    mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    int fd = open(resolved.host.c_str(), hostFlags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : winhost::FileErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    HFILE file = winhost::AdmitShared(fd, hostFlags, request, false);
    winhost::NoteEntryCreated(resolved.host);
    if (file == HFILE_ERROR) return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(file));
}

// Answers the number of bytes read (0 at the end of the file), or
// (UINT)HFILE_ERROR.
UINT _lread(HFILE file, LPVOID buffer, UINT bytes) {
    OpenFile* open = winhost::FindFile(file);
    if (open == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<UINT>(HFILE_ERROR);
    }
    if (!open->canRead) {
        SetLastError(ERROR_ACCESS_DENIED);
        return static_cast<UINT>(HFILE_ERROR);
    }
    char* into = static_cast<char*>(buffer);
    ssize_t done = open->readsAhead ? winhost::ReadBuffered(*open, into, bytes) : winhost::ReadHost(open->fd, into, bytes);
    if (done < 0) {
        SetLastError(winhost::FileErrorFromErrno(errno));
        return static_cast<UINT>(HFILE_ERROR);
    }
    return static_cast<UINT>(done);
}

// Answers the number of bytes written, or (UINT)HFILE_ERROR.
UINT _lwrite(HFILE file, LPCSTR buffer, UINT bytes) {
    OpenFile* open = winhost::FindFile(file);
    if (open == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<UINT>(HFILE_ERROR);
    }
    if (!open->canWrite) {
        SetLastError(ERROR_ACCESS_DENIED);
        return static_cast<UINT>(HFILE_ERROR);
    }
    size_t done = 0;
    while (done < bytes) {
        ssize_t put = write(open->fd, buffer + done, bytes - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            SetLastError(put < 0 ? winhost::FileErrorFromErrno(errno) : ERROR_DISK_FULL);
            return done > 0 ? static_cast<UINT>(done) : static_cast<UINT>(HFILE_ERROR);
        }
        done += static_cast<size_t>(put);
    }
    return static_cast<UINT>(done);
}

// Answers the new position, or HFILE_ERROR: a position before the start of
// the file is refused with ERROR_NEGATIVE_SEEK and the position kept.
LONG _llseek(HFILE file, LONG offset, int origin) {
    OpenFile* open = winhost::FindFile(file);
    if (open == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return HFILE_ERROR;
    }
    winhost::ReadAhead& ahead = open->ahead;
    off_t base = 0;
    if (origin == FILE_CURRENT) {
        base = open->readsAhead ? ahead.base + static_cast<off_t>(ahead.at) : lseek(open->fd, 0, SEEK_CUR);
    } else if (origin == FILE_END) {
        struct stat info {};
        base = fstat(open->fd, &info) == 0 ? info.st_size : -1;
    } else if (origin != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    if (base < 0) {
        SetLastError(winhost::FileErrorFromErrno(errno));
        return HFILE_ERROR;
    }
    off_t target = base + offset;
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return HFILE_ERROR;
    }
    // A move that stays inside the buffered bytes keeps them.
    if (open->readsAhead && target >= ahead.base && target <= ahead.base + static_cast<off_t>(ahead.length)) {
        ahead.at = static_cast<size_t>(target - ahead.base);
        return static_cast<LONG>(static_cast<DWORD>(target));
    }
    if (lseek(open->fd, target, SEEK_SET) < 0) {
        SetLastError(winhost::FileErrorFromErrno(errno));
        return HFILE_ERROR;
    }
    ahead.base = target;
    ahead.length = ahead.at = 0;
    return static_cast<LONG>(static_cast<DWORD>(target));
}

// Answers 0, or HFILE_ERROR for a handle that is not open.
HFILE _lclose(HFILE file) {
    OpenFile* open = winhost::FindFile(file);
    if (open == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return HFILE_ERROR;
    }
    int fd = open->fd;
    {
        std::lock_guard<std::mutex> hold(winhost::openFilesLock);
        *open = OpenFile();
    }
    close(fd);
    return 0;
}

namespace {
struct RegisterFilesReset {
    RegisterFilesReset() { winhost::RegisterResetHook(winhost::CloseAllFiles); }
} registerFilesReset;
}  // namespace
