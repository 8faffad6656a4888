// The engine's one instance: the engine serves one request at a time.
#include "engine_state.h"

ExtractEngine engine = {};
