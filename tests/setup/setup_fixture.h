// A fresh machine with the setup's state prepared as the driver leaves it
// before its stages run, and the transcript's boxes at hand.
#ifndef TESTS_SETUP_SETUP_FIXTURE_H
#define TESTS_SETUP_SETUP_FIXTURE_H

#include <string>
#include <vector>

#include "machine_fixture.h"
#include "setup/setup_state.h"

class SetupTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ResetSetupState();
        SetupState.instance = GetModuleHandleA(nullptr);
        LoadStringA(SetupState.instance, 1021, SetupState.caption, kCaptionSize);
    }

    static std::vector<std::string> Boxes() {
        std::vector<std::string> boxes;
        for (const std::string& line : winhost::testing::Transcript()) {
            if (line.find("\"event\":\"box\"") != std::string::npos) boxes.push_back(line);
        }
        return boxes;
    }

    static bool Contains(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

    // A top-level window of its own class, as another program's window
    // stands in this process (the product's, the tray tool's, File Manager's).
    static HWND MakeTopLevelWindow(const char* className) {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = className;
        RegisterClassA(&windowClass);
        return CreateWindowExA(0, className, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr),
                               nullptr);
    }

    // True when a key exists under a root.
    static bool KeyExists(HKEY root, const char* path) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
};

#endif
