// Share modes between every handle of every process on the machine, kept as
// open file description locks on bytes far beyond any real data of the file.
// Internal to winhost.
#ifndef WINHOST_INTERNAL_SHARE_MODES_H
#define WINHOST_INTERNAL_SHARE_MODES_H

#include <string>

#include "win32.h"

namespace winhost {

struct ShareRequest {
    bool read = false;        // the handle reads
    bool write = false;       // the handle writes
    bool shareRead = true;    // others may read
    bool shareWrite = true;   // others may write
};

// Takes the share locks for a freshly opened descriptor, opened with the host
// access mode `hostAccess` (O_RDONLY, O_WRONLY or O_RDWR). Answers
// ERROR_SUCCESS, or ERROR_SHARING_VIOLATION when an open handle of any
// process conflicts (the descriptor then holds no share lock). A descriptor
// that the host cannot lock (opened write-only) is let through unchecked.
DWORD AcquireShare(int fd, int hostAccess, const ShareRequest& request);

// True when any handle of any process has the host file open.
bool IsOpenAnywhere(const std::string& hostPath);

}  // namespace winhost

#endif
