// The ZIP writer. Records and field orders follow the ZIP application note;
// the traditional encryption is its three-key stream cipher.
#include "zip_writer.h"

#include <zlib.h>

#include <array>
#include <stdexcept>

namespace zipwriter {
namespace {

// Turns members into ZIP archives, either whole in memory or piece by piece into a file. Both
// routes share the same steps: the body is compressed and then encrypted, its CRC, sizes and flags
// are recorded, and the local header, body and optional descriptor go out in that order. Each
// member's central directory entry is gathered in a separate string meanwhile, because the
// directory must follow the last member. A seed carried from member to member varies the
// encryption headers. The streaming writer needs Finish after the last Add, since only that writes
// the directory and end record.
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kVersionNeeded = 20;

void Put16(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Low half first, so the bytes are little-endian on any host: 0x04034b50 comes out as 50 4B 03 04.
void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

struct Keys {
    uint32_t key0 = 0x12345678;
    uint32_t key1 = 0x23456789;
    uint32_t key2 = 0x34567890;

    static uint32_t CrcStep(uint32_t crc, uint8_t byte) {
        // One byte of the CRC-32 register update, without the pre- and post-inversion.
        crc ^= byte;
        // The subtraction gives an all-ones mask when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        return crc;
    }
    // The order matters: key1 takes the new key0, and key2 takes the top byte of the new key1.
    void Update(uint8_t plain) {
        key0 = CrcStep(key0, plain);
        key1 = (key1 + (key0 & 0xFF)) * 134775813u + 1;
        key2 = CrcStep(key2, static_cast<uint8_t>(key1 >> 24));
    }
    // Leaves the keys unchanged. The 16-bit mask keeps the product within 32 bits; with the
    // initial key2, temp is 0x7892, the product ends in 0xABD6 and the result is 0xAB.
    uint8_t StreamByte() const {
        uint32_t temp = (key2 | 2) & 0xFFFF;
        return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
    }
    // The stream byte must be taken before Update, and the keys advance on the plain byte, not the
    // cipher byte, so a decryptor has to recover each byte before moving on.
    uint8_t EncryptByte(uint8_t plain) {
        uint8_t cipher = plain ^ StreamByte();
        Update(plain);
        return cipher;
    }
};

struct Written {
    uint32_t crc;
    uint32_t compressedSize;
    uint32_t size;
    uint32_t offset;
    uint16_t flags;
};

}  // namespace

uint32_t Crc32(const std::string& data, uint32_t crc) {
    return static_cast<uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Compresses in a single call. Empty data still yields a short, non-empty stream.
std::string Deflate(const std::string& data, int level, int strategy) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
    // The bound holds for the parameters just initialised, so Z_FINISH can complete in one pass;
    // any status but Z_STREAM_END is therefore an error.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int status = deflate(&stream, Z_FINISH);
    // Releases zlib's state before the status check, so the throw does not leak it.
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    return out;
}

std::string Encrypt(const std::string& compressed, const std::string& password, uint8_t checkByte, uint32_t seed) {
    Keys keys;
    // The password only primes the keys and produces no output.
    for (char c : password) keys.Update(static_cast<uint8_t>(c));
    std::string out;
    uint32_t random = seed;
    for (int at = 0; at < 11; ++at) {
        // Unsigned arithmetic wraps by definition. Seed 1 gives 1103527590, whose bits 16 to 23
        // make the first plain header byte 0xC6.
        random = random * 1103515245u + 12345u;
        out.push_back(static_cast<char>(keys.EncryptByte(static_cast<uint8_t>(random >> 16))));
    }
    out.push_back(static_cast<char>(keys.EncryptByte(checkByte)));
    // Continues with the keys as the header left them, so header and data form one cipher stream.
    for (char c : compressed) out.push_back(static_cast<char>(keys.EncryptByte(static_cast<uint8_t>(c))));
    return out;
}

namespace {

// The member's data as it goes into the archive (compressed, then encrypted),
// with the sizes and flags of its headers; offset is left to the caller.
std::string PrepareBody(const Member& member, uint32_t& seed, Written& entry) {
    entry = Written{};
    entry.crc = Crc32(member.data);
    entry.size = static_cast<uint32_t>(member.data.size());
    // A supplied stream is used without comparing it with data, while CRC and size still come from
    // data.
    std::string body = member.method != 8        ? member.data
                       : !member.deflated.empty() ? member.deflated
                                                  : Deflate(member.data, member.level, member.strategy);
    bool descriptor = member.descriptor != Descriptor::None;
    if (descriptor) entry.flags |= kFlagDescriptor;
    if (!member.password.empty()) {
        entry.flags |= kFlagEncrypted;
        // With a data descriptor the CRC is not known to a streaming
        // reader: the check byte is then the high byte of the DOS time.
        uint8_t check = descriptor ? static_cast<uint8_t>(member.dosTime >> 8) : static_cast<uint8_t>(entry.crc >> 24);
        // The seed advances for encrypted members only, so two of them with the same password
        // still get different headers.
        body = Encrypt(body, member.password, check, seed++);
    }
    // Taken after encryption, so it includes the 12 header bytes: a stored, encrypted member of 5
    // bytes has size 5 and compressedSize 17.
    entry.compressedSize = static_cast<uint32_t>(body.size());
    return body;
}

void AppendLocalHeader(std::string& out, const Member& member, const Written& entry) {
    bool descriptor = member.descriptor != Descriptor::None;
    Put32(out, kLocalSignature);
    Put16(out, kVersionNeeded);
    Put16(out, entry.flags);
    Put16(out, static_cast<uint32_t>(member.method));
    Put16(out, member.dosTime);
    Put16(out, member.dosDate);
    // With a descriptor these three fields are zero here; the real values follow the body and also
    // stand in the central entry.
    Put32(out, descriptor ? 0 : entry.crc);
    Put32(out, descriptor ? 0 : entry.compressedSize);
    Put32(out, descriptor ? 0 : entry.size);
    Put16(out, static_cast<uint32_t>(member.name.size()));
    Put16(out, 0);
    out += member.name;
}

void AppendDescriptor(std::string& out, const Member& member, const Written& entry) {
    if (member.descriptor == Descriptor::None) return;
    if (member.descriptor == Descriptor::WithSignature) Put32(out, kDescriptorSignature);
    Put32(out, entry.crc);
    Put32(out, entry.compressedSize);
    Put32(out, entry.size);
}

void AppendCentral(std::string& out, const Member& member, const Written& entry) {
    Put32(out, kCentralSignature);
    Put16(out, kVersionNeeded);
    Put16(out, kVersionNeeded);
    Put16(out, entry.flags);
    Put16(out, static_cast<uint32_t>(member.method));
    Put16(out, member.dosTime);
    Put16(out, member.dosDate);
    Put32(out, entry.crc);
    Put32(out, entry.compressedSize);
    Put32(out, entry.size);
    Put16(out, static_cast<uint32_t>(member.name.size()));
    // Zero extra length, comment length, starting disk and internal attributes, which means the
    // name is the only variable part after the fixed 46 bytes.
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, member.externalAttributes);
    Put32(out, entry.offset);
    out += member.name;
}

void AppendEnd(std::string& out, uint32_t count, uint32_t centralStart, uint32_t centralSize) {
    Put32(out, kEndSignature);
    Put16(out, 0);
    Put16(out, 0);
    // Entries on this disk and in total, equal because the archive is a single disk.
    Put16(out, count);
    Put16(out, count);
    Put32(out, centralSize);
    Put32(out, centralStart);
    Put16(out, 0);
}

// The largest values that the 32-bit offset and 16-bit count fields can hold.
constexpr uint64_t kMaxOffset = 0xFFFFFFFFu;
constexpr uint32_t kMaxMembers = 0xFFFF;

}  // namespace

std::string BuildArchive(const std::vector<Member>& members, const std::string& leadingStub) {
    std::string archive = leadingStub;
    std::string central;
    uint32_t seed = 1;
    for (const Member& member : members) {
        Written entry{};
        std::string body = PrepareBody(member, seed, entry);
        // Set after PrepareBody, which resets the entry. The stub counts: after a 100-byte stub
        // the first member's offset is 100.
        entry.offset = static_cast<uint32_t>(archive.size());
        AppendLocalHeader(archive, member, entry);
        archive += body;
        AppendDescriptor(archive, member, entry);
        AppendCentral(central, member, entry);
    }
    uint32_t centralStart = static_cast<uint32_t>(archive.size());
    archive += central;
    AppendEnd(archive, static_cast<uint32_t>(members.size()), centralStart, static_cast<uint32_t>(central.size()));
    return archive;
}

ZipStreamWriter::ZipStreamWriter(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) throw std::runtime_error("cannot create " + path);
}

