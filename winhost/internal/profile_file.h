// A profile (INI) file held as its lines, so that an edit changes only the
// lines it must and keeps every other line, comment and line ending as it
// stands. Used by the profile calls; internal to winhost.
#ifndef WINHOST_INTERNAL_PROFILE_FILE_H
#define WINHOST_INTERNAL_PROFILE_FILE_H

#include <string>
#include <vector>

#include "win32.h"

namespace winhost {

struct ProfileLine {
    enum class Kind { Other, Section, Entry };
    std::string text;    // the line as it stands, without its ending
    std::string ending;  // "\r\n", "\n", or "" for a last line without one
    Kind kind = Kind::Other;
    std::string name;    // a section's or an entry's name, trimmed
    std::string value;   // an entry's value, trimmed
};

struct ProfileFile {
    std::vector<ProfileLine> lines;
    std::string newline = "\r\n";  // the ending of new lines: the file's first line's

    // Names in the order of the file, each once (the first spelling).
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(const char* section) const;
    // True when the key exists; value receives it with enclosing quotes removed.
    bool Value(const char* section, const char* key, std::string& value) const;

    // Each edit answers true when it changed the file.
    bool SetValue(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);

private:
    // The section's first header line and the end of its lines; false when
    // the section is missing.
    bool SectionRange(const char* section, size_t& header, size_t& end) const;
};

ProfileFile ParseProfile(const std::string& content);

// The host path of a profile file name: a bare name lies in the Windows
// folder, a path is resolved on the machine. Answers ERROR_SUCCESS or the
// lookup's error.
DWORD LocateProfile(LPCSTR fileName, std::string& hostPath);

// Reads the file; false when it does not exist or cannot be read.
bool ReadProfile(const std::string& hostPath, ProfileFile& profile);

// Writes the file anew beside the old one and renames it over it, so that a
// reader sees the old file or the new one, never a torn one. Answers
// ERROR_SUCCESS or the Windows error of the failure.
DWORD SaveProfile(const std::string& hostPath, const ProfileFile& profile);

}  // namespace winhost

#endif
