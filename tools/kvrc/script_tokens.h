// The token stream of a resource script: comments removed, #include and
// #define (with the Windows constants that scripts name built in) applied,
// macros expanded. Errors end the compiler with a message naming the line.
#ifndef TOOLS_KVRC_SCRIPT_TOKENS_H
#define TOOLS_KVRC_SCRIPT_TOKENS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kvrc {

enum class TokenKind { Number, String, Name, Punct, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;        // a name or punctuation; a string's bytes after escapes
    uint32_t number = 0;
    bool isLong = false;     // a number with the suffix L
    unsigned codePage = 1252;  // of a string's bytes
    std::string where;       // "file:line" for messages
};

struct TokenizedScript {
    std::vector<Token> tokens;
    std::vector<std::string> filesRead;  // the script and every included file
};

// Reads the script and everything it includes. includeFolders are searched
// after the including file's own folder; an <angle> include that is not
// found is skipped, as the Windows constants are built in.
TokenizedScript TokenizeScript(const std::string& path, const std::vector<std::string>& includeFolders);

[[noreturn]] void Fail(const std::string& where, const std::string& message);

}  // namespace kvrc

#endif
