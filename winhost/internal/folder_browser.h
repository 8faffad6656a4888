// What SHBrowseForFolderA's window offers the users who answer it: the check
// every chosen folder passes, the folder the program selected, and the
// callback's word that the selection changed. Internal to winhost.
#ifndef WINHOST_INTERNAL_FOLDER_BROWSER_H
#define WINHOST_INTERNAL_FOLDER_BROWSER_H

#include <string>

#include "win32.h"

namespace winhost {

// The folder a user named, in full form with its own letter case, when it
// exists; "" otherwise.
std::string ExistingFolder(const std::string& answer);

// The folder the program selected with BFFM_SETSELECTIONA, "" when none.
std::string BrowserSelection(HWND browser);

// Tells the program's callback (BFFM_SELCHANGED) that the user now
// highlights `folder`.
void AnnounceSelection(HWND browser, const std::string& folder);

}  // namespace winhost

#endif
