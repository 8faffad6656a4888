// A second process on the machine named by WINHOST_MACHINE, for the registry
// tests: sets or reads a REG_SZ value, or sets one again and again until it
// is killed.
//   winhost_reg set  KEY NAME TEXT     prints the result code
//   winhost_reg get  KEY NAME          prints "ok TEXT" or "error CODE"
//   winhost_reg loop KEY NAME COUNT PADDING
//       sets NAME to "i:" PADDING times 'x' ":i" for i = 0, 1, ... (COUNT
//       times, or for ever when COUNT is 0) and prints the last result code
// KEY is a full name such as HKEY_CURRENT_USER\Software\Test.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win32.h"

namespace {

HKEY OpenFullKey(const std::string& fullName) {
    size_t slash = fullName.find('\\');
    std::string root = fullName.substr(0, slash);
    std::string rest = slash == std::string::npos ? "" : fullName.substr(slash + 1);
    HKEY base = root == "HKEY_CURRENT_USER" ? HKEY_CURRENT_USER
              : root == "HKEY_CLASSES_ROOT" ? HKEY_CLASSES_ROOT
                                            : HKEY_LOCAL_MACHINE;
    HKEY key = nullptr;
    LONG error = RegCreateKeyExA(base, rest.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS) {
        std::printf("error %ld\n", static_cast<long>(error));
        std::exit(1);
    }
    return key;
}

LONG SetText(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    std::string command = argv[1];
    HKEY key = OpenFullKey(argv[2]);
    const char* name = argv[3];
    LONG error = ERROR_SUCCESS;
    if (command == "set" && argc == 5) {
        error = SetText(key, name, argv[4]);
        std::printf("%ld\n", static_cast<long>(error));
    } else if (command == "get") {
        char text[4096] = "";
        DWORD size = sizeof(text);
        error = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size);
        if (error == ERROR_SUCCESS) std::printf("ok %s\n", text);
        else std::printf("error %ld\n", static_cast<long>(error));
    } else if (command == "loop" && argc == 6) {
        long count = std::atol(argv[4]);
        std::string padding(static_cast<size_t>(std::atol(argv[5])), 'x');
        for (long round = 0; count == 0 || round < count; ++round) {
            std::string number = std::to_string(round);
            error = SetText(key, name, number + ":" + padding + ":" + number);
            if (error != ERROR_SUCCESS) break;
        }
        std::printf("%ld\n", static_cast<long>(error));
    } else {
        return 2;
    }
    RegCloseKey(key);
    return error == ERROR_SUCCESS ? 0 : 1;
}
