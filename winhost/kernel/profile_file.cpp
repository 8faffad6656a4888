// Profile files as lines: parsing, case-blind lookup of sections and keys,
// the edits that WritePrivateProfileStringA makes, and the atomic save.
#include "profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "codepage.h"
#include "paths.h"

namespace winhost {
namespace {

// Cuts blanks and tabs alone, so a carriage return would stay. Parsed names and the names asked
// for both pass through here, so blanks around them do not affect a match.
std::string Trim(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// Derives the fields from line.text, so it must run again after the text changes. A line left as
// Other keeps its old name and value, so check kind before reading them.
void Classify(ProfileLine& line) {
    std::string trimmed = Trim(line.text);
    line.kind = ProfileLine::Kind::Other;
    if (trimmed.empty() || trimmed[0] == ';') return;
    // A header without "]" stays Other and so does not end the section above it. Text after the
    // "]" is ignored: "[Fonts] x" is named "Fonts".
    if (trimmed[0] == '[') {
        size_t close = trimmed.find(']');
        if (close == std::string::npos) return;
        line.kind = ProfileLine::Kind::Section;
        line.name = Trim(trimmed.substr(1, close - 1));
        return;
    }
    // The first "=" splits the line: "a = b=c ; d" gives the name "a" and the value "b=c ; d", as
    // a semicolon starts a comment only at the front of a line.
    size_t equals = trimmed.find('=');
    if (equals == std::string::npos) return;
    line.kind = ProfileLine::Kind::Entry;
    line.name = Trim(trimmed.substr(0, equals));
    line.value = Trim(trimmed.substr(equals + 1));
}

ProfileLine MakeLine(const std::string& text, const std::string& ending) {
    ProfileLine line;
    line.text = text;
    line.ending = ending;
    Classify(line);
    return line;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& known : names) {
        if (AnsiEqualNoCase(known, name)) return true;
    }
    return false;
}

bool IsBareName(const char* fileName) {
    // Steps by whole characters, because the second byte of a double-byte character can equal a
    // backslash.
    for (const char* at = fileName; *at != '\0'; at = CharNextA(at)) {
        if (*at == '\\' || *at == '/' || *at == ':') return false;
    }
    return true;
}

}  // namespace

// Keeps text and ending apart, so that SaveProfile can write untouched lines back byte for byte.
// "a=1\r\nb=2" gives two lines, the last with an empty ending.
ProfileFile ParseProfile(const std::string& content) {
    ProfileFile profile;
    size_t start = 0;
    while (start < content.size()) {
        size_t newline = content.find('\n', start);
        ProfileLine line;
        if (newline == std::string::npos) {
            line.text = content.substr(start);
            start = content.size();
        } else {
            line.text = content.substr(start, newline - start);
            line.ending = "\n";
            start = newline + 1;
        }
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.ending = "\r" + line.ending;
        }
        Classify(line);
        // The first line's ending becomes the one given to lines added later.
        if (profile.lines.empty() && !line.ending.empty()) profile.newline = line.ending;
        profile.lines.push_back(line);
    }
    return profile;
}

// On success the section's body is the lines after header and before end. The first match wins, so
// a later section of the same name is not reached. On failure end is not set.
bool ProfileFile::SectionRange(const char* section, size_t& header, size_t& end) const {
    std::string wanted = Trim(section);
    for (header = 0; header < lines.size(); ++header) {
        if (lines[header].kind == ProfileLine::Kind::Section && AnsiEqualNoCase(lines[header].name, wanted)) break;
    }
    if (header == lines.size()) return false;
    for (end = header + 1; end < lines.size() && lines[end].kind != ProfileLine::Kind::Section; ++end) {
    }
    return true;
}

std::vector<std::string> ProfileFile::SectionNames() const {
    std::vector<std::string> names;
    for (const ProfileLine& line : lines) {
        if (line.kind == ProfileLine::Kind::Section && !Contains(names, line.name)) names.push_back(line.name);
    }
    return names;
}

std::vector<std::string> ProfileFile::KeyNames(const char* section) const {
    std::vector<std::string> names;
    size_t header = 0, end = 0;
    if (!SectionRange(section, header, end)) return names;
    for (size_t at = header + 1; at < end; ++at) {
        if (lines[at].kind == ProfileLine::Kind::Entry && !Contains(names, lines[at].name)) {
            names.push_back(lines[at].name);
        }
    }
    return names;
}

bool ProfileFile::Value(const char* section, const char* key, std::string& value) const {
    size_t header = 0, end = 0;
    if (!SectionRange(section, header, end)) return false;
    std::string wanted = Trim(key);
    for (size_t at = header + 1; at < end; ++at) {
        if (lines[at].kind != ProfileLine::Kind::Entry || !AnsiEqualNoCase(lines[at].name, wanted)) continue;
        value = lines[at].value;
        // Strips one matching pair of quotes. The size test keeps a lone quote from counting as
        // both ends.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
            value = value.substr(1, value.size() - 2);
        }
        return true;
    }
    return false;
}

