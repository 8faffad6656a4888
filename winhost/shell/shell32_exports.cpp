// The export table of Shell32.dll: the folder browser's three calls by name.
#include "shell32_exports.h"

namespace winhost {

const char kShell32Name[] = "Shell32.dll";

namespace {

// Through the generic function type, which any function pointer may pass.
template <typename Function>
FARPROC Address(Function function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

const ModuleExport kExports[] = {
    {"SHBrowseForFolderA", Address(&SHBrowseForFolderA)},
    {"SHBrowseForFolder", Address(&SHBrowseForFolderA)},
    {"SHGetMalloc", Address(&SHGetMalloc)},
    {"SHGetPathFromIDListA", Address(&SHGetPathFromIDListA)},
    {"SHGetPathFromIDList", Address(&SHGetPathFromIDListA)},
};

}  // namespace

const ModuleExport* Shell32Exports(size_t& count) {
    count = sizeof kExports / sizeof kExports[0];
    return kExports;
}

}  // namespace winhost
