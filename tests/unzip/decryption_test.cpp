// Traditional ZIP decryption and the encryption header's check byte, against
// the tests' own encryptor (its key steps use zlib's CRC-32).
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "decryption.h"
#include "engine_state.h"

namespace {

using Bytes = std::vector<BYTE>;

// Encrypting counterpart of the engine's cipher, written on its own so that the two can check each
// other. The three keys carry on from byte to byte, so one object encrypts one continuous stream,
// and a fresh object begins again from the password.
class Encryptor {
public:
    explicit Encryptor(const std::string& password) {
        for (char c : password) Update(static_cast<BYTE>(c));
    }
    Bytes Encrypt(const Bytes& plain) {
        Bytes out;
        for (BYTE p : plain) {
            // The stream byte is bits 8 to 15 of t * (t ^ 1). With t at most 0xFFFF the product is
            // at most 65535 * 65534 = 4294770690, which still fits in 32 bits.
            uint32_t t = (key2_ & 0xFFFF) | 2;
            out.push_back(static_cast<BYTE>(p ^ ((t * (t ^ 1)) >> 8)));
            // The keys move on with the plain byte, and only after the stream byte was taken from
            // the old ones. A decryptor must therefore recover each byte before it can step its
            // keys.
            Update(p);
        }
        return out;
    }

private:
    static uint32_t Step(uint32_t key, BYTE b) {
        // zlib's crc32 inverts its value on entry and again on return. The two complements here
        // cancel that and leave the bare table step the cipher is built on.
        return ~static_cast<uint32_t>(crc32(~key & 0xFFFFFFFFu, &b, 1));
    }
    void Update(BYTE p) {
        // The order matters: key1_ takes the low byte of the new key0_, and key2_ the top byte of
        // the new key1_. The sums and products wrap modulo 2^32.
        key0_ = Step(key0_, p);
        key1_ = (key1_ + (key0_ & 0xFF)) * 134775813u + 1;
        key2_ = Step(key2_, static_cast<BYTE>(key1_ >> 24));
    }
    // The same start values as the hexadecimal ones in KeysStartFromThePassword: 305419896 is
    // 0x12345678.
    uint32_t key0_ = 305419896u;
    uint32_t key1_ = 591751049u;
    uint32_t key2_ = 878082192u;
};

struct Member {
    WORD flags;
    WORD time;
    DWORD crc;
};

// Writes into the engine's shared state, so the header stays in force until the next call. Numbers
// go in low byte first: CRC 0xA1B2C3D4 is stored as D4 C3 B2 A1, its top byte at kHeaderCrc + 3.
void SetLocalHeader(const Member& m) {
    engine.localHeader.fill(0);
    engine.localHeader[kHeaderFlags] = LOBYTE(m.flags);
    engine.localHeader[kHeaderFlags + 1] = HIBYTE(m.flags);
    engine.localHeader[kHeaderTime] = LOBYTE(m.time);
    engine.localHeader[kHeaderTime + 1] = HIBYTE(m.time);
    for (int i = 0; i < 4; ++i) engine.localHeader[kHeaderCrc + i] = static_cast<BYTE>(m.crc >> (8 * i));
}

// An encrypted member's data as an archiver writes it: 11 random bytes and
// the check byte, then the data, all encrypted with the password.
Bytes EncryptedMember(const std::string& password, BYTE checkByte, const Bytes& data) {
    // The fixed seed gives the same header bytes in every run, so whether a given wrong password
    // matches the check byte never varies.
    std::mt19937 generator(5);
    Bytes plain;
    for (int i = 0; i < 11; ++i) plain.push_back(static_cast<BYTE>(generator()));
    plain.push_back(checkByte);
    plain.insert(plain.end(), data.begin(), data.end());
    return Encryptor(password).Encrypt(plain);
}

const std::string kPassword = "Correct horse";
const Bytes kData = [] {
    Bytes d;
    // The shifted term makes successive 256-byte stretches differ: byte 0 is 0, byte 256 is 1792 +
    // 8, cut to 8.
    for (int i = 0; i < 5000; ++i) d.push_back(static_cast<BYTE>(i * 7 + (i >> 5)));
    return d;
}();

struct HeaderCase {
    const char* name;
    Member member;
    BYTE checkByteWritten;
    const char* password;  // null: none in force
    bool passes;
};

// All cases share time 0x7B3C and CRC 0xA1B2C3D4, so the expected check byte is 0xA1 without a
// data descriptor and 0x7B with one.
const HeaderCase kHeaderCases[] = {
    {"CheckedAgainstTheCrcsTopByte", {kFlagEncrypted, 0x7B3C, 0xA1B2C3D4}, 0xA1, "Correct horse", true},
    {"CrcByteDiffers", {kFlagEncrypted, 0x7B3C, 0xA1B2C3D4}, 0xA2, "Correct horse", false},
    {"WithDataDescriptorCheckedAgainstTheTimesHighByte",
     {kFlagEncrypted | kFlagDataDescriptor, 0x7B3C, 0xA1B2C3D4}, 0x7B, "Correct horse", true},
    {"WithDataDescriptorTheCrcByteDoesNotPass",
     {kFlagEncrypted | kFlagDataDescriptor, 0x7B3C, 0xA1B2C3D4}, 0xA1, "Correct horse", false},
    {"WrongPassword", {kFlagEncrypted, 0x7B3C, 0xA1B2C3D4}, 0xA1, "Correct horsf", false},
    {"NoPasswordInForce", {kFlagEncrypted, 0x7B3C, 0xA1B2C3D4}, 0xA1, nullptr, false},
};

class EncryptionHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(EncryptionHeaderTest, PassesOnlyWithTheRightCheckByte) {
    const HeaderCase& c = GetParam();
    SetLocalHeader(c.member);
    // The data is encrypted with kPassword in every case; only the password given to the engine
    // varies.
    Bytes stored = EncryptedMember(kPassword, c.checkByteWritten, kData);
    engine.password = c.password;
    EXPECT_EQ(TestEncryptionHeader(stored.data()) != 0, c.passes);
    engine.password = nullptr;
}

// Each name becomes part of a test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EncryptionHeaderTest, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// After the header, the keys go on into the data, which decrypts block by
// block in place to the plain bytes.
TEST(Decryption, MemberDataDecryptsAfterItsHeader) {
    SetLocalHeader({kFlagEncrypted, 0, 0x5A000000});
    Bytes stored = EncryptedMember(kPassword, 0x5A, kData);
    engine.password = kPassword.c_str();
    // This call also leaves the engine's keys just past the 12 header bytes. DecryptBlock takes no
    // keys and goes on from there, so it has to come second.
    ASSERT_TRUE(TestEncryptionHeader(stored.data()));
    Bytes rest(stored.begin() + 12, stored.end());
    // The cut at 1000 checks that the second block continues with the keys the first one left.
    DecryptBlock(rest.data(), 1000);
    DecryptBlock(rest.data() + 1000, static_cast<UINT>(rest.size() - 1000));
    EXPECT_EQ(rest, kData);
    engine.password = nullptr;
}

// A wrong password whose check byte matches by chance passes the header
// test; the data then decrypts to other bytes.
TEST(Decryption, WrongPasswordMatchingTheCheckByteByChanceGivesOtherBytes) {
    SetLocalHeader({kFlagEncrypted, 0, 0});
    // One wrong password in about 256 matches a one-byte check, so 2000 tries should give about
    // eight matches; the first is enough.
    for (int i = 0; i < 2000; ++i) {
        std::string wrong = "wrong" + std::to_string(i);
        Bytes stored = EncryptedMember(kPassword, 0, kData);
        engine.password = wrong.c_str();
        Bytes header(stored.begin(), stored.begin() + 12);
        if (!TestEncryptionHeader(header.data())) continue;
        Bytes rest(stored.begin() + 12, stored.end());
        DecryptBlock(rest.data(), static_cast<UINT>(rest.size()));
        EXPECT_NE(rest, kData);
        // The engine holds only a pointer into wrong, which ends with this turn of the loop, so it
        // is cleared before returning.
        engine.password = nullptr;
        return;
    }
    engine.password = nullptr;
    FAIL() << "no wrong password matched the check byte";
}

TEST(Decryption, KeysStartFromThePassword) {
    InitKeys("");
    EXPECT_EQ(engine.key0, 0x12345678u);
    EXPECT_EQ(engine.key1, 0x23456789u);
    EXPECT_EQ(engine.key2, 0x34567890u);
    // One byte through the cipher against the tests' encryptor.
    InitKeys("pw");
    BYTE plain = 'Q';
    BYTE stored = Encryptor("pw").Encrypt({plain})[0];
    DecryptBlock(&stored, 1);
    EXPECT_EQ(stored, plain);
}

// Two runs decrypted at once give each run's own bytes and keys, whichever
// is the longer.
TEST(Decryption, TwoRunsAtOnceMatchEachRunAlone) {
    // Covers an empty run on either side, either run being longer, and two equal long ones.
    const std::pair<UINT, UINT> lengths[] = {{0, 0}, {0, 7}, {7, 0}, {100, 37}, {37, 100}, {28672, 28672}};
    for (const auto& [firstLength, secondLength] : lengths) {
        std::vector<BYTE> first(firstLength);
        std::vector<BYTE> second(secondLength);
        // The bytes need not be real encrypted data: both ways of decrypting only have to agree on
        // them.
        for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<BYTE>(i * 7 + 3);
        for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<BYTE>(i * 13 + 1);
        std::vector<BYTE> firstAlone = first;
        std::vector<BYTE> secondAlone = second;
        CipherKeys firstKeys;
        CipherKeys secondKeys;
        CipherKeys firstAloneKeys;
        CipherKeys secondAloneKeys;
        InitCipherKeys(firstKeys, "one");
        InitCipherKeys(secondKeys, "two");
        // Keys and data are copied before the paired call, since decryption changes both in place.
        firstAloneKeys = firstKeys;
        secondAloneKeys = secondKeys;
        DecryptTwoWithKeys(firstKeys, first.data(), firstLength, secondKeys, second.data(), secondLength);
        DecryptWithKeys(firstAloneKeys, firstAlone.data(), firstLength);
        DecryptWithKeys(secondAloneKeys, secondAlone.data(), secondLength);
        EXPECT_EQ(first, firstAlone) << firstLength << "/" << secondLength;
        EXPECT_EQ(second, secondAlone) << firstLength << "/" << secondLength;
        // Checks the keys as well as the bytes, because a later block of the same run would start
        // from them.
        EXPECT_EQ(firstKeys.key2, firstAloneKeys.key2);
        EXPECT_EQ(secondKeys.key0, secondAloneKeys.key0);
        EXPECT_EQ(secondKeys.key1, secondAloneKeys.key1);
    }
}

}  // namespace
