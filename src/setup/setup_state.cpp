// The one instance of the program-wide state.
#include "setup_state.h"

#include <cstring>

SetupStateFields SetupState;

namespace {

constexpr char kBuiltInDefaultFolder[] = "C:\\Kovalt";

struct InitialState {
    InitialState() { ResetSetupState(); }
} initialState;

}  // namespace

void ResetSetupState() {
    std::memset(&SetupState, 0, sizeof SetupState);
    lstrcpynA(SetupState.defaultFolder, kBuiltInDefaultFolder, kPathSize);
}