// Answers whether the lines changed; the caller skips the save when they did not.
bool ProfileFile::SetValue(const char* section, const char* key, const char* value) {
    std::string wanted = Trim(key);
    size_t header = 0, end = 0;
    // The old last line needs an ending first, or the new header would be joined to it in the
    // saved file.
    if (!SectionRange(section, header, end)) {
        // A new section goes at the end, after a blank line.
        if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = newline;
        if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back(MakeLine("", newline));
        lines.push_back(MakeLine("[" + Trim(section) + "]", newline));
        lines.push_back(MakeLine(wanted + "=" + value, newline));
        return true;
    }
    // Moves past each non-blank line below. With the header at 0, "a=1" at 1 and a blank line at
    // 2, it ends as 2, so the new key lands before the blank line.
    size_t insertAt = header + 1;
    for (size_t at = header + 1; at < end; ++at) {
        if (lines[at].kind == ProfileLine::Kind::Entry && AnsiEqualNoCase(lines[at].name, wanted)) {
            std::string text = lines[at].name + "=" + value;
            // Compares the whole text, so setting "a = 1" to 1 still rewrites it as "a=1" and
            // counts as a change.
            if (lines[at].text == text) return false;
            lines[at].text = text;
            Classify(lines[at]);
            return true;
        }
        if (!Trim(lines[at].text).empty()) insertAt = at + 1;
    }
    // A new key follows the section's last non-blank line.
    if (lines[insertAt - 1].ending.empty()) lines[insertAt - 1].ending = newline;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), MakeLine(wanted + "=" + value, newline));
    return true;
}

bool ProfileFile::DeleteKey(const char* section, const char* key) {
    size_t header = 0, end = 0;
    if (!SectionRange(section, header, end)) return false;
    std::string wanted = Trim(key);
    bool changed = false;
    // Runs backwards so that an erase does not shift lines still to be visited. Duplicates of the
    // key in this section go too.
    for (size_t at = end; at > header + 1; --at) {
        const ProfileLine& line = lines[at - 1];
        if (line.kind == ProfileLine::Kind::Entry && AnsiEqualNoCase(line.name, wanted)) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at - 1));
            changed = true;
        }
    }
    return changed;
}

bool ProfileFile::DeleteSection(const char* section) {
    size_t header = 0, end = 0;
    if (!SectionRange(section, header, end)) return false;
    // Comments and blank lines up to the next header go with the section.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header), lines.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
}

DWORD LocateProfile(LPCSTR fileName, std::string& hostPath) {
    if (fileName == nullptr || fileName[0] == '\0') return ERROR_INVALID_PARAMETER;
    std::string windowsPath = fileName;
    if (IsBareName(fileName)) windowsPath = "C:\\WINDOWS\\" + windowsPath;
    ResolvedPath resolved;
    DWORD status = ResolvePath(windowsPath.c_str(), resolved);
    if (status != ERROR_SUCCESS) return status;
    if (resolved.isDirectory) return ERROR_ACCESS_DENIED;
    hostPath = resolved.host;
    return ERROR_SUCCESS;
}

// An empty file answers true with no lines; a file that cannot be opened answers false and leaves
// profile as it was.
bool ReadProfile(const std::string& hostPath, ProfileFile& profile) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) return false;
    std::stringstream content;
    content << in.rdbuf();
    profile = ParseProfile(content.str());
    return true;
}

// Writes a temporary file and renames it over the old one, so a reader sees either the old content
// or the new, not a part of it.
DWORD SaveProfile(const std::string& hostPath, const ProfileFile& profile) {
    mode_t mode = 0644;
    struct stat info {};
    if (stat(hostPath.c_str(), &info) == 0) {
        // A read-only file is refused even where the host would allow it.
        if ((info.st_mode & S_IWUSR) == 0) return ERROR_ACCESS_DENIED;
        mode = info.st_mode & 07777;
    }
    std::string content;
    for (const ProfileLine& line : profile.lines) content += line.text + line.ending;

    size_t slash = hostPath.rfind('/');
    // The same folder keeps the rename within one file system, which rename requires.
    std::string temporary = hostPath.substr(0, slash + 1) + ".profile-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return ERROR_ACCESS_DENIED;
    // mkstemp creates the file with mode 0600, so the old file's mode, or 0644 for a new one, is
    // set here.
    bool written = fchmod(fd, mode) == 0;
    for (size_t done = 0; written && done < content.size();) {
        // A write may store fewer bytes than asked, so the loop goes on from done.
        ssize_t count = write(fd, content.data() + done, content.size() - done);
        if (count <= 0) written = false;
        else done += static_cast<size_t>(count);
    }
    // Flushes the data before the rename, so that a crash does not leave the name on unwritten
    // content.
    written = written && fsync(fd) == 0;
    // close stands first so that it runs even after a failed write.
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), hostPath.c_str()) != 0) {
        unlink(temporary.c_str());
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

}  // namespace winhost
