// Holds a file open from a second process, so that tests can see share modes
// work between processes: winhost_hold_file PATH FLAGS [MILLISECONDS] opens
// the Windows PATH with _lopen(FLAGS) on the machine in WINHOST_MACHINE,
// prints "ready" (or "error N" with the last error, and ends) and holds the
// file until its standard input closes or the time (default 10000 ms) passes.
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "win32.h"

namespace {
constexpr int kDefaultHoldMilliseconds = 10000;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: winhost_hold_file PATH FLAGS [MILLISECONDS]\n");
        return 2;
    }
    int flags = static_cast<int>(std::strtol(argv[2], nullptr, 0));
    int holdMilliseconds = argc > 3 ? std::atoi(argv[3]) : kDefaultHoldMilliseconds;

    HFILE file = _lopen(argv[1], flags);
    if (file == HFILE_ERROR) {
        std::printf("error %lu\n", static_cast<unsigned long>(GetLastError()));
        std::fflush(stdout);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    // Waits for the end of standard input, reading and dropping what comes.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    std::array<char, 64> scratch{};
    while (poll(&input, 1, holdMilliseconds) > 0) {
        if (read(STDIN_FILENO, scratch.data(), scratch.size()) <= 0) break;
    }
    _lclose(file);
    return 0;
}
