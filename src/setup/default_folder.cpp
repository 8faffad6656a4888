// The suggested install folder. An association that opens archives with a
// program of the product names the folder of an existing installation; its
// path may be a short 8.3 form, so the suggestion is expanded to the long
// form that the directory reports.
#include "setup/default_folder.h"

#include <array>
#include <cstring>

#include "setup/distribution_files.h"
#include "setup/registry_text.h"
#include "setup/setup_state.h"
#include "util/debug_trace.h"
#include "util/util.h"

namespace {

constexpr char kCurrentVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr char kProgramFilesValue[] = "ProgramFilesDir";
// The limit counts the terminating zero, so a value of up to 199 characters is accepted. That
// leaves ample room in the 260-byte folder buffer for the backslash, the product folder and the
// suffix.
constexpr DWORD kProgramFilesLimit = 200;
constexpr char kAssociationKey[] = "Kovalt\\shell\\open\\command";
constexpr char kProfileSection[] = "extensions";
// The Windows profile names archive types by their extension without the period.
constexpr char kProfileKey[] = "zip";
constexpr char k32BitSuffix[] = "32";

// Copies the root of a path (drive, drive and separator, or UNC server and
// share with their separators) and answers its length.
int RootLength(const char* path) {
    // This test must precede the next one, which would also match "C:\KOVALT" but answer 2 and
    // leave the separator outside the root.
    if (IsDriveLetter(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        IsSeparator(static_cast<unsigned char>(path[2]))) {
        DebugTrace("path appears to start with c:\\");
        return 3;
    }
    if (IsDriveLetter(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        DebugTrace("path appears to start with c:...");
        return 2;
    }
    if (IsSeparator(static_cast<unsigned char>(path[0])) && path[0] == path[1]) {
        DebugTrace("path appears to start with \\...");
        int length = lstrlenA(path);
        const char* serverEnd = FindSeparator(path + 2);
        if (*serverEnd == '\0') return length;
        const char* shareEnd = FindSeparator(serverEnd + 1);
        if (*shareEnd == '\0') return length;
        // The separator after the share belongs to the root: "\\srv\share\dir" answers 12, so the
        // scan starts at "dir".
        return static_cast<int>(shareEnd - path) + 1;
    }
    return 0;
}

// The extra bytes cover what follows the name: 2 for a backslash and the zero, 1 for the zero
// alone. With size 260 and 250 characters in result, an 8-character name just fits when extra is
// 2.
bool Fits(const char* result, const char* name, int extra, int size) {
    return lstrlenA(result) + lstrlenA(name) + extra <= size;
}

}  // namespace

// Builds the Program Files suggestion first, then lets an associated program's folder replace it.
// Every early return keeps the first suggestion. The association buffer is cut up in place, so
// afterwards it no longer holds the whole command.
void SuggestInstallFolder(char* association) {
    DebugTrace("Getting Program Files Directory");
    if (GetProgramFilesDir(SetupState.defaultFolder)) {
        lstrcatA(SetupState.defaultFolder, "\\");
        lstrcatA(SetupState.defaultFolder, kProductFolder);
    }
    DebugTrace("Will suggest %s unless it contains a 16-bit version of Kovalt", SetupState.defaultFolder);
    // The suffix joins the folder name directly: "C:\Program Files\Kovalt" becomes "C:\Program
    // Files\Kovalt32" when the old program is found there.
    if (Probe16BitProgram(SetupState.defaultFolder) == 0) lstrcatA(SetupState.defaultFolder, k32BitSuffix);
    DebugTrace("Will suggest %s", SetupState.defaultFolder);

    DebugTrace("See if we have an existing association");
    GetAssociationCommand(association, kAssociationSize);
    if (association[0] != '\0') {
        // Cutting at the last space drops a trailing argument: "C:\KOVALT\KOVALT32.EXE %1" loses
        // its "%1".
        char* space = FindLastChar(association, ' ');
        if (space != nullptr) *space = '\0';
        char* separator = FindLastSeparator(association);
        if (separator == nullptr) return;
        std::array<char, kProductPrefixLength + 1> name{};
        // Copies only as many characters as the prefix has, so "KOVALT32.EXE" is compared as
        // "KOVALT" and any ending is accepted.
        lstrcpynA(name.data(), separator + 1, kProductPrefixLength + 1);
        if (lstrcmpiA(name.data(), kProductPrefix) != 0) return;

        DebugTrace("Found Kovalt as the associated .zip program");
        *separator = '\0';
        // Only an opening quote needs skipping here; a closing one stood after the program name
        // and went with it at the cut.
        const char* folder = association[0] == '"' ? association + 1 : association;
        if (Probe16BitProgram(folder) == 1) {
            lstrcpynA(SetupState.defaultFolder, folder, kPathSize);
            DebugTrace("Will Suggest %s as the install folder now", SetupState.defaultFolder);
        }
        DebugTrace("Getting longname of install folder");
        // Runs on whichever suggestion stands. A folder that does not exist yet cannot be looked
        // up and keeps its text.
        ToLongName(SetupState.defaultFolder);
        DebugTrace("Longname is %s", SetupState.defaultFolder);
    }
}

int GetProgramFilesDir(char* destination) {
    DebugTrace("In get program files directory");
    HKEY key = nullptr;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, kCurrentVersionKey, &key) != ERROR_SUCCESS) {
        DebugTrace("Failed to get registry key to Windows CurrentVersion");
        return 0;
    }
    std::array<char, kProgramFilesLimit> value{};
    int result = 0;
    // Read into a local buffer first, because a failed query empties the buffer it is given and
    // the destination must stay unchanged.
    if (QueryRegistryText(key, kProgramFilesValue, value.data(), kProgramFilesLimit) == ERROR_SUCCESS) {
        lstrcpynA(destination, value.data(), kPathSize);
        DebugTrace("Program Files Directory is: %s", destination);
        result = 1;
    }
    RegCloseKey(key);
    return result;
}

