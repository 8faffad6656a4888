// The transcript's lines, one JSON object each, built from UTF-8 texts.
// winhost writes them for what a program shows; the pilot writes the same
// lines for what it sees of a Windows program from outside, so that the two
// transcripts can be compared line by line. Standard C++ alone: the pilot
// includes this next to the real Windows headers.
#ifndef WINHOST_INTERNAL_TRANSCRIPT_FORMS_H
#define WINHOST_INTERNAL_TRANSCRIPT_FORMS_H

#include <cstdio>
#include <string>
#include <vector>

namespace winhost {

// A JSON string literal of UTF-8 text.
inline std::string JsonQuoted(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// A message box and its answer; an owner below 0 is written as "none".
inline std::string BoxLine(int owner, const std::string& caption, const std::string& text,
                           const std::vector<std::string>& styles, const std::string& answer, bool unscripted) {
    std::string names;
    for (const std::string& name : styles) {
        if (!names.empty()) names += ",";
        names += "\"" + name + "\"";
    }
    return "{\"event\":\"box\",\"owner\":" + (owner < 0 ? std::string("\"none\"") : std::to_string(owner)) +
           ",\"caption\":" + JsonQuoted(caption) + ",\"text\":" + JsonQuoted(text) + ",\"style\":[" + names +
           "],\"answer\":\"" + answer + "\",\"unscripted\":" + (unscripted ? "true" : "false") + "}";
}

inline std::string DialogOpenLine(int dialogId) {
    return "{\"event\":\"dialog\",\"id\":" + std::to_string(dialogId) + ",\"phase\":\"open\"}";
}

// A dialog that ends without a result: a modeless one, or one whose result
// stays inside another process, as the pilot sees it.
inline std::string DialogEndLine(int dialogId, bool hasResult = false, long long result = 0) {
    std::string line = "{\"event\":\"dialog\",\"id\":" + std::to_string(dialogId) + ",\"phase\":\"end\"";
    if (hasResult) line += ",\"result\":" + std::to_string(result);
    return line + "}";
}

inline std::string TextLine(int dialogId, int controlId, const std::string& text) {
    return "{\"event\":\"text\",\"dialog\":" + std::to_string(dialogId) + ",\"id\":" + std::to_string(controlId) +
           ",\"text\":" + JsonQuoted(text) + "}";
}

inline std::string ExecLine(const std::string& command, unsigned result) {
    return "{\"event\":\"exec\",\"command\":" + JsonQuoted(command) + ",\"result\":" + std::to_string(result) + "}";
}

inline std::string BrowseLine(const std::string& title, const std::string& answer) {
    return "{\"event\":\"browse\",\"title\":" + JsonQuoted(title) + ",\"answer\":" + JsonQuoted(answer) + "}";
}

}  // namespace winhost

#endif  // WINHOST_INTERNAL_TRANSCRIPT_FORMS_H
