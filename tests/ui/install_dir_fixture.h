// A machine ready for the install-folder dialog: a distribution folder
// C:\Dist\ with SETUP.EXE, setup.kv and the seven companion files, all with
// SETUP.EXE's last-write time; drives D: and E:; the setup state as the
// driver leaves it before the dialog; and readers of what the user saw.
#ifndef TESTS_UI_INSTALL_DIR_FIXTURE_H
#define TESTS_UI_INSTALL_DIR_FIXTURE_H

#include <ostream>
#include <string>
#include <vector>

#include "held_file.h"
#include "machine_fixture.h"
#include "win32.h"

// A message box as the transcript shows it; style is the style names
// joined by spaces ("MB_OK MB_ICONERROR").
struct ShownBox {
    std::string owner;
    std::string caption;
    std::string text;
    std::string style;
    std::string answer;

    bool operator==(const ShownBox&) const = default;
};

inline void PrintTo(const ShownBox& box, std::ostream* out) {
    *out << "{owner " << box.owner << ", \"" << box.caption << "\", \"" << box.text << "\", " << box.style << ", "
         << box.answer << "}";
}

// The dialog as the user sees it at one of its waits.
struct DialogLook {
    bool seen = false;
    std::string edit;
    bool okEnabled = false;
    bool editEnabled = false;
    bool cancelEnabled = false;
    bool hasBrowse = false;
};

class InstallDirTest : public MachineTest {
protected:
    static constexpr char kSource[] = "C:\\Dist\\";
    // The seven companion files and setup.kv together hold 131071 bytes:
    // one byte short of 128 KB.
    static constexpr DWORD kDistributionBytes = 131071;

    void SetUp() override;

    // Runs the install-folder dialog from the program's resources; answers
    // its result.
    static INT_PTR RunDialog();

    // Gives a distribution file another last-write time.
    void StampDistributionFile(const char* windowsPath, FILETIME time) const;
    static FILETIME DistributionTime();

    // Adds a scripted step that looks at the dialog at its next wait (boxes
    // and the browser are passed over) and then acts on `then`.
    static void LookThen(DialogLook& look, const std::string& then);

    static std::vector<ShownBox> Boxes();
    static std::string CurrentDirectory();
    // A file's content as the machine holds it, or "(missing)".
    std::string FileAt(const char* windowsPath) const;
};

#endif
