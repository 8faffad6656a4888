// The engine tests' machine, progress window and transcript readers.
#include "engine_fixture.h"

#include <cstdlib>
#include <cstring>
#include <random>

#include "setup/setup_state.h"
#include "ui/progress_window.h"
#include "winhost_testing.h"

namespace {

constexpr char kWindowClass[] = "EngineTestProgress";
ProgressLog* activeLog = nullptr;

LRESULT CALLBACK TestProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (activeLog != nullptr && message == PDM_SETFILENAME) {
        activeLog->fileNames.push_back(reinterpret_cast<const char*>(lParam));
        return 0;
    }
    if (activeLog != nullptr && message == PDM_PROGRESS) {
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
        if (index < report) return 0;
        if (throughFlag) {
            SetupState.cancelRequested = 1;
            return 0;
        }
        return 1;
    };
    Run(request);
    log.onProgress = nullptr;
    SetupState.cancelRequested = 0;
}

void EngineTest::TearDown() {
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

std::vector<std::string> EngineTest::BoxField(const std::string& field) const {
    std::vector<std::string> values;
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

bool EngineTest::OpensExclusively(const char* windowsPath) {
    HFILE file = _lopen(windowsPath, OF_READWRITE | OF_SHARE_EXCLUSIVE);
    if (file == HFILE_ERROR) return false;
    _lclose(file);
    return true;
}

Selection::Selection(const std::vector<std::string>& names) {
    SelectionEntry** link = &first_;
    for (const std::string& name : names) {
        auto* entry = static_cast<SelectionEntry*>(std::calloc(1, sizeof(SelectionEntry) + name.size()));
        std::memcpy(entry->name, name.c_str(), name.size() + 1);
        *link = entry;
        link = &entry->next;
    }
}

Selection::~Selection() {
    while (first_ != nullptr) {
        SelectionEntry* next = first_->next;
        std::free(first_);
        first_ = next;
    }
}

zipwriter::Member Stored(const std::string& name, const std::string& data) {
    zipwriter::Member member;
    member.name = name;
    member.data = data;
    member.method = 0;
    return member;
}

zipwriter::Member Deflated(const std::string& name, const std::string& data, int level) {
    zipwriter::Member member;
    member.name = name;
    member.data = data;
    member.method = 8;
    member.level = level;
    return member;
}

std::string SampleText(size_t size, unsigned seed) {
    static const char* const kWords[] = {"archive ", "member ", "window ", "header ", "kovalt ", "setup\n",
                                         "deflate ", "stored ", "block ", "install "};
    std::mt19937 generator(seed);
    std::string text;
    while (text.size() < size) text += kWords[generator() % 10];
    text.resize(size);
    return text;
}

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}

std::string WithLocalSizes(std::string archive) {
    auto word = [&](size_t at) { return static_cast<size_t>(static_cast<uint8_t>(archive[at]) | (static_cast<uint8_t>(archive[at + 1]) << 8)); };
    auto dword = [&](size_t at) { return word(at) | (word(at + 2) << 16); };
    size_t end = archive.rfind("PK\x05\x06");
    size_t central = dword(end + 16);
    size_t entries = word(end + 10);
    for (size_t i = 0; i < entries; ++i) {
        size_t local = dword(central + 42);
        // CRC, compressed and uncompressed size: 12 bytes at 16 in the
        // central record, at 14 in the local header.
        for (size_t k = 0; k < 12; ++k) archive[local + 14 + k] = archive[central + 16 + k];
        central += 46 + word(central + 28) + word(central + 30) + word(central + 32);
    }
    return archive;
}
