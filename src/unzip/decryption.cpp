// The three key operations of the traditional ZIP encryption and the test of
// the encryption header. Decryption runs once over each block as it arrives.
#include "decryption.h"

#include "crc32.h"
#include "engine_state.h"

namespace {

void StepKeys(CipherKeys& keys, BYTE plain) {
    keys.key0 = CrcStep(keys.key0, plain);
    keys.key1 = (keys.key1 + (keys.key0 & 0xFF)) * 0x08088405u + 1;
    keys.key2 = CrcStep(keys.key2, static_cast<BYTE>(keys.key1 >> 24));
}

}  // namespace

void InitCipherKeys(CipherKeys& keys, LPCSTR password) {
    keys = CipherKeys{0x12345678u, 0x23456789u, 0x34567890u};
    for (const CHAR* p = password; *p != '\0'; ++p) StepKeys(keys, static_cast<BYTE>(*p));
}

void DecryptWithKeys(CipherKeys& keys, BYTE* data, UINT length) {
    // The keys live in registers for the whole block.
    DWORD key0 = keys.key0;
    DWORD key1 = keys.key1;
    DWORD key2 = keys.key2;
    for (UINT i = 0; i < length; ++i) {
        DWORD t = (key2 & 0xFFFF) | 2;
        BYTE plain = static_cast<BYTE>(data[i] ^ static_cast<BYTE>((t * (t ^ 1)) >> 8));
        data[i] = plain;
        key0 = CrcStep(key0, plain);
        key1 = (key1 + (key0 & 0xFF)) * 0x08088405u + 1;
        key2 = CrcStep(key2, static_cast<BYTE>(key1 >> 24));
    }
    keys = CipherKeys{key0, key1, key2};
}

void DecryptTwoWithKeys(CipherKeys& firstKeys, BYTE* first, UINT firstLength, CipherKeys& secondKeys, BYTE* second,
                        UINT secondLength) {
    DWORD a0 = firstKeys.key0;
    DWORD a1 = firstKeys.key1;
    DWORD a2 = firstKeys.key2;
    DWORD b0 = secondKeys.key0;
    DWORD b1 = secondKeys.key1;
    DWORD b2 = secondKeys.key2;
    UINT both = firstLength < secondLength ? firstLength : secondLength;
    for (UINT i = 0; i < both; ++i) {
        DWORD ta = (a2 & 0xFFFF) | 2;
        DWORD tb = (b2 & 0xFFFF) | 2;
        BYTE plainA = static_cast<BYTE>(first[i] ^ static_cast<BYTE>((ta * (ta ^ 1)) >> 8));
        BYTE plainB = static_cast<BYTE>(second[i] ^ static_cast<BYTE>((tb * (tb ^ 1)) >> 8));
        first[i] = plainA;
        second[i] = plainB;
        a0 = CrcStep(a0, plainA);
        b0 = CrcStep(b0, plainB);
        a1 = (a1 + (a0 & 0xFF)) * 0x08088405u + 1;
        b1 = (b1 + (b0 & 0xFF)) * 0x08088405u + 1;
        a2 = CrcStep(a2, static_cast<BYTE>(a1 >> 24));
        b2 = CrcStep(b2, static_cast<BYTE>(b1 >> 24));
    }
    firstKeys = CipherKeys{a0, a1, a2};
    secondKeys = CipherKeys{b0, b1, b2};
    DecryptWithKeys(firstKeys, first + both, firstLength - both);
    DecryptWithKeys(secondKeys, second + both, secondLength - both);
}

void InitKeys(LPCSTR password) {
    CipherKeys keys;
    InitCipherKeys(keys, password);
    engine.key0 = keys.key0;
    engine.key1 = keys.key1;
    engine.key2 = keys.key2;
}

void UpdateKeys(BYTE plain) {
    CipherKeys keys{engine.key0, engine.key1, engine.key2};
    StepKeys(keys, plain);
    engine.key0 = keys.key0;
    engine.key1 = keys.key1;
    engine.key2 = keys.key2;
}

BYTE DecryptByte() {
    DWORD t = (engine.key2 & 0xFFFF) | 2;
    return static_cast<BYTE>((t * (t ^ 1)) >> 8);
}

void DecryptBlock(BYTE* data, UINT length) {
    CipherKeys keys{engine.key0, engine.key1, engine.key2};
    DecryptWithKeys(keys, data, length);
    engine.key0 = keys.key0;
    engine.key1 = keys.key1;
    engine.key2 = keys.key2;
}

BYTE EncryptionCheckValue() {
    if (LocalHeaderWord(kHeaderFlags) & kFlagDataDescriptor) return HIBYTE(LocalHeaderWord(kHeaderTime));
    return static_cast<BYTE>(LocalHeaderDword(kHeaderCrc) >> 24);
}

BOOL TestEncryptionHeader(BYTE* header) {
    if (engine.password == nullptr) return FALSE;
    InitKeys(engine.password);
    DecryptBlock(header, kEncryptionHeaderSize);
    return header[kEncryptionHeaderSize - 1] == EncryptionCheckValue();
}
