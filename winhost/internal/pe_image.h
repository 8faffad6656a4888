// Reading resources out of a PE image on disk (PE32 and PE32+): the DOS
// header, the PE headers, the section table and the resource directory.
// Internal to winhost.
#ifndef WINHOST_INTERNAL_PE_IMAGE_H
#define WINHOST_INTERNAL_PE_IMAGE_H

#include <string>
#include <vector>

#include "win32.h"

namespace winhost {

// Reads the first resource of a numeric type (its first name, first
// language) from the image at hostPath. Answers ERROR_SUCCESS with the bytes,
// ERROR_FILE_NOT_FOUND when the file cannot be opened, ERROR_BAD_FORMAT when
// it is no PE image (or a damaged one), ERROR_RESOURCE_DATA_NOT_FOUND when it
// has no resources, ERROR_RESOURCE_TYPE_NOT_FOUND when none of that type.
DWORD ReadImageResource(const std::string& hostPath, WORD type, std::vector<unsigned char>& data);

}  // namespace winhost

#endif