// Closes a file that was not finished, without writing its directory.
ZipStreamWriter::~ZipStreamWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

void ZipStreamWriter::Write(const std::string& bytes) {
    if (file_ == nullptr) throw std::runtime_error("archive already finished");
    // Tested before writing; offset_ has 64 bits, so the sum does not wrap at 4 GiB.
    if (offset_ + bytes.size() > kMaxOffset) throw std::runtime_error("archive too large without ZIP64");
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) throw std::runtime_error("write failed");
    offset_ += bytes.size();
}

void ZipStreamWriter::Add(const Member& member) {
    if (count_ == kMaxMembers) throw std::runtime_error("too many members without ZIP64");
    Written entry{};
    std::string body = PrepareBody(member, seed_, entry);
    entry.offset = static_cast<uint32_t>(offset_);
    std::string header;
    AppendLocalHeader(header, member, entry);
    Write(header);
    Write(body);
    std::string descriptor;
    AppendDescriptor(descriptor, member, entry);
    Write(descriptor);
    // Reached only once all the member's writes succeeded, so a failed Add leaves no directory
    // entry and count_ unchanged.
    AppendCentral(central_, member, entry);
    ++count_;
}

void ZipStreamWriter::Finish() {
    // Read before Write moves offset_ past the directory.
    uint32_t centralStart = static_cast<uint32_t>(offset_);
    std::string tail = central_;
    AppendEnd(tail, count_, centralStart, static_cast<uint32_t>(central_.size()));
    Write(tail);
    std::FILE* file = file_;
    // Cleared before fclose, so the destructor cannot close the file again if the next line
    // throws.
    file_ = nullptr;
    // Buffered bytes may be flushed only here, so a full disk can first show as a failed close.
    if (std::fclose(file) != 0) throw std::runtime_error("write failed");
}

}  // namespace zipwriter
