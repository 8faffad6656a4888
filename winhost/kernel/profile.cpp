// The profile calls: GetPrivateProfileStringA, WritePrivateProfileStringA and
// GetProfileStringA. Writers of one folder are serialised by an flock on the
// folder, so that two processes editing one file do not lose each other's
// change; profile_file.cpp holds the file itself.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "profile_file.h"
#include "win32.h"

namespace {

// Holds an exclusive flock on the folder of a profile file while it lives.
class FolderLock {
public:
    explicit FolderLock(const std::string& hostPath) {
        std::string folder = hostPath.substr(0, hostPath.rfind('/'));
        fd_ = open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~FolderLock() {
        if (fd_ >= 0) close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

// Copies a string, cut to size - 1 when longer. Answers the bytes stored, the
// null excluded.
DWORD CopyString(const std::string& text, LPSTR returned, DWORD size) {
    size_t length = std::min<size_t>(text.size(), size - 1);
    std::memcpy(returned, text.data(), length);
    returned[length] = '\0';
    return static_cast<DWORD>(length);
}

// Copies names as a list, each ended by a null and the whole by one more.
// Answers the bytes stored before the final null; a list cut short ends in
// two nulls and answers size - 2.
DWORD CopyList(const std::vector<std::string>& names, LPSTR returned, DWORD size) {
    std::string list;
    for (const std::string& name : names) list += name + '\0';
    if (list.size() + 1 <= size) {
        std::memcpy(returned, list.data(), list.size());
        returned[list.size()] = '\0';
        if (list.empty() && size >= 2) returned[1] = '\0';
        return static_cast<DWORD>(list.size());
    }
    if (size < 2) {
        returned[0] = '\0';
        return 0;
    }
    std::memcpy(returned, list.data(), size - 2);
    returned[size - 2] = '\0';
    returned[size - 1] = '\0';
    return size - 2;
}

}  // namespace

// Answers the bytes stored in returned, the null excluded: the key's value, or
// the default (trailing blanks dropped) with ERROR_FILE_NOT_FOUND when the
// file, the section or the key is missing. A value that does not fit is cut
// and answers size - 1. With a null section the section names come back as a
// list, with a null key the section's keys; a list cut short answers size - 2.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR returned, DWORD size,
                               LPCSTR fileName) {
    if (returned == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    winhost::ProfileFile profile;
    std::string hostPath;
    DWORD status = winhost::LocateProfile(fileName, hostPath);
    bool found = status == ERROR_SUCCESS && winhost::ReadProfile(hostPath, profile);

    if (section == nullptr) return CopyList(profile.SectionNames(), returned, size);
    if (key == nullptr) return CopyList(profile.KeyNames(section), returned, size);

    std::string value;
    if (found && profile.Value(section, key, value)) return CopyString(value, returned, size);

    std::string fallback = defaultValue != nullptr ? defaultValue : "";
    while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
    SetLastError(ERROR_FILE_NOT_FOUND);
    return CopyString(fallback, returned, size);
}

// A null value deletes the key, a null key the whole section. A missing file
// is created for a new value; deleting from a missing file succeeds without
// making one. Fails with ERROR_ACCESS_DENIED on a read-only file and with the
// path's error when its folder is missing.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (section == nullptr) {
        // All three null asks to flush a cache; nothing is cached here.
        if (key == nullptr && value == nullptr) return TRUE;
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string hostPath;
    DWORD status = winhost::LocateProfile(fileName, hostPath);
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return FALSE;
    }
    FolderLock lock(hostPath);
    winhost::ProfileFile profile;
    bool exists = winhost::ReadProfile(hostPath, profile);
    bool changed = false;
    if (key == nullptr) changed = exists && profile.DeleteSection(section);
    else if (value == nullptr) changed = exists && profile.DeleteKey(section, key);
    else changed = profile.SetValue(section, key, value);
    if (!changed) return TRUE;

    status = winhost::SaveProfile(hostPath, profile);
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return FALSE;
    }
    return TRUE;
}

// GetPrivateProfileStringA on WIN.INI in the Windows folder, with its results.
DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR returned, DWORD size) {
    return GetPrivateProfileStringA(section, key, defaultValue, returned, size, "WIN.INI");
}