int Probe16BitProgram(const char* folder) {
    DebugTrace("Checking for a 16 bit Kovalt file in %s", folder);
    // Holds a folder of 259 characters, an added backslash and the program name with its zero.
    std::array<char, kPathSize + sizeof k16BitProgram + 1> path{};
    lstrcpynA(path.data(), folder, kPathSize);
    if (path[0] == '\0') {
        DebugTrace("No 16 bit Kovalt file found");
        return 1;
    }
    AppendBackslash(path.data());
    lstrcatA(path.data(), k16BitProgram);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path.data(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        DebugTrace("16 bit Kovalt file found");
        return 0;
    }
    DebugTrace("No 16 bit Kovalt file found");
    return 1;
}

// A command that does not fit the buffer is no command: cut, it could name
// another program. The profile's answer is always terminated; when it filled
// the buffer it may have been cut, and counts as missing too.
void GetAssociationCommand(char* buffer, int size) {
    // Any successful registry read ends the lookup, even one that yields an empty text; the
    // profile is asked only after a failure.
    if (QueryDefaultText(HKEY_CLASSES_ROOT, kAssociationKey, buffer, size) == ERROR_SUCCESS) return;
    DWORD length = GetProfileStringA(kProfileSection, kProfileKey, "", buffer, static_cast<DWORD>(size));
    // A cut answer reports size - 1 characters: with 300 bytes, 299 is rejected and 298 is kept.
    if (length + 1 >= static_cast<DWORD>(size)) buffer[0] = '\0';
}

// A search reports the long name of the last component only, so the path is looked up one prefix
// at a time. For "C:\PROGRA~1\KOVALT", the loop finds "C:\PROGRA~1" and builds "C:\Program
// Files\"; the code after it adds the last name. The result must not share memory with path, since
// it is cleared first.
int ExpandLongName(const char* path, char* result, int size) {
    DebugTrace("zero out memory for storing longname");
    std::memset(result, 0, static_cast<size_t>(size));
    DebugTrace("zero out memory for short path");
    std::array<char, kPathSize> prefix{};

    int rootLength = RootLength(path);
    // At least one zero from the clearing must remain after the root, because the copy adds none
    // and the later appends rely on it.
    if (rootLength >= size) return 0;
    std::memcpy(result, path, static_cast<size_t>(rootLength));

    WIN32_FIND_DATAA found;
    const char* position = path + rootLength;
    for (;;) {
        DebugTrace("slsh scanning %s", position);
        const char* separator = FindSeparator(position);
        if (*separator == '\0') break;
        int prefixLength = static_cast<int>(separator - path);
        if (prefixLength >= kPathSize) return 0;
        // The prefix comes from the original path, not from the expanded result, so each lookup
        // uses the names as given.
        std::memcpy(prefix.data(), path, static_cast<size_t>(prefixLength));
        prefix[prefixLength] = '\0';
        DebugTrace("expanding %s", prefix.data());
        HANDLE search = FindFirstFileA(prefix.data(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            DebugTrace("%s not found", prefix.data());
            return 0;
        }
        DebugTrace("%s found, expanded to %s", prefix.data(), found.cFileName);
        FindClose(search);
        if (!Fits(result, found.cFileName, 2, size)) {
            DebugTrace("not enough room to expand the name");
            return 0;
        }
        lstrcatA(result, found.cFileName);
        lstrcatA(result, "\\");
        position = separator + 1;
    }

    const char* lastName = position;
    // A last part with wildcards is kept as written; a search would replace it with the name of
    // the first match.
    if (*FindChar(position, '*') == '\0' && *FindChar(position, '?') == '\0') {
        DebugTrace("get the file's longname");
        HANDLE search = FindFirstFileA(path, &found);
        if (search == INVALID_HANDLE_VALUE) {
            DebugTrace("Failed to find the file");
            return 0;
        }
        DebugTrace("File exists");
        FindClose(search);
        // When the search reports "." as the name, nothing is appended to the folder built so far.
        if (lstrcmpiA(found.cFileName, ".") == 0) found.cFileName[0] = '\0';
        lastName = found.cFileName;
    }
    DebugTrace("Now we need to add the last part: %s", lastName);
    if (!Fits(result, lastName, 1, size)) {
        DebugTrace("not enough room to expand the name");
        return 0;
    }
    lstrcatA(result, lastName);
    return lstrlenA(result);
}

// Expands into a separate buffer, so a failure halfway leaves the caller's path intact.
char* ToLongName(char* path) {
    std::array<char, kPathSize> longName{};
    if (ExpandLongName(path, longName.data(), kPathSize) > 0) lstrcpynA(path, longName.data(), kPathSize);
    return path;
}
