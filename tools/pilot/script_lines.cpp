// Reads a WINHOST_INPUT script: `box ANSWER`, `type ID TEXT`, `click ID`,
// `browse PATH` or `browse cancel`, `wait-meter N`, and `#` comments, one a
// line, as winhost's scripted user reads them.
#include "script_lines.h"

#include <windows.h>

#include <cstdlib>
#include <fstream>

namespace {

// Strips blanks, tabs and carriage returns from both ends. A text of nothing else gives "", which
// has to be caught here because substr throws when its start is npos.
std::string Trim(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

struct Answer {
    const char* name;
    int id;
};
constexpr Answer kAnswers[] = {{"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
                               {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};

ScriptStep ParseLine(const std::string& line, int number) {
    ScriptStep step;
    step.number = number;
    step.line = line;
    std::string trimmed = Trim(line);
    size_t space = trimmed.find(' ');
    std::string verb = trimmed.substr(0, space);
    // Only the first space splits, so "type 12 a b" gives the verb "type" and the argument "12 a
    // b". A line without a space gets an empty argument.
    std::string argument = space == std::string::npos ? "" : trimmed.substr(space + 1);
    if (verb == "box" || verb == "browse") {
        step.verb = verb == "box" ? StepVerb::Box : StepVerb::Browse;
        step.text = Trim(argument);
        return step;
    }
    if (verb != "type" && verb != "click" && verb != "wait-meter") return step;
    // "ID TEXT": the id, and for type the text after one space (it may be empty).
    char* end = nullptr;
    long value = std::strtol(argument.c_str(), &end, 10);
    // strtol leaves end at the start of the argument when it finds no number. That tells "click"
    // (hasId false, id 0) from "click 0" (hasId true).
    step.hasId = end != argument.c_str();
    step.id = static_cast<int>(value);
    if (verb == "type") {
        step.verb = StepVerb::Type;
        // Just one space is dropped: "12  a" keeps " a", and "12" alone gives an empty text.
        // Blanks at the end of the line went with the trim above.
        step.text = *end == ' ' ? std::string(end + 1) : std::string(end);
    } else {
        step.verb = verb == "click" ? StepVerb::Click : StepVerb::WaitMeter;
    }
    return step;
}

}  // namespace

bool ReadScript(const char* path, std::deque<ScriptStep>& steps) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before comments and blank lines are skipped, so a step's number matches the line
        // in the file.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        steps.push_back(ParseLine(line, number));
    }
    return true;
}

int AnswerId(const std::string& word) {
    for (const Answer& answer : kAnswers) {
        if (word == answer.name) return answer.id;
    }
    return 0;
}

const char* AnswerName(int id) {
    for (const Answer& answer : kAnswers) {
        if (id == answer.id) return answer.name;
    }
    // Any id outside kAnswers, including the 0 that AnswerId gives for an unknown word, reads as
    // "none".
    return "none";
}
