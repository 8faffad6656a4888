// A second process for the atom tests: on the machine named by
// WINHOST_MACHINE, "add NAME" or "find NAME" prints the atom (0 when the call
// failed) and "delete ATOM" prints GlobalDeleteAtom's result, in decimal.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win32.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: winhost_atom add|find NAME | delete ATOM\n");
        return 2;
    }
    unsigned result = 0;
    if (std::strcmp(argv[1], "add") == 0) result = GlobalAddAtomA(argv[2]);
    else if (std::strcmp(argv[1], "find") == 0) result = GlobalFindAtomA(argv[2]);
    else if (std::strcmp(argv[1], "delete") == 0) result = GlobalDeleteAtom(static_cast<ATOM>(std::atoi(argv[2])));
    else return 2;
    std::printf("%u\n", result);
    return 0;
}
