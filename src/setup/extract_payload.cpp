// The driver's call into the engine: the payload archive setup.kv of the
// source folder, extracted flat into the install folder with the built-in
// password, every member, CRC mismatches not checked.
#include "setup/extract_payload.h"

#include "setup/distribution_files.h"
#include "setup/setup_state.h"
#include "unzip/extract.h"

int ExtractPayload(HWND progressWindow) {
    ExtractRequest request = {};
    // Room for the longest source folder and the name: nothing is cut, and a
    // path beyond the limit fails to open with its own message.
    CHAR archivePath[kPathSize + sizeof(kPayloadName)];
    wsprintfA(archivePath, "%s%s", SetupState.sourceFolder, kPayloadName);
    request.archivePath = archivePath;
    request.destFolder = SetupState.installFolder;
    request.progressWindow = progressWindow;
    return ExtractArchive(&request) != 0 && request.result == 0;
}
