// The three key operations of the traditional ZIP encryption and the test of
// the encryption header. Decryption runs once over each block as it arrives.
#include "decryption.h"

#include "crc32.h"
#include "engine_state.h"

void InitKeys(LPCSTR password) {
    engine.key0 = 0x12345678u;
    engine.key1 = 0x23456789u;
    engine.key2 = 0x34567890u;
    for (const CHAR* p = password; *p != '\0'; ++p) UpdateKeys(static_cast<BYTE>(*p));
}

void UpdateKeys(BYTE plain) {
    engine.key0 = CrcStep(engine.key0, plain);
    engine.key1 = (engine.key1 + (engine.key0 & 0xFF)) * 0x08088405u + 1;
    engine.key2 = CrcStep(engine.key2, static_cast<BYTE>(engine.key1 >> 24));
}

BYTE DecryptByte() {
    DWORD t = (engine.key2 & 0xFFFF) | 2;
    return static_cast<BYTE>((t * (t ^ 1)) >> 8);
}

void DecryptBlock(BYTE* data, UINT length) {
    // The keys live in registers for the whole block.
    DWORD key0 = engine.key0;
    DWORD key1 = engine.key1;
    DWORD key2 = engine.key2;
    for (UINT i = 0; i < length; ++i) {
        DWORD t = (key2 & 0xFFFF) | 2;
        BYTE plain = static_cast<BYTE>(data[i] ^ static_cast<BYTE>((t * (t ^ 1)) >> 8));
        data[i] = plain;
        key0 = CrcStep(key0, plain);
        key1 = (key1 + (key0 & 0xFF)) * 0x08088405u + 1;
        key2 = CrcStep(key2, static_cast<BYTE>(key1 >> 24));
    }
    engine.key0 = key0;
    engine.key1 = key1;
    engine.key2 = key2;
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
