// GetFileInformationByHandle: what an open file is, read from its host
// descriptor. The volume serial number and the file index together name one
// file of the machine, whatever path opened it: the host's device and inode.
#include <sys/stat.h>

#include <cerrno>

#include "file_time.h"
#include "files.h"
#include "win32.h"

BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
    bool canWrite = false;
    int fd = winhost::FileDescriptorOfHandle(file, canWrite);
    if (fd < 0 || information == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        SetLastError(winhost::FileErrorFromErrno(errno));
        return FALSE;
    }
    BY_HANDLE_FILE_INFORMATION result{};
    result.dwFileAttributes = winhost::HostFileAttributes(info);
    result.ftCreationTime = winhost::FileTimeFromHost(info.st_ctim);
    result.ftLastAccessTime = winhost::FileTimeFromHost(info.st_atim);
    result.ftLastWriteTime = winhost::FileTimeFromHost(info.st_mtim);
    uint64_t device = static_cast<uint64_t>(info.st_dev);
    result.dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
    uint64_t size = static_cast<uint64_t>(info.st_size);
    result.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    result.nFileSizeLow = static_cast<DWORD>(size);
    result.nNumberOfLinks = static_cast<DWORD>(info.st_nlink);
    uint64_t index = static_cast<uint64_t>(info.st_ino);
    result.nFileIndexHigh = static_cast<DWORD>(index >> 32);
    result.nFileIndexLow = static_cast<DWORD>(index);
    *information = result;
    return TRUE;
}
