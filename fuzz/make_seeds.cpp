// Writes the fuzz targets' seed corpus: small archives of every kind the
// engine reads, each after the one byte of request options. Given the
// built-in archive password (in a file, never on the command line), it
// also writes archives whose encrypted members pass the encryption header
// check without a password of the request's own, among them ones that end
// inside a member or state a member larger than what is there: the
// decrypt-ahead worker follows these.
#include <cstdint>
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

// Bytes that do not compress, the same on every run.
std::string NoiseBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return bytes;
}

size_t Word(const std::string& bytes, size_t at) {
    return static_cast<uint8_t>(bytes[at]) | static_cast<size_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
}
size_t Dword(const std::string& bytes, size_t at) { return Word(bytes, at) | Word(bytes, at + 2) << 16; }

// The offsets of the local headers, in file order.
std::vector<size_t> LocalHeaders(const std::string& archive) {
    std::vector<size_t> offsets;
    for (size_t at = 0; archive.compare(at, 4, "PK\x03\x04") == 0;
         at += 30 + Word(archive, at + 26) + Word(archive, at + 28) + Dword(archive, at + 18))
        offsets.push_back(at);
    return offsets;
}

std::string FirstLine(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Archives of encrypted members under password, for requests without a
// password of their own (option bit 8 clear).
void WriteBuiltInSeeds(const std::string& folder, const std::string& text, const std::string& password) {
    auto encrypted = [&password](Member member) {
        member.password = password;
        return member;
    };
    std::vector<Member> small = {encrypted(MakeMember("a.txt", text.substr(0, 1500), 8)),
                                 MakeMember("plain.txt", "between", 0),
                                 encrypted(MakeMember("b.bin", NoiseBytes(700, 2), 0)),
                                 encrypted(MakeMember("c.txt", text.substr(300, 900), 8))};
    std::string archive = BuildArchive(small);
    Write(folder, "builtin-small", 1, archive);
    std::vector<size_t> headers = LocalHeaders(archive);

    // Cut inside the data of the second encrypted member, which the worker
    // reads as the first block paired with the last of the member before.
    size_t second = headers[2];
    size_t secondData = second + 30 + Word(archive, second + 26) + Word(archive, second + 28) + 12;
    Write(folder, "builtin-cut", 1, archive.substr(0, secondData + 300));

    // The last member states more data than the archive holds.
    std::string lying = archive;
    size_t last = headers[3];
    size_t size = Dword(lying, last + 18) + 5000;
    for (int i = 0; i < 4; ++i) lying[last + 18 + i] = static_cast<char>(size >> (8 * i));
    Write(folder, "builtin-lying", 0, lying);

    // A member of two blocks between small ones.
    Write(folder, "builtin-blocks", 1,
          BuildArchive({encrypted(MakeMember("x.txt", text.substr(0, 200), 8)),
                        encrypted(MakeMember("two.bin", NoiseBytes(30000, 3), 0)),
                        encrypted(MakeMember("y.txt", text.substr(100, 200), 8))}));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_seeds FOLDER [PASSWORD_FILE]\n");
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
    Member other = MakeMember("other.bin", NoiseBytes(600, 1), 0);
    other.password = "fuzz";
    Write(folder, "encrypted-pair", 9, BuildArchive({secret, other}));
    Member described = MakeMember("sub/d.txt", text.substr(0, 200), 8);
    described.descriptor = Descriptor::WithoutSignature;
    Member signed_ = MakeMember("sub/e.txt", "e", 0);
    signed_.descriptor = Descriptor::WithSignature;
    Write(folder, "descriptors", 2, BuildArchive({described, signed_}));
    Write(folder, "stub", 16, BuildArchive({MakeMember("s.txt", "stub", 0)}, "MZ\x90\x00stub"));
    if (argc == 3) {
        std::string password = FirstLine(argv[2]);
        if (!password.empty()) WriteBuiltInSeeds(folder, text, password);
    }
    return 0;
}
