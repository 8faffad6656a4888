// Zips a host folder tree into an archive, one file at a time, for the
// extraction benchmark and for people who need a test archive quickly.
//
// Usage: kvzip [--method stored|deflate] [--level N] [--password-file FILE]
//              [--descriptor none|sig|nosig] ARCHIVE FOLDER
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "zipwriter/zip_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitFailed = 2;
constexpr uintmax_t kMaxMemberSize = 0xFFFFFFFFu;

constexpr const char* kUsage =
    "usage: kvzip [--method stored|deflate] [--level N] [--password-file FILE]\n"
    "             [--descriptor none|sig|nosig] ARCHIVE FOLDER\n"
    "\n"
    "Zips the regular files under FOLDER (symbolic links are skipped) into ARCHIVE,\n"
    "sorted by their paths relative to FOLDER, with '/' between folder names.\n"
    "  --method         stored or deflate (default deflate)\n"
    "  --level N        zlib level 0..9 for deflate (default 6)\n"
    "  --password-file  encrypt every member with the traditional encryption;\n"
    "                   the password is the file's first line\n"
    "  --descriptor     data descriptor after each member: none (default),\n"
    "                   sig (with its signature) or nosig (without)\n"
    "Exit status: 0 success, 1 usage, 2 failure (no archive is left behind).\n";

struct Options {
    int method = 8;
    int level = 6;
    std::string passwordFile;
    zipwriter::Descriptor descriptor = zipwriter::Descriptor::None;
    fs::path archive;
    fs::path folder;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int at = 1; at < argc; ++at) {
        std::string name = argv[at];
        if (name == "--help" || name == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (name.rfind("--", 0) != 0) {
            positional.push_back(name);
            continue;
        }
        if (at + 1 >= argc) throw UsageError("option " + name + " needs a value");
        std::string value = argv[++at];
        if (name == "--method") {
            if (value == "stored") options.method = 0;
            else if (value == "deflate") options.method = 8;
            else throw UsageError("unknown method " + value);
        } else if (name == "--level") {
            if (value.size() != 1 || value[0] < '0' || value[0] > '9') throw UsageError("level must be 0..9");
            options.level = value[0] - '0';
        } else if (name == "--password-file") {
            options.passwordFile = value;
        } else if (name == "--descriptor") {
            if (value == "none") options.descriptor = zipwriter::Descriptor::None;
            else if (value == "sig") options.descriptor = zipwriter::Descriptor::WithSignature;
            else if (value == "nosig") options.descriptor = zipwriter::Descriptor::WithoutSignature;
            else throw UsageError("unknown descriptor " + value);
        } else {
            throw UsageError("unknown option " + name);
        }
    }
    if (positional.size() != 2) throw UsageError("expected ARCHIVE and FOLDER");
    options.archive = positional[0];
    options.folder = positional[1];
    return options;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    return text.str();
}

// The password is the file's first line, without its line end. It is never
// printed: messages name the file only.
std::string ReadPassword(const std::string& path) {
    std::string text = ReadFile(path);
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) throw std::runtime_error("the password file " + path + " has an empty first line");
    return line;
}

// The file's last-write time as a DOS date and time in local time; times
// before 1980 are stored as 1980-01-01 00:00, the earliest a DOS date holds.
void DosTimeOf(const fs::path& path, uint16_t& dosDate, uint16_t& dosTime) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path.string());
    struct tm local {};
    time_t seconds = info.st_mtim.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr || local.tm_year < 80) {
        dosDate = (1 << 5) | 1;
        dosTime = 0;
        return;
    }
    dosDate = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    dosTime = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

// The regular files under folder, as paths relative to it, in byte order of
// their '/'-separated names so that the same tree always gives the same
// archive. The archive itself is left out when it lies inside the folder.
std::vector<std::string> ListFiles(const fs::path& folder, const fs::path& archive) {
    if (!fs::is_directory(folder)) throw std::runtime_error(folder.string() + " is not a folder");
    fs::path archiveFull = fs::weakly_canonical(archive);
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        if (fs::weakly_canonical(entry.path()) == archiveFull) continue;
        names.push_back(entry.path().lexically_relative(folder).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Sets created once the archive file exists, so that a failure removes only
// an archive of this run, never a file that was there before.
void Zip(const Options& options, bool& created) {
    std::string password = options.passwordFile.empty() ? "" : ReadPassword(options.passwordFile);
    std::vector<std::string> names = ListFiles(options.folder, options.archive);
    zipwriter::ZipStreamWriter writer(options.archive.string());
    created = true;
    for (const std::string& name : names) {
        fs::path source = options.folder / name;
        if (fs::file_size(source) > kMaxMemberSize) throw std::runtime_error(source.string() + " is too large without ZIP64");
        zipwriter::Member member;
        member.name = name;
        member.data = ReadFile(source);
        member.method = options.method;
        member.level = options.level;
        member.password = password;
        member.descriptor = options.descriptor;
        DosTimeOf(source, member.dosDate, member.dosTime);
        writer.Add(member);
    }
    writer.Finish();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const UsageError& failure) {
        std::fprintf(stderr, "kvzip: %s\n%s", failure.what(), kUsage);
        return kExitUsage;
    }
    bool created = false;
    try {
        Zip(options, created);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "kvzip: %s\n", failure.what());
        std::error_code ignored;
        if (created) fs::remove(options.archive, ignored);
        return kExitFailed;
    }
}
