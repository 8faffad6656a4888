// A small ZIP writer for the build's sample payload and for tests: stored and
// deflated members (DEFLATE by zlib), traditional encryption by our own
// encryptor, data descriptors with or without their signature, folders, and
// a leading stub. Host-side code, never part of the setup program.
#ifndef TOOLS_ZIPWRITER_ZIP_WRITER_H
#define TOOLS_ZIPWRITER_ZIP_WRITER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zipwriter {

enum class Descriptor { None, WithSignature, WithoutSignature };

struct Member {
    std::string name;            // stored name, bytes as they go into the archive (OEM code page)
    std::string data;
    int method = 8;              // 0 stored, 8 deflated
    int level = 6;               // zlib level for method 8
    int strategy = 0;            // zlib strategy for method 8 (Z_DEFAULT_STRATEGY)
    std::string deflated;        // method 8: the data's DEFLATE stream as given (hand-made), else zlib's
    std::string password;        // non-empty: traditional encryption
    uint16_t dosTime = 0x6000;   // 12:00:00
    uint16_t dosDate = 0x5A8F;   // 2025-04-15
    Descriptor descriptor = Descriptor::None;
    uint32_t externalAttributes = 0x20;  // archive bit; 0x10 marks a folder
};

uint32_t Crc32(const std::string& data, uint32_t crc = 0);

// Raw DEFLATE (no zlib header) of data, at level and strategy.
std::string Deflate(const std::string& data, int level, int strategy);

// The 12-byte encryption header and the encrypted bytes of compressed data,
// with a fixed random-byte seed so that archives are reproducible. checkByte
// is the header's last plain byte.
std::string Encrypt(const std::string& compressed, const std::string& password, uint8_t checkByte, uint32_t seed);

// The whole archive: stub, local headers with data, central directory, end record.
std::string BuildArchive(const std::vector<Member>& members, const std::string& leadingStub = "");

// Writes an archive to a file one member at a time, so that only the member
// being added is held in memory; the central directory is kept until Finish.
// Failures (a file that cannot be written, an archive past 4 GiB or 65535
// members, which need ZIP64) throw std::runtime_error. An archive not
// finished is left incomplete: the caller removes it.
class ZipStreamWriter {
public:
    explicit ZipStreamWriter(const std::string& path);
    ~ZipStreamWriter();
    ZipStreamWriter(const ZipStreamWriter&) = delete;
    ZipStreamWriter& operator=(const ZipStreamWriter&) = delete;

    void Add(const Member& member);
    void Finish();

private:
    void Write(const std::string& bytes);

    std::FILE* file_ = nullptr;
    uint64_t offset_ = 0;
    std::string central_;
    uint32_t count_ = 0;
    uint32_t seed_ = 1;
};

}  // namespace zipwriter

#endif
