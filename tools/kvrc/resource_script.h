// A resource script compiled to resources in their Windows binary forms.
#ifndef TOOLS_KVRC_RESOURCE_SCRIPT_H
#define TOOLS_KVRC_RESOURCE_SCRIPT_H

#include <cstdint>
#include <string>
#include <vector>

#include "script_tokens.h"
#include "text_encoding.h"

namespace kvrc {

// A resource type or name: a number, or an upper-case name.
struct ResourceId {
    bool isName = false;
    std::string name;
    uint16_t number = 0;
};

struct Resource {
    ResourceId type;
    ResourceId name;
    uint16_t language = 0;
    rcformat::Bytes data;
};

struct CompiledScript {
    std::vector<Resource> resources;
    std::vector<std::string> filesRead;  // script, includes and the files resources take
};

CompiledScript CompileScript(const std::string& path, const std::vector<std::string>& includeFolders);

// Reading tokens, shared by the statement parsers.
class TokenReader {
public:
    explicit TokenReader(const std::vector<Token>& tokens) : tokens_(tokens) {}
    const Token& Peek() const { return tokens_[at_]; }
    const Token& Next() { return at_ + 1 < tokens_.size() ? tokens_[at_++] : tokens_[at_]; }
    bool AtEnd() const { return Peek().kind == TokenKind::End; }
    bool IsName(const char* name) const;  // a name, without regard to case
    bool IsPunct(const char* text) const;
    bool Accept(const char* punctOrName);
    void Expect(const char* punctOrName);
    bool IsBegin() const { return IsName("BEGIN") || IsPunct("{"); }
    bool IsEnd() const { return IsName("END") || IsPunct("}"); }
    void ExpectBegin();
    // A number expression: numbers, unary - ~, parentheses, + - | & left to right.
    uint32_t Number();
    // A style: terms joined by |, each a number or NOT and a number that
    // clears its bits, starting from defaultStyle.
    uint32_t Style(uint32_t defaultStyle);
    std::string String();  // one string literal's bytes
    // One or more adjacent string literals, joined and converted from the
    // script's code page.
    std::u16string Text();
    void SkipMemoryOptions();
    [[noreturn]] void Error(const std::string& message) const { Fail(Peek().where, message); }

private:
    uint32_t Unary();
    const std::vector<Token>& tokens_;
    size_t at_ = 0;
};

// Statement parsers; each starts after the statement's keyword.
rcformat::Bytes ParseDialog(TokenReader& reader, bool extended);
rcformat::Bytes ParseVersionInfo(TokenReader& reader);

}  // namespace kvrc

#endif
