// The engine's record: the engine serves one request at a time, on the main
// thread; the decode-ahead worker has a record of its own.
#include "engine_state.h"

thread_local constinit ExtractEngine engine = {};
