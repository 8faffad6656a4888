// Holds the built-in archive password that the build generated from its
// setting; the bytes appear nowhere else in the program.
#include "password.h"

#include "archive_password.h"

LPCSTR BuiltInArchivePassword() {
#if KOVALT_ARCHIVE_PASSWORD_PRESENT
    static const BYTE password[] = {KOVALT_ARCHIVE_PASSWORD_BYTES 0};
    return reinterpret_cast<LPCSTR>(password);
#else
    return nullptr;
#endif
}
