// The traditional ZIP encryption: three 32-bit keys stepped by CRC-32 and a
// linear congruential step, and the test of a member's 12-byte encryption
// header. Reading the header from the archive is the input stage's.
#ifndef KOVALT_UNZIP_DECRYPTION_H
#define KOVALT_UNZIP_DECRYPTION_H

#include "win32.h"

// The three keys of one decryption chain, for a decryption that runs apart
// from the engine's own keys.
struct CipherKeys {
    DWORD key0;
    DWORD key1;
    DWORD key2;
};

// Sets keys from a NUL-terminated password.
void InitCipherKeys(CipherKeys& keys, LPCSTR password);

// Decrypts length bytes in place, stepping keys with each plain byte.
void DecryptWithKeys(CipherKeys& keys, BYTE* data, UINT length);

// Decrypts two independent runs at once, each in place with its own keys:
// the same results as DecryptWithKeys on each, in about the time of the
// longer one, since each byte's step waits on the one before it and two
// chains keep the processor busy where one leaves it waiting.
void DecryptTwoWithKeys(CipherKeys& firstKeys, BYTE* first, UINT firstLength, CipherKeys& secondKeys, BYTE* second,
                        UINT secondLength);

// The engine's three keys as one record, and back.
CipherKeys EngineKeys();
void SetEngineKeys(const CipherKeys& keys);

// Sets the engine's three keys from a NUL-terminated password.
void InitKeys(LPCSTR password);

// Decrypts length bytes in place, stepping the engine's keys with each plain
// byte.
void DecryptBlock(BYTE* data, UINT length);

// Decrypts a member's 12-byte encryption header in place with the password
// in force and answers whether its last byte is the check value. Answers 0
// when no password is in force. On success the keys go on into the member
// data.
BOOL TestEncryptionHeader(BYTE* header);

#endif  // KOVALT_UNZIP_DECRYPTION_H
