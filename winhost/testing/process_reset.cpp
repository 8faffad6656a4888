// The test-only entry points that need no module's internals.
#include "winhost_testing.h"

#include "machine.h"
#include "paths.h"

namespace winhost::testing {

void ResetProcess() { winhost::ResetProcessState(); }

std::string EnsureMachine() { return winhost::Machine().root; }

std::string HostPath(const char* windowsPath) {
    winhost::ResolvedPath resolved;
    if (winhost::ResolvePath(windowsPath, resolved) != ERROR_SUCCESS) return "";
    return resolved.host;
}

unsigned long FolderListingsRead() { return winhost::FolderListingsRead(); }

}  // namespace winhost::testing
