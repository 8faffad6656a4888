// The preprocessor and tokenizer of resource scripts. Comments go first (a
// string may hold "//"), then each line is a directive or a line of tokens.
// Included files whose names end in .h or .c contribute their directives
// only, as a header of resource ids holds nothing else that matters.
#include "script_tokens.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "builtin_constants.h"

namespace kvrc {
namespace {

// Turns a script into one flat token list, working line by line on a Preprocessor that all files
// share. TokenizeScript loads the built-in macros and starts ProcessFile, which strips comments,
// joins continued lines and hands each line to Directive or to TokenizeLine and Expand. Include
// calls ProcessFile again, so an included file's tokens land where its #include stands, and its
// macros and code page stay in force afterwards. A line is expanded with the macros as they are
// when it is reached, so the order of lines matters. Conditions go through EvaluateCondition to
// ConditionParser, and errors end the process in Fail.
constexpr int kMaxExpansionDepth = 32;
// The script itself is depth 0, so 16 nested includes pass and the next one fails. This is what
// stops a file that includes itself without a guard.
constexpr int kMaxIncludeDepth = 16;

// One open #if. ProcessFile keeps a stack of these for each file, and only the top one is
// consulted because its active flag already takes the enclosing levels into account.
struct Conditional {
    // Whether the lines around the #if were active. Without it, an #else inside a skipped block
    // would switch its lines back on.
    bool parentActive;
    bool active;
    bool taken;  // some branch of this #if was active
};

// Macros are kept as unparsed text and tokenized at each use, so a body may name macros that are
// defined later.
struct Preprocessor {
    std::vector<std::string> includeFolders;
    std::map<std::string, std::string> macros;
    TokenizedScript result;
    unsigned codePage = 1252;
};

// A bare file name gives ".", and "/a.rc" gives an empty string, which still works because Include
// adds the slash itself.
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Returns false only when the file cannot be opened; an empty file succeeds with empty content.
// Binary mode leaves any \r in place, so later steps have to cope with it.
bool ReadFile(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    content = text.str();
    return true;
}

// Blanks out comments, keeping line breaks so that line numbers hold.
std::string StripComments(const std::string& text) {
    // A doubled quote needs no case of its own here: the first one closes the string and the
    // second opens it again, which leaves the state right for what follows.
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (size_t at = 0; at < text.size(); ++at) {
        char c = text[at];
        if (inString) {
            out.push_back(c);
            // The character after a backslash is copied along with it, so \" does not end the
            // string.
            if (c == '\\' && at + 1 < text.size() && text[at + 1] != '\n') {
                out.push_back(text[++at]);
            } else if (c == '"' || c == '\n') {
                // A line break also ends the string, so an unclosed quote cannot hide the comments
                // of the lines below. ReadString reports the missing quote later.
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            out.push_back(c);
        } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '/') {
            while (at < text.size() && text[at] != '\n') ++at;
            if (at < text.size()) out.push_back('\n');
        } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
            at += 2;
            while (at < text.size() && !(text[at] == '*' && at + 1 < text.size() && text[at + 1] == '/')) {
                if (text[at] == '\n') out.push_back('\n');
                ++at;
            }
            // The loop stops on the closing '*'. This moves to the '/', and the for loop's own
            // step moves past it.
            ++at;
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Reads one string literal whose opening quote is at `at`; leaves `at` after
// the closing quote. Inside, "" is a quote and the usual backslash escapes apply.
std::string ReadString(const std::string& line, size_t& at, const std::string& where) {
    std::string bytes;
    ++at;
    while (true) {
        if (at >= line.size()) Fail(where, "string not closed");
        char c = line[at];
        if (c == '"') {
            if (at + 1 < line.size() && line[at + 1] == '"') {
                bytes.push_back('"');
                at += 2;
                continue;
            }
            ++at;
            return bytes;
        }
        // A backslash that is the last character of the line has nothing to escape and is kept;
        // the next pass then fails because the string is not closed.
        if (c != '\\' || at + 1 >= line.size()) {
            bytes.push_back(c);
            ++at;
            continue;
        }
        char escaped = line[at + 1];
        at += 2;
        switch (escaped) {
            case 'n': bytes.push_back('\n'); break;
            case 't': bytes.push_back('\t'); break;
            case 'r': bytes.push_back('\r'); break;
            case 'a': bytes.push_back('\a'); break;
            case '\\': bytes.push_back('\\'); break;
            case '"': bytes.push_back('"'); break;
            case 'x': {
                unsigned value = 0;
                int digits = 0;
                // At most two hex digits are taken, so "\x414" is the byte 0x41 followed by the
                // character 4.
                while (digits < 2 && at < line.size() && std::isxdigit(static_cast<unsigned char>(line[at]))) {
                    value = value * 16 + static_cast<unsigned>(std::stoi(std::string(1, line[at]), nullptr, 16));
                    ++at;
                    ++digits;
                }
                bytes.push_back(static_cast<char>(value));
                break;
            }
            default:
                if (escaped >= '0' && escaped <= '7') {
                    unsigned value = static_cast<unsigned>(escaped - '0');
                    // Up to three octal digits, counting the one already read: "\101" goes 1, 8,
                    // 65 and gives 'A', while "\0" gives a zero byte.
                    for (int digits = 1; digits < 3 && at < line.size() && line[at] >= '0' && line[at] <= '7'; ++digits) {
                        value = value * 8 + static_cast<unsigned>(line[at++] - '0');
                    }
                    bytes.push_back(static_cast<char>(value));
                } else {
                    // An unknown escape keeps its backslash, so "C:\dir" comes through unchanged.
                    bytes.push_back('\\');
                    bytes.push_back(escaped);
                }
        }
    }
}

// Splits one line without looking at macros. Each token gets the given position and code page,
// which lets a macro's body carry those of the place where it is used.
std::vector<Token> TokenizeLine(const std::string& line, const std::string& where, unsigned codePage) {
    std::vector<Token> tokens;
    size_t at = 0;
    while (at < line.size()) {
        unsigned char c = static_cast<unsigned char>(line[at]);
        if (std::isspace(c)) {
            ++at;
            continue;
        }
        Token token;
        token.where = where;
        token.codePage = codePage;
        // This test has to come before the one for names, or the L of L"text" would become a name
        // of its own. The prefix is dropped, so both forms give the same token.
        if (c == '"' || ((c == 'L' || c == 'l') && at + 1 < line.size() && line[at + 1] == '"')) {
            if (c != '"') ++at;
            token.kind = TokenKind::String;
            token.text = ReadString(line, at, where);
        } else if (std::isdigit(c)) {
            size_t start = at;
            while (at < line.size() && std::isalnum(static_cast<unsigned char>(line[at]))) ++at;
            std::string text = line.substr(start, at - start);
            // Suffixes come off from the end in any order and number, so 5UL gives 5 with isLong
            // set. Hex digits are not at risk, since neither L nor U is one.
            while (!text.empty() && std::strchr("lLuU", text.back()) != nullptr) {
                if (text.back() == 'l' || text.back() == 'L') token.isLong = true;
                text.pop_back();
            }
            char* end = nullptr;
            // Base 0 follows the C prefixes: 0x10 is 16 and 010 is 8. Any character left over
            // fails, so 12ab and 09 are both rejected, as is a value above 32 bits.
            unsigned long long value = std::strtoull(text.c_str(), &end, 0);
            if (*end != '\0' || value > 0xFFFFFFFFull) Fail(where, "bad number " + line.substr(start, at - start));
            token.kind = TokenKind::Number;
            token.number = static_cast<uint32_t>(value);
        } else if (std::isalpha(c) || c == '_') {
            size_t start = at;
            while (at < line.size() && (std::isalnum(static_cast<unsigned char>(line[at])) || line[at] == '_')) ++at;
            token.kind = TokenKind::Name;
            token.text = line.substr(start, at - start);
        } else {
            // Punctuation is one character per token, so && arrives as two tokens. ConditionParser
            // puts such pairs together with IsPair.
            token.kind = TokenKind::Punct;
            token.text = std::string(1, static_cast<char>(c));
            ++at;
        }
        tokens.push_back(token);
    }
    return tokens;
}

// Appends the tokens to out with macros replaced, recursively. The set expanding holds the macros
// now being replaced, so with A defined as B and B as A, the name A ends as a plain A instead of
// looping. The name is taken out again afterwards, so a later use on the same line still expands.
void Expand(Preprocessor& state, const std::vector<Token>& tokens, std::vector<Token>& out,
            std::set<std::string>& expanding, int depth) {
    for (const Token& token : tokens) {
        auto macro = token.kind == TokenKind::Name ? state.macros.find(token.text) : state.macros.end();
        if (macro == state.macros.end() || expanding.count(token.text) != 0) {
            out.push_back(token);
            continue;
        }
        if (depth >= kMaxExpansionDepth) Fail(token.where, "macro " + token.text + " expands too deeply");
        expanding.insert(token.text);
        // The body is read with the position and code page of the use, so messages point at the
        // line that used the macro, not at its #define.
        Expand(state, TokenizeLine(macro->second, token.where, token.codePage), out, expanding, depth + 1);
        expanding.erase(token.text);
    }
}

// A small evaluator for #if: numbers, macros (undefined names are 0),
// defined(), ! ~ - unary, * / + - < > <= >= == != & | && || and parentheses.
struct ConditionParser {
    // Recursive descent, one method per precedence level from Or (loosest) down to Primary
    // (tightest). Each method leaves at on the first token it did not use. Values are long long,
    // so -1 stays negative and compares as less than 0.
    const std::vector<Token>& tokens;
    size_t at = 0;
    std::string where;

    bool Is(const char* text) const {
        return at < tokens.size() && tokens[at].kind == TokenKind::Punct && tokens[at].text == text;
    }
    bool IsPair(const char* first, const char* second) const {
        return Is(first) && at + 1 < tokens.size() && tokens[at + 1].kind == TokenKind::Punct &&
               tokens[at + 1].text == second;
    }
    long long Primary() {
        if (at >= tokens.size()) Fail(where, "incomplete #if");
        const Token& token = tokens[at++];
        if (token.kind == TokenKind::Number) return token.number;
        // Expand has already replaced the defined macros, so a name that is still here counts as
        // 0.
        if (token.kind == TokenKind::Name) return 0;
        if (token.text == "(") {
            long long value = Or();
            if (!Is(")")) Fail(where, "missing ) in #if");
            ++at;
            return value;
        }
        if (token.text == "!") return !Primary();
        if (token.text == "~") return ~Primary();
        if (token.text == "-") return -Primary();
        Fail(where, "bad #if expression");
    }
    long long Multiply() {
        long long value = Primary();
        while (Is("*") || Is("/")) {
            bool divide = Is("/");
            ++at;
            long long right = Primary();
            // Division by zero gives 0 instead of stopping the compiler.
            value = divide ? (right == 0 ? 0 : value / right) : value * right;
        }
        return value;
    }
    long long Add() {
        long long value = Multiply();
        while (Is("+") || Is("-")) {
            bool minus = Is("-");
            ++at;
            value = minus ? value - Multiply() : value + Multiply();
        }
        return value;
    }
    long long Compare() {
        long long value = Add();
        while (true) {
            // The two-character operators are tried before < and >; otherwise "<=" would be read
            // as "<" and leave a stray "=". All comparisons share one level and run left to right.
            if (IsPair("<", "=")) { at += 2; value = value <= Add(); }
            else if (IsPair(">", "=")) { at += 2; value = value >= Add(); }
            else if (IsPair("=", "=")) { at += 2; value = value == Add(); }
            else if (IsPair("!", "=")) { at += 2; value = value != Add(); }
            else if (Is("<")) { ++at; value = value < Add(); }
            else if (Is(">")) { ++at; value = value > Add(); }
            else return value;
        }
    }
    long long BitAnd() {
        long long value = Compare();
        // A doubled && is left for And. As in C, comparisons bind tighter than &: 1 & 2 == 2 is 1
        // & 1, which is 1.
        while (Is("&") && !IsPair("&", "&")) {
            ++at;
            value &= Compare();
        }
        return value;
    }
    long long BitOr() {
        long long value = BitAnd();
        while (Is("|") && !IsPair("|", "|")) {
            ++at;
            value |= BitAnd();
        }
        return value;
    }
    long long And() {
        long long value = BitOr();
        while (IsPair("&", "&")) {
            at += 2;
            // The right side is parsed before && is applied. Written inside the && it would be
            // skipped when the left is false, and its tokens would stay unread. Or does the same.
            long long right = BitOr();
            value = value && right;
        }
        return value;
    }
    long long Or() {
        long long value = And();
        while (IsPair("|", "|")) {
            at += 2;
            long long right = And();
            value = value || right;
        }
        return value;
    }
};

bool EvaluateCondition(Preprocessor& state, const std::string& text, const std::string& where) {
    std::vector<Token> raw = TokenizeLine(text, where, state.codePage);
    // defined(NAME) and defined NAME are settled before macros expand.
    std::vector<Token> settled;
    // If X is defined as 1, expanding first would turn defined(X) into defined(1) and lose the
    // name to look up. So each test becomes a number token, 1 or 0, that Expand passes through.
    for (size_t at = 0; at < raw.size(); ++at) {
        if (raw[at].kind == TokenKind::Name && raw[at].text == "defined") {
            bool parenthesised = at + 1 < raw.size() && raw[at + 1].text == "(";
            size_t nameAt = at + (parenthesised ? 2 : 1);
            if (nameAt >= raw.size()) Fail(where, "bad defined()");
            Token value = raw[at];
            value.kind = TokenKind::Number;
            value.number = state.macros.count(raw[nameAt].text) != 0 ? 1 : 0;
            settled.push_back(value);
            at = nameAt + (parenthesised ? 1 : 0);
            continue;
        }
        settled.push_back(raw[at]);
    }
    std::vector<Token> expanded;
    std::set<std::string> expanding;
    Expand(state, settled, expanded, expanding, 0);
    ConditionParser parser{expanded, 0, where};
    long long value = parser.Or();
    // Tokens left over after a full expression, as in "1 2", are an error.
    if (parser.at != expanded.size()) Fail(where, "bad #if expression");
    return value != 0;
}

std::string Trim(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// Declared early because Include and ProcessFile call each other.
void ProcessFile(Preprocessor& state, const std::string& path, int depth);

void Include(Preprocessor& state, const std::string& argument, const std::string& currentFile,
             const std::string& where, int depth) {
    if (argument.size() < 2) Fail(where, "bad #include");
    bool angled = argument[0] == '<';
    char closing = angled ? '>' : '"';
    size_t end = argument.find(closing, 1);
    if ((argument[0] != '"' && !angled) || end == std::string::npos) Fail(where, "bad #include");
    std::string name = argument.substr(1, end - 1);
    std::vector<std::string> folders;
    // Only the quoted form looks beside the including file; the angled form goes straight to the
    // include folders. The first folder that has the file wins.
    if (!angled) folders.push_back(FolderOf(currentFile));
    folders.insert(folders.end(), state.includeFolders.begin(), state.includeFolders.end());
    for (const std::string& folder : folders) {
        // An absolute name is used as it is, whichever folder is being tried.
        std::string candidate = name[0] == '/' ? name : folder + "/" + name;
        std::ifstream probe(candidate);
        if (probe) {
            ProcessFile(state, candidate, depth + 1);
            return;
        }
    }
    if (!angled) Fail(where, "cannot find include file " + name);
}

void Directive(Preprocessor& state, const std::string& line, const std::string& path, const std::string& where,
               std::vector<Conditional>& conditionals, int depth) {
    std::string body = Trim(line.substr(line.find('#') + 1));
    size_t nameEnd = 0;
    while (nameEnd < body.size() && std::isalpha(static_cast<unsigned char>(body[nameEnd]))) ++nameEnd;
    std::string name = body.substr(0, nameEnd);
    std::string rest = Trim(body.substr(nameEnd));
    bool active = conditionals.empty() || conditionals.back().active;

    if (name == "ifdef" || name == "ifndef" || name == "if") {
        bool value = false;
        // Inside a skipped block the condition is not evaluated, so an expression that would fail
        // there does no harm. The entry is pushed all the same, so that its #endif finds a match.
        if (active) {
            if (name == "if") value = EvaluateCondition(state, rest, where);
            else value = (state.macros.count(rest) != 0) == (name == "ifdef");
        }
        conditionals.push_back({active, active && value, active && value});
        return;
    }
    if (name == "elif" || name == "else") {
        if (conditionals.empty()) Fail(where, "#" + name + " without #if");
        Conditional& top = conditionals.back();
        // The order of the tests matters: once a branch was taken, or when the parent is inactive,
        // a later #elif is not evaluated at all. With #if 0, #elif 1, #else, the second branch
        // sets taken and the #else stays off.
        bool value = top.parentActive && !top.taken && (name == "else" || EvaluateCondition(state, rest, where));
        top.active = value;
        top.taken = top.taken || value;
        return;
    }
    if (name == "endif") {
        if (conditionals.empty()) Fail(where, "#endif without #if");
        conditionals.pop_back();
        return;
    }
    // Conditionals are handled above this point because they must be counted even in skipped
    // blocks; the directives below act only in active ones. An unknown directive is ignored.
    if (!active) return;
    if (name == "include") {
        Include(state, rest, path, where, depth);
    } else if (name == "define") {
        size_t end = 0;
        while (end < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[end])) || rest[end] == '_')) ++end;
        if (end == 0) Fail(where, "bad #define");
        // Macros with parameters are not expanded: resource scripts do not need them.
        if (end < rest.size() && rest[end] == '(') return;
        // A new definition silently replaces the old one, built-in constants included. A name
        // without a value is stored as empty text: it counts as defined but expands to no tokens.
        state.macros[rest.substr(0, end)] = Trim(rest.substr(end));
    } else if (name == "undef") {
        state.macros.erase(rest);
    } else if (name == "pragma") {
        unsigned codePage = 0;
        if (std::sscanf(rest.c_str(), "code_page ( %u )", &codePage) == 1 ||
            std::sscanf(rest.c_str(), "code_page(%u)", &codePage) == 1) {
            // Holds for the strings read from here on, also after returning to the including file.
            // An argument that is not a number leaves the code page unchanged.
            state.codePage = codePage;
        }
    } else if (name == "error") {
        Fail(where, "#error " + rest);
    }
}

bool IsHeaderFile(const std::string& path) {
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string extension = path.substr(dot + 1);
    // Lower-casing makes RESOURCE.H count as a header too.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "h" || extension == "hpp" || extension == "c";
}

void ProcessFile(Preprocessor& state, const std::string& path, int depth) {
    if (depth > kMaxIncludeDepth) Fail(path, "#include nested too deeply");
    std::string content;
    if (!ReadFile(path, content)) Fail(path, "cannot read the file");
    // A file that is included twice is listed twice.
    state.result.filesRead.push_back(path);
    bool headerOnly = IsHeaderFile(path);
    std::istringstream lines(StripComments(content));
    // The stack is local, so an #if must be closed in the file that opened it.
    std::vector<Conditional> conditionals;
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        std::string where = path + ":" + std::to_string(lineNumber);
        // A backslash at the end of a line continues it.
        while (!line.empty() && (line.back() == '\\' || (line.back() == '\r' && line.size() > 1 && line[line.size() - 2] == '\\'))) {
            // Cuts the backslash together with a \r behind it. The loop then tests the joined line
            // again, so several continued lines become one, and where keeps the number of the
            // first.
            line.erase(line.find_last_of('\\'));
            std::string next;
            if (!std::getline(lines, next)) break;
            ++lineNumber;
            line += next;
        }
        std::string trimmed = Trim(line);
        if (!trimmed.empty() && trimmed[0] == '#') {
            Directive(state, trimmed, path, where, conditionals, depth);
            continue;
        }
        // This comes after the directive check, so headers still define macros and skipped blocks
        // still reach their #endif.
        if (headerOnly || (!conditionals.empty() && !conditionals.back().active)) continue;
        std::set<std::string> expanding;
        Expand(state, TokenizeLine(line, where, state.codePage), state.result.tokens, expanding, 0);
    }
    if (!conditionals.empty()) Fail(path, "#if without #endif");
}

}  // namespace

// Does not return, so callers go on without handling the failure themselves.
void Fail(const std::string& where, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", where.c_str(), message.c_str());
    std::exit(1);
}

TokenizedScript TokenizeScript(const std::string& path, const std::vector<std::string>& includeFolders) {
    Preprocessor state;
    state.includeFolders = includeFolders;
    // Loaded before the script is read, so the script can redefine or #undef them. Values are
    // stored as decimal text because macros hold text.
    for (unsigned at = 0; at < kBuiltinConstantCount; ++at) {
        state.macros[kBuiltinConstants[at].name] = std::to_string(kBuiltinConstants[at].value);
    }
    ProcessFile(state, path, 0);
    // The End token, which is Token's default kind, means the list is never empty. TokenReader
    // relies on this: Peek indexes without a check, and Next stays on the last token.
    Token end;
    end.where = path + ":end";
    state.result.tokens.push_back(end);
    return state.result;
}

}  // namespace kvrc
