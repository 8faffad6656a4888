// The program's entry: hands WinMain its instance, a null previous instance,
// the command-line tail and SW_SHOWDEFAULT; WinMain's result is the exit code.
#include "win32.h"

int main(int, char**) {
    return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
}
