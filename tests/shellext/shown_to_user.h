// What the hand-over showed the user, read back from the transcript: the
// dialog's text changes and the message boxes, each with the fields that
// tests compare.
#ifndef TESTS_SHELLEXT_SHOWN_TO_USER_H
#define TESTS_SHELLEXT_SHOWN_TO_USER_H

#include <cstdlib>
#include <string>
#include <vector>

struct TextChange {
    int dialog;
    int id;
    std::string text;
};

struct ShownBox {
    std::string owner;
    std::string caption;
    std::string text;
    std::string style;  // the JSON array as written, e.g. ["MB_OK","MB_ICONERROR"]
    std::string answer;
};

// The value of "key" in one transcript line: a string's text with its
// escapes undone, else the raw value (a number, or an array up to its "]").
inline std::string TranscriptField(const std::string& line, const std::string& key) {
    std::string marker = "\"" + key + "\":";
    size_t at = line.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    std::string value;
    if (at < line.size() && line[at] == '[') {
        size_t end = line.find(']', at);
        return end == std::string::npos ? line.substr(at) : line.substr(at, end + 1 - at);
    }
    if (at >= line.size() || line[at] != '"') {
        size_t end = line.find_first_of(",}", at);
        return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    for (++at; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] != '\\' || at + 1 >= line.size()) {
            value.push_back(line[at]);
            continue;
        }
        char escaped = line[++at];
        switch (escaped) {
        case 'n': value.push_back('\n'); break;
        case 't': value.push_back('\t'); break;
        case 'r': value.push_back('\r'); break;
        case 'u':
            value.push_back(static_cast<char>(std::strtol(line.substr(at + 1, 4).c_str(), nullptr, 16)));
            at += 4;
            break;
        default: value.push_back(escaped);
        }
    }
    return value;
}

inline bool IsEvent(const std::string& line, const char* kind) {
    return line.find(std::string("{\"event\":\"") + kind + "\"") == 0;
}

inline std::vector<TextChange> TextChanges(const std::vector<std::string>& lines) {
    std::vector<TextChange> changes;
    for (const std::string& line : lines) {
        if (!IsEvent(line, "text")) continue;
        changes.push_back({std::atoi(TranscriptField(line, "dialog").c_str()), std::atoi(TranscriptField(line, "id").c_str()),
                           TranscriptField(line, "text")});
    }
    return changes;
}

inline std::vector<ShownBox> Boxes(const std::vector<std::string>& lines) {
    std::vector<ShownBox> boxes;
    for (const std::string& line : lines) {
        if (!IsEvent(line, "box")) continue;
        boxes.push_back({TranscriptField(line, "owner"), TranscriptField(line, "caption"), TranscriptField(line, "text"),
                         TranscriptField(line, "style"), TranscriptField(line, "answer")});
    }
    return boxes;
}

#endif
