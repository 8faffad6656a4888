// A second process for the scripted-user tests: it asks two questions in
// message boxes and prints the answers, so that WINHOST_INPUT and
// WINHOST_TRANSCRIPT are seen as a real run sees them.
#include <cstdio>

#include "win32.h"

int main() {
    int first = MessageBoxA(nullptr, "Install Kovalt?", "Kovalt Setup", MB_YESNO | MB_ICONQUESTION);
    int second = MessageBoxA(nullptr, "Retry?", "Kovalt Setup", MB_RETRYCANCEL | MB_ICONERROR);
    int third = MessageBoxA(nullptr, "Done.", nullptr, MB_OK);
    std::printf("%d %d %d\n", first, second, third);
    return 0;
}
