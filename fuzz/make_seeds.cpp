// Writes the fuzz target's seed corpus: small archives of every kind the
// engine reads, each after the one byte of request options.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "zipwriter/zip_writer.h"

using zipwriter::BuildArchive;
using zipwriter::Descriptor;
using zipwriter::Member;

namespace {

Member MakeMember(const std::string& name, const std::string& data, int method) {
    Member member;
    member.name = name;
    member.data = data;
    member.method = method;
    return member;
}

void Write(const std::string& folder, const std::string& name, char options, const std::string& archive) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out << options << archive;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 1;
    }
    std::string folder = argv[1];
    std::string text;
    for (int i = 0; i < 200; ++i) text += "kovalt setup archive member " + std::to_string(i) + "\n";

    Write(folder, "stored", 1, BuildArchive({MakeMember("a.txt", "hello", 0), MakeMember("docs/", "", 0)}));
    Write(folder, "deflated", 1, BuildArchive({MakeMember("text.txt", text, 8), MakeMember("empty", "", 8)}));
    Member fixed = MakeMember("fixed.txt", text.substr(0, 300), 8);
    fixed.strategy = 4;  // fixed Huffman codes only
    Write(folder, "fixed", 0, BuildArchive({fixed}));
    Member secret = MakeMember("secret.txt", text.substr(0, 500), 8);
    secret.password = "fuzz";
    Write(folder, "encrypted", 9, BuildArchive({secret}));
    Member described = MakeMember("sub/d.txt", text.substr(0, 200), 8);
    described.descriptor = Descriptor::WithoutSignature;
    Member signed_ = MakeMember("sub/e.txt", "e", 0);
    signed_.descriptor = Descriptor::WithSignature;
    Write(folder, "descriptors", 2, BuildArchive({described, signed_}));
    Write(folder, "stub", 16, BuildArchive({MakeMember("s.txt", "stub", 0)}, "MZ\x90\x00stub"));
    return 0;
}
