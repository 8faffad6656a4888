// The ZIP writer. Records and field orders follow the ZIP application note;
// the traditional encryption is its three-key stream cipher.
#include "zip_writer.h"

#include <zlib.h>

#include <array>
#include <stdexcept>

namespace zipwriter {
namespace {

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
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        return crc;
    }
    void Update(uint8_t plain) {
        key0 = CrcStep(key0, plain);
        key1 = (key1 + (key0 & 0xFF)) * 134775813u + 1;
        key2 = CrcStep(key2, static_cast<uint8_t>(key1 >> 24));
    }
    uint8_t StreamByte() const {
        uint32_t temp = (key2 | 2) & 0xFFFF;
        return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
    }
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

std::string Deflate(const std::string& data, int level, int strategy) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int status = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    return out;
}

std::string Encrypt(const std::string& compressed, const std::string& password, uint8_t checkByte, uint32_t seed) {
    Keys keys;
    for (char c : password) keys.Update(static_cast<uint8_t>(c));
    std::string out;
    uint32_t random = seed;
    for (int at = 0; at < 11; ++at) {
        random = random * 1103515245u + 12345u;
        out.push_back(static_cast<char>(keys.EncryptByte(static_cast<uint8_t>(random >> 16))));
    }
    out.push_back(static_cast<char>(keys.EncryptByte(checkByte)));
    for (char c : compressed) out.push_back(static_cast<char>(keys.EncryptByte(static_cast<uint8_t>(c))));
    return out;
}

std::string BuildArchive(const std::vector<Member>& members, const std::string& leadingStub) {
    std::string archive = leadingStub;
    std::vector<Written> written;
    uint32_t seed = 1;
    for (const Member& member : members) {
        Written entry{};
        entry.crc = Crc32(member.data);
        entry.size = static_cast<uint32_t>(member.data.size());
        entry.offset = static_cast<uint32_t>(archive.size());
        std::string body = member.method == 8 ? Deflate(member.data, member.level, member.strategy) : member.data;
        bool descriptor = member.descriptor != Descriptor::None;
        if (descriptor) entry.flags |= kFlagDescriptor;
        if (!member.password.empty()) {
            entry.flags |= kFlagEncrypted;
            // With a data descriptor the CRC is not known to a streaming
            // reader: the check byte is then the high byte of the DOS time.
            uint8_t check = descriptor ? static_cast<uint8_t>(member.dosTime >> 8) : static_cast<uint8_t>(entry.crc >> 24);
            body = Encrypt(body, member.password, check, seed++);
        }
        entry.compressedSize = static_cast<uint32_t>(body.size());

        Put32(archive, kLocalSignature);
        Put16(archive, kVersionNeeded);
        Put16(archive, entry.flags);
        Put16(archive, static_cast<uint32_t>(member.method));
        Put16(archive, member.dosTime);
        Put16(archive, member.dosDate);
        Put32(archive, descriptor ? 0 : entry.crc);
        Put32(archive, descriptor ? 0 : entry.compressedSize);
        Put32(archive, descriptor ? 0 : entry.size);
        Put16(archive, static_cast<uint32_t>(member.name.size()));
        Put16(archive, 0);
        archive += member.name;
        archive += body;
        if (descriptor) {
            if (member.descriptor == Descriptor::WithSignature) Put32(archive, kDescriptorSignature);
            Put32(archive, entry.crc);
            Put32(archive, entry.compressedSize);
            Put32(archive, entry.size);
        }
        written.push_back(entry);
    }

    uint32_t centralStart = static_cast<uint32_t>(archive.size());
    for (size_t index = 0; index < members.size(); ++index) {
        const Member& member = members[index];
        const Written& entry = written[index];
        Put32(archive, kCentralSignature);
        Put16(archive, kVersionNeeded);
        Put16(archive, kVersionNeeded);
        Put16(archive, entry.flags);
        Put16(archive, static_cast<uint32_t>(member.method));
        Put16(archive, member.dosTime);
        Put16(archive, member.dosDate);
        Put32(archive, entry.crc);
        Put32(archive, entry.compressedSize);
        Put32(archive, entry.size);
        Put16(archive, static_cast<uint32_t>(member.name.size()));
        Put16(archive, 0);
        Put16(archive, 0);
        Put16(archive, 0);
        Put16(archive, 0);
        Put32(archive, member.externalAttributes);
        Put32(archive, entry.offset);
        archive += member.name;
    }
    uint32_t centralSize = static_cast<uint32_t>(archive.size()) - centralStart;
    Put32(archive, kEndSignature);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, static_cast<uint32_t>(members.size()));
    Put16(archive, static_cast<uint32_t>(members.size()));
    Put32(archive, centralSize);
    Put32(archive, centralStart);
    Put16(archive, 0);
    return archive;
}

}  // namespace zipwriter
