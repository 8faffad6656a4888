// Assembles a distribution folder: SETUP.EXE, the payload archive setup.kv
// and the companion files, which carry SETUP.EXE's last-write time to the
// nanosecond. The payload's members, their methods and whether they are
// encrypted come from a list file:
//
//   # name          method    encrypted
//   kovalt32.ex_    deflate   yes
//   readme.txt      stored    no
//
// Usage: mkdist --out DIR --setup-exe FILE --list FILE --payload DIR
//               --companions DIR [--password-file FILE] [--member NAME=FILE]...
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "setup/distribution_files.h"
#include "zipwriter/zip_writer.h"

namespace fs = std::filesystem;

namespace {

// Builds the folder in one pass from the parsed options; a failure on the way is thrown as an
// exception, which main turns into a message and exit code 1. The setup program is copied first,
// because the companion files take their time from that copy. ReadMembers then turns the list file
// into archive members, using the password from the first line of its file, and the finished
// archive is written in one piece. The companion files come last, each copied and then stamped.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Gives the target the source's modification time as both its access and its modification time.
// The timespec pair keeps the nanoseconds, which an interface in whole seconds would drop.
void CopyTime(const fs::path& from, const fs::path& to) {
    struct stat info {};
    if (stat(from.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + from.string());
    struct timespec times[2] = {info.st_mtim, info.st_mtim};
    if (utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) throw std::runtime_error("cannot stamp " + to.string());
}

struct Options {
    fs::path out, setupExe, list, payload, companions, passwordFile;
    // Replacement sources by member name, filled from --member and looked up in ReadMembers. The
    // split is at the first '=', so a.ex_=out/b=1 gives the name a.ex_ and the file out/b=1.
    std::map<std::string, fs::path> members;
};

// Arguments are read in pairs, name then value, and a repeated option keeps its last value.
// Required paths are only checked for being given; whether they exist shows when they are used.
Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int at = 1; at + 1 < argc; at += 2) {
        std::string name = argv[at];
        std::string value = argv[at + 1];
        if (name == "--out") options.out = value;
        else if (name == "--setup-exe") options.setupExe = value;
        else if (name == "--list") options.list = value;
        else if (name == "--payload") options.payload = value;
        else if (name == "--companions") options.companions = value;
        else if (name == "--password-file") options.passwordFile = value;
        else if (name == "--member" && value.find('=') != std::string::npos)
            options.members[value.substr(0, value.find('='))] = value.substr(value.find('=') + 1);
        else throw std::runtime_error("unknown option " + name);
    }
    if (options.out.empty() || options.setupExe.empty() || options.list.empty() || options.payload.empty() ||
        options.companions.empty()) {
        throw std::runtime_error("usage: mkdist --out DIR --setup-exe FILE --list FILE --payload DIR --companions DIR "
                                 "[--password-file FILE] [--member NAME=FILE]...");
    }
    return options;
}

// Lets the text end in either kind of line break: "abc\r\n", "abc\n" and "abc" all give "abc".
// Without a newline, find returns npos and substr takes the whole text.
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::vector<zipwriter::Member> ReadMembers(const Options& options, const std::string& password) {
    std::vector<zipwriter::Member> members;
    std::istringstream list(ReadFile(options.list));
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream words(line);
        std::string name, method, encrypted;
        // A blank line yields no name. Because >> skips leading blanks, an indented # line counts
        // as a comment too.
        if (!(words >> name) || name[0] == '#') continue;
        words >> method >> encrypted;
        // A --member entry changes only where the bytes come from; the archive keeps the name and
        // position from the list.
        auto built = options.members.find(name);
        fs::path source = built != options.members.end() ? built->second : options.payload / name;
        zipwriter::Member member;
        member.name = name;
        member.data = ReadFile(source);
        // Zip method numbers: 0 is stored, 8 is deflate. Any word other than stored selects
        // deflate.
        member.method = method == "stored" ? 0 : 8;
        member.level = 9;
        if (encrypted == "yes") {
            // An empty password counts as none, whether the option was left out or the first line
            // of its file is empty.
            if (password.empty()) throw std::runtime_error("an encrypted member needs --password-file");
            member.password = password;
        }
        members.push_back(member);
    }
    return members;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Options options = ParseOptions(argc, argv);
        std::string password = options.passwordFile.empty() ? "" : FirstLine(ReadFile(options.passwordFile));
        fs::create_directories(options.out);

        fs::path setupExe = options.out / kSetupProgram;
        fs::copy_file(options.setupExe, setupExe, fs::copy_options::overwrite_existing);
        // Mode 0755, in place of the mode the copy arrived with.
        fs::permissions(setupExe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);

        WriteFile(options.out / kPayloadName, zipwriter::BuildArchive(ReadMembers(options, password)));

        for (const auto& entry : fs::directory_iterator(options.companions)) {
            if (!entry.is_regular_file()) continue;
            fs::path target = options.out / entry.path().filename();
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
            // The stamp has to follow the copy, since writing the target gives it a new time. The
            // reference is the SETUP.EXE in the output folder, not the file named on the command
            // line.
            CopyTime(setupExe, target);
        }
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "mkdist: %s\n", failure.what());
        return 1;
    }
}
