// The three key operations of the traditional ZIP encryption and the test of
// the encryption header. Decryption runs once over each block as it arrives.
#include "decryption.h"

#include "crc32.h"
#include "engine_state.h"

namespace {

// The key-stream byte that the keys give next.
inline BYTE KeyStreamByte(DWORD key2) {
    DWORD t = (key2 & 0xFFFF) | 2;
    return static_cast<BYTE>((t * (t ^ 1)) >> 8);
}

inline void StepKeys(CipherKeys& keys, BYTE plain) {
    keys.key0 = CrcStep(keys.key0, plain);
    keys.key1 = (keys.key1 + (keys.key0 & 0xFF)) * 0x08088405u + 1;
    keys.key2 = CrcStep(keys.key2, static_cast<BYTE>(keys.key1 >> 24));
}

// The byte the last decrypted header byte must equal: the high byte of the
// local header's time when a data descriptor follows the data (the CRC is
// not known when such a header is written), else the CRC's top byte.
BYTE EncryptionCheckValue() {
    if (LocalHeaderWord(kHeaderFlags) & kFlagDataDescriptor) return HIBYTE(LocalHeaderWord(kHeaderTime));
    return static_cast<BYTE>(LocalHeaderDword(kHeaderCrc) >> 24);
}

}  // namespace

void InitCipherKeys(CipherKeys& keys, LPCSTR password) {
    keys = CipherKeys{0x12345678u, 0x23456789u, 0x34567890u};
    for (const CHAR* p = password; *p != '\0'; ++p) StepKeys(keys, static_cast<BYTE>(*p));
}

void DecryptWithKeys(CipherKeys& keys, BYTE* data, UINT length) {
    // A local copy, so that the keys live in registers for the whole block.
    CipherKeys k = keys;
    for (UINT i = 0; i < length; ++i) {
        BYTE plain = static_cast<BYTE>(data[i] ^ KeyStreamByte(k.key2));
        data[i] = plain;
        StepKeys(k, plain);
    }
    keys = k;
}

void DecryptTwoWithKeys(CipherKeys& firstKeys, BYTE* first, UINT firstLength, CipherKeys& secondKeys, BYTE* second,
                        UINT secondLength) {
    CipherKeys a = firstKeys;
    CipherKeys b = secondKeys;
    UINT both = firstLength < secondLength ? firstLength : secondLength;
    for (UINT i = 0; i < both; ++i) {
        // The plain bytes are kept in registers: the two runs may share
        // memory as far as the compiler knows, and reading them back would
        // tie the chains together.
        BYTE plainA = static_cast<BYTE>(first[i] ^ KeyStreamByte(a.key2));
        BYTE plainB = static_cast<BYTE>(second[i] ^ KeyStreamByte(b.key2));
        first[i] = plainA;
        second[i] = plainB;
        StepKeys(a, plainA);
        StepKeys(b, plainB);
    }
    DecryptWithKeys(a, first + both, firstLength - both);
    DecryptWithKeys(b, second + both, secondLength - both);
    firstKeys = a;
    secondKeys = b;
}

CipherKeys EngineKeys() { return CipherKeys{engine.key0, engine.key1, engine.key2}; }

void SetEngineKeys(const CipherKeys& keys) {
    engine.key0 = keys.key0;
    engine.key1 = keys.key1;
    engine.key2 = keys.key2;
}

void InitKeys(LPCSTR password) {
    CipherKeys keys;
    InitCipherKeys(keys, password);
    SetEngineKeys(keys);
}

void DecryptBlock(BYTE* data, UINT length) {
    CipherKeys keys = EngineKeys();
    DecryptWithKeys(keys, data, length);
    SetEngineKeys(keys);
}

BOOL TestEncryptionHeader(BYTE* header) {
    if (engine.password == nullptr) return FALSE;
    InitKeys(engine.password);
    DecryptBlock(header, kEncryptionHeaderSize);
    return header[kEncryptionHeaderSize - 1] == EncryptionCheckValue();
}
