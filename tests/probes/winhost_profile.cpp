// A second process for the profile tests: on the machine named by
// WINHOST_MACHINE, "FILE SECTION PREFIX COUNT" writes the keys PREFIX0 to
// PREFIX<COUNT-1> one call at a time and prints how many calls succeeded.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "win32.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: winhost_profile FILE SECTION PREFIX COUNT\n");
        return 2;
    }
    int count = std::atoi(argv[4]);
    int written = 0;
    for (int index = 0; index < count; ++index) {
        std::string key = argv[3] + std::to_string(index);
        if (WritePrivateProfileStringA(argv[2], key.c_str(), "1", argv[1])) ++written;
    }
    std::printf("%d\n", written);
    return 0;
}
