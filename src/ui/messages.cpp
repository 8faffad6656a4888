// Message texts from the string table and the boxes that show them. Texts too
// long for one string resource continue in the next id: a string that begins
// with "!" goes on in the string after it.
#include "ui/messages.h"

#include <array>
#include <cstdarg>

#include "setup/setup_state.h"
#include "util/util.h"

namespace {

constexpr int kResultSize = 516;
constexpr int kPieceSize = 514;
constexpr int kJoinedLimit = 512;
constexpr int kFormatSize = 512;
constexpr int kTextSize = 1024;
constexpr int kResultCount = 3;
constexpr char kContinuation = '!';

std::array<std::array<char, kResultSize>, kResultCount> results;
int rotation = 0;

void ShowInternalError(const char* format, UINT id) {
    std::array<char, 128> text{};
    wsprintfA(text.data(), format, static_cast<int>(id));
    MessageBoxA(nullptr, text.data(), nullptr, MB_ICONERROR);
}

}  // namespace

const char* LoadMessageText(UINT id) {
    char* result = results[rotation].data();
    rotation = (rotation + 1) % kResultCount;
    result[0] = '\0';

    std::array<char, kPieceSize> piece{};
    for (;;) {
        int length = LoadStringA(SetupState.instance, id, piece.data(), kPieceSize);
        if (length <= 0) {
            ShowInternalError("Internal error: string resource not found: %d", id);
            return result;
        }
        if (lstrlenA(result) + length > kJoinedLimit) {
            ShowInternalError("Internal error: string resource too long: %d", id);
            return result;
        }
        if (piece[0] != kContinuation) {
            lstrcatA(result, piece.data());
            return result;
        }
        lstrcatA(result, piece.data() + 1);
        ++id;
    }
}

// ShowMessage formats one string as it stands and does not join continued
// ones: its formats are single strings, and the callers of a continued text
// join it with LoadMessageText and show it themselves.
int ShowMessage(HWND owner, UINT id, UINT style, ...) {
    std::array<char, kFormatSize> format{};
    std::array<char, kTextSize> text{};
    LoadStringA(SetupState.instance, id, format.data(), kFormatSize);
    va_list arguments;
    va_start(arguments, style);
    wvsprintfA(text.data(), format.data(), arguments);
    va_end(arguments);
    // The formatter cuts a text beyond its limit byte by byte; a cut through
    // a double-byte character leaves its first byte alone at the end.
    char* last = LastChar(text.data());
    if (IsDBCSLeadByte(static_cast<BYTE>(*last)) && last[1] == '\0') *last = '\0';
    return MessageBoxA(owner, text.data(), SetupState.caption, style);
}
