// Folder creation together with the missing parents. The root of the path
// (a drive, or a UNC server and share) is never created.
#include "util.h"

namespace {

// Creates path, making its parents first where it must. Answers 0 when the
// last folder was created, else -1.
int MakeDirectoryFrom(char* path, const char* rootEnd) {
    if (_mkdir(path) == 0) return 0;
    char* separator = FindLastSeparator(path);
    if (separator == nullptr || separator < rootEnd) return -1;
    *separator = '\0';
    int inner = MakeDirectoryFrom(path, rootEnd);
    *separator = '\\';
    if (inner == -1) return -1;
    return _mkdir(path);
}

}  // namespace

int MakeDirectoryPath(char* path) {
    const char* rootEnd = path;
    if (path[0] == '\\' && path[1] == '\\') {
        char* shareSeparator = FindChar(path + 2, '\\');
        if (*shareSeparator == '\0') return _mkdir(path);
        rootEnd = FindSeparator(shareSeparator + 1);
    } else if (IsDriveLetter(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        rootEnd = path + 2;
    }
    if (*rootEnd == '\0') return _mkdir(path);
    return MakeDirectoryFrom(path, rootEnd);
}
