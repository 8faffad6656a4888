// A stand-in for the product's main program in the sample distribution. The
// setup starts it with its install switches as its last act; the stand-in
// records the switches it received into install.log in its current folder
// (the install folder, which the setup makes current before the start) and
// says in one line that the installation was handed over.
#include <cstdio>

int main(int argc, char** argv) {
    std::FILE* log = std::fopen("install.log", "w");
    if (log != nullptr) {
        for (int at = 1; at < argc; ++at) std::fprintf(log, "%s\n", argv[at]);
        std::fclose(log);
    }
    std::printf("Kovalt: the installation was handed over with %d switch%s.\n", argc - 1, argc == 2 ? "" : "es");
    return 0;
}
