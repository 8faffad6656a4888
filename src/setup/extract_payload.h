// The driver's request to the engine: the payload archive of the source
// folder, extracted into the install folder.
#ifndef SRC_SETUP_EXTRACT_PAYLOAD_H
#define SRC_SETUP_EXTRACT_PAYLOAD_H

#include "win32.h"

// Extracts the payload archive setup.kv of the source folder into the
// install folder, reporting to progressWindow. 1 when the whole payload was
// extracted, else 0 (any message already shown).
int ExtractPayload(HWND progressWindow);

#endif
