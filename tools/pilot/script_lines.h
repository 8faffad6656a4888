// The pilot's script: the lines of a WINHOST_INPUT script read into steps,
// in the grammar of winhost's scripted user.
#ifndef TOOLS_PILOT_SCRIPT_LINES_H
#define TOOLS_PILOT_SCRIPT_LINES_H

#include <deque>
#include <string>

enum class StepVerb { Box, Type, Click, Browse, WaitMeter, Unknown };

struct ScriptStep {
    StepVerb verb = StepVerb::Unknown;
    int number = 0;       // the line's number in the script, from 1
    std::string line;     // the line as written, for messages
    int id = 0;           // type and click: the control; wait-meter: the position
    bool hasId = false;
    std::string text;     // type: the text (UTF-8); box: the answer; browse: the path or "cancel"
};

// Reads the script file (UTF-8). Comments and blank lines are dropped; a
// line that fits no verb is kept as Unknown so that it is reported where
// the program waits for it. Answers false when the file cannot be read.
bool ReadScript(const char* path, std::deque<ScriptStep>& steps);

// The button id of a box answer ("ok", "cancel", "yes", ...), 0 for none.
int AnswerId(const std::string& word);
const char* AnswerName(int id);

#endif
