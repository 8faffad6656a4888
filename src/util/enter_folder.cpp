// Entering a folder as the current directory. To the run-time library a
// drive alone (D:) names the drive's current folder; a folder that the setup
// enters is always a place of its own, so a drive alone is its root.
#include <array>

#include "util/util.h"

int EnterFolder(const char* folder) {
    bool driveAlone = IsDriveLetter(static_cast<unsigned char>(folder[0])) && folder[1] == ':' && folder[2] == '\0';
    if (!driveAlone) return _chdir(folder);
    const std::array<char, 4> root = {folder[0], ':', '\\', '\0'};
    return _chdir(root.data());
}
