// A program started through winhost's entry: writes the command-line tail
// that WinMain received to the file named by PROBE_OUTPUT and answers the
// number in PROBE_RESULT as its exit code.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand) {
    const char* output = std::getenv("PROBE_OUTPUT");
    if (output != nullptr) {
        // Written aside and renamed, so that a reader never sees half of it.
        std::string partial = std::string(output) + ".tmp";
        if (FILE* file = std::fopen(partial.c_str(), "wb")) {
            std::fprintf(file, "%s\n%d\n%d\n%d", commandLine, instance == GetModuleHandleA(nullptr) ? 1 : 0,
                         previousInstance == nullptr ? 1 : 0, showCommand);
            std::fclose(file);
            std::rename(partial.c_str(), output);
        }
    }
    const char* result = std::getenv("PROBE_RESULT");
    return result != nullptr ? std::atoi(result) : 0;
}
