// The member names an archive lists in its central directory, so that
// kvextract can tell which selected names the archive does not hold.
#ifndef TOOLS_KVEXTRACT_ARCHIVE_NAMES_H
#define TOOLS_KVEXTRACT_ARCHIVE_NAMES_H

#include <string>
#include <vector>

// Reads the names of the archive at a Windows path in the engine's stored
// form: the OEM code page, a name flagged as UTF-8 taken through the ANSI
// code page as the engine takes it. Answers false when the archive or its
// central directory cannot be read.
bool ReadArchiveNames(const std::string& windowsPath, std::vector<std::string>& names);

#endif
