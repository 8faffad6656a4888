// The engine tests' machine, progress window and transcript readers.
#include "engine_fixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "setup/setup_state.h"
#include "ui/progress_window.h"
#include "winhost_testing.h"

namespace {

// Stands between a test and the engine: SetUp makes a window whose procedure records the engine's
// reports in the running test's log, and LayDown turns a table case into files on the machine and
// a request for them. The window procedure is a free function, so it reaches the log through
// activeLog, which is set only between SetUp and TearDown. Message boxes are read back afterwards
// by scanning the transcript's JSON lines.
constexpr char kWindowClass[] = "EngineTestProgress";
ProgressLog* activeLog = nullptr;

LRESULT CALLBACK TestProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (activeLog != nullptr && message == PDM_SETFILENAME) {
        activeLog->fileNames.push_back(reinterpret_cast<const char*>(lParam));
        return 0;
    }
    if (activeLog != nullptr && message == PDM_PROGRESS) {
        // The report is logged before onProgress answers, so a cancel at index 3 leaves four
        // entries.
        size_t index = activeLog->progress.size();
        activeLog->progress.push_back(wParam);
        return activeLog->onProgress ? activeLog->onProgress(index) : 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The text of a JSON string value that starts at text[position] (after
// its opening quote); enough for the transcript's own escapes.
std::string JsonValue(const std::string& text, size_t position) {
    std::string value;
    for (size_t i = position; i < text.size() && text[i] != '"'; ++i) {
        // Taking an escape's second character here keeps \" from ending the value in the loop
        // condition.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            value += text[i];
            continue;
        }
        char escaped = text[++i];
        switch (escaped) {
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        case 'u': value += static_cast<char>(std::strtol(text.substr(i + 1, 4).c_str(), nullptr, 16)); i += 4; break;
        default: value += escaped; break;
        }
    }
    return value;
}

}  // namespace

void EngineTest::SetUp() {
    MachineTest::SetUp();
    ResetSetupState();
    SetupState.instance = GetModuleHandleA(nullptr);
    // A user who answers every box with its default button.
    winhost::testing::ScriptUser({});
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = TestProgressProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassA(&windowClass);
    window = CreateWindowA(kWindowClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    activeLog = &log;
}

void EngineTest::RunCancelledAt(ExtractRequest& request, size_t report, bool throughFlag) {
    SetupState.cancelRequested = 0;
    log.progress.clear();
    log.onProgress = [report, throughFlag](size_t index) -> LRESULT {
        // Every report from this index on asks for the cancel, not just the one at it.
        if (index < report) return 0;
        if (throughFlag) {
            SetupState.cancelRequested = 1;
            // Answering 0 leaves the flag as the only sign of the cancel.
            return 0;
        }
        return 1;
    };
    Run(request);
    log.onProgress = nullptr;
    SetupState.cancelRequested = 0;
}

void EngineTest::TearDown() {
    // Cleared first, so that messages sent during DestroyWindow no longer reach the log.
    activeLog = nullptr;
    if (window != nullptr) DestroyWindow(window);
    MachineTest::TearDown();
}

ExtractRequest EngineTest::Request(const char* archivePath, const char* destFolder) {
    ExtractRequest request = {};
    request.archivePath = archivePath;
    request.destFolder = destFolder;
    request.progressWindow = window;
    return request;
}

ExtractRequest EngineTest::LayDown(const EngineCase& c, const CasePlaces& places, std::string& archivePath) {
    // Seeding a file and deleting it leaves an empty destination folder, even for a case with
    // nothing in inDest.
    std::string keep = places.dest + "\\.keep";
    SeedFile(keep.c_str(), "");
    DeleteFileA(keep.c_str());
    // A case without a maker writes no archive, so its request names whatever the pack folder
    // holds, perhaps nothing.
    if (c.archive) SeedFile((places.pack + "\\" + c.storedAs).c_str(), c.archive());
    for (const auto& [name, bytes] : c.inDest) SeedFile((places.dest + "\\" + name).c_str(), bytes);
    // Read-only: the owner's write bit gone, as winhost keeps the attribute.
    for (const std::string& name : c.readOnlyInDest) chmod(Host((places.dest + "\\" + name).c_str()).c_str(), 0444);
    archivePath = places.pack + "\\" + c.RequestedName();
    ExtractRequest request = Request(archivePath.c_str(), places.dest.c_str());
    request.crcCheck = c.crcCheck ? 1 : 0;
    request.keepFolders = c.keepFolders ? 1 : 0;
    request.hasPassword = c.hasPassword ? 1 : 0;
    // This points into the case itself, so c must outlive the request too.
    request.password = c.password.c_str();
    return request;
}

std::vector<std::string> EngineTest::BoxField(const std::string& field) const {
    std::vector<std::string> values;
    // The key ends with the value's opening quote: for text it is 8 characters long, and JsonValue
    // starts right after them.
    const std::string key = "\"" + field + "\":\"";
    for (const std::string& line : winhost::testing::Transcript()) {
        if (line.find("\"event\":\"box\"") == std::string::npos) continue;
        size_t at = line.find(key);
        if (at != std::string::npos) values.push_back(JsonValue(line, at + key.size()));
    }
    return values;
}

std::vector<std::string> EngineTest::BoxTexts() const { return BoxField("text"); }
std::vector<std::string> EngineTest::BoxCaptions() const { return BoxField("caption"); }

// Also false when the file is missing or cannot be written.
bool EngineTest::OpensExclusively(const char* windowsPath) {
    HFILE file = _lopen(windowsPath, OF_READWRITE | OF_SHARE_EXCLUSIVE);
    if (file == HFILE_ERROR) return false;
    _lclose(file);
    return true;
}

Selection::Selection(const std::vector<std::string>& names) {
    // link is the pointer to fill next, first_ and then each entry's next, which keeps the order
    // of names.
    SelectionEntry** link = &first_;
    for (const std::string& name : names) {
        // Zeroed memory leaves the last entry's next null, which ends the list.
        auto* entry = static_cast<SelectionEntry*>(std::calloc(1, sizeof(SelectionEntry) + name.size()));
        std::memcpy(entry->name, name.c_str(), name.size() + 1);
        *link = entry;
        link = &entry->next;
    }
}

Selection::~Selection() {
    while (first_ != nullptr) {
        // Read before the entry is freed.
        SelectionEntry* next = first_->next;
        std::free(first_);
        first_ = next;
    }
}
