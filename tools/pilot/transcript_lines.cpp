// Writes the transcript's JSON lines in winhost's forms, each flushed as it is
// written so that a run that ends early leaves what it saw.
#include "transcript_lines.h"

#include <cstdio>

namespace {

std::FILE* file = nullptr;

void Write(const std::string& line) {
    if (file == nullptr) return;
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
    std::fflush(file);
}

std::string JsonString(const std::string& utf8) {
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

}  // namespace

bool OpenTranscript(const char* path) {
    if (path == nullptr || *path == '\0') return true;
    file = std::fopen(path, "w");
    return file != nullptr;
}

void TranscriptDialogOpen(int dialogId) {
    Write("{\"event\":\"dialog\",\"id\":" + std::to_string(dialogId) + ",\"phase\":\"open\"}");
}

void TranscriptDialogEnd(int dialogId) {
    Write("{\"event\":\"dialog\",\"id\":" + std::to_string(dialogId) + ",\"phase\":\"end\"}");
}

void TranscriptText(int dialogId, int controlId, const std::string& text) {
    Write("{\"event\":\"text\",\"dialog\":" + std::to_string(dialogId) + ",\"id\":" + std::to_string(controlId) +
          ",\"text\":" + JsonString(text) + "}");
}

void TranscriptBox(int owner, const std::string& caption, const std::string& text,
                   const std::vector<std::string>& styles, const std::string& answer, bool unscripted) {
    std::string names;
    for (const std::string& name : styles) {
        if (!names.empty()) names += ",";
        names += "\"" + name + "\"";
    }
    Write("{\"event\":\"box\",\"owner\":" + (owner < 0 ? std::string("\"none\"") : std::to_string(owner)) +
          ",\"caption\":" + JsonString(caption) + ",\"text\":" + JsonString(text) + ",\"style\":[" + names +
          "],\"answer\":\"" + answer + "\",\"unscripted\":" + (unscripted ? "true" : "false") + "}");
}

void TranscriptBrowse(const std::string& title, const std::string& answer) {
    Write("{\"event\":\"browse\",\"title\":" + JsonString(title) + ",\"answer\":" + JsonString(answer) + "}");
}
