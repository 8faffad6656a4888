// The non-local exit of the error protocol.
#include "engine_error.h"

void Abandon(LONG code) { throw EngineAbandon{code}; }
