// A second process for the mutex tests: on the machine named by
// WINHOST_MACHINE, creates the mutex NAME and prints the last error that
// CreateMutexA left (0 for a new mutex, 183 for one that existed). With
// "hold" it then keeps the handle until its standard input ends.
#include <cstdio>
#include <cstring>

#include "win32.h"

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "create") != 0 && std::strcmp(argv[1], "hold") != 0)) {
        std::fprintf(stderr, "usage: winhost_mutex create|hold NAME\n");
        return 2;
    }
    HANDLE mutex = CreateMutexA(nullptr, FALSE, argv[2]);
    std::printf("%lu\n", mutex != nullptr ? static_cast<unsigned long>(GetLastError()) : 0xFFFFFFFFul);
    std::fflush(stdout);
    if (std::strcmp(argv[1], "hold") == 0) {
        while (std::getchar() != EOF) {
        }
    }
    return 0;
}
