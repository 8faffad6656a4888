// kvrc refuses broken scripts with a message that names the line, and
// writes nothing the build could take for a result.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "machine_fixture.h"

namespace {

// Runs the kvrc binary on small scripts and judges it from outside: by exit status, by the
// messages it prints and by whether an output file appeared. Each test hands script text to
// Compile, which writes it into the machine folder, runs the tool through a shell and collects the
// results. The last of these stays in outputWritten_, which speaks only of the latest call, so a
// test reads it before compiling again.
class ResourceCompiler : public MachineTest {
protected:
    // Compiles a script; answers kvrc's exit status and its messages.
    int Compile(const std::string& script, std::string& messages) {
        std::string path = MachineFolder() + "/script.rc";
        std::ofstream(path, std::ios::binary) << script;
        std::string output = MachineFolder() + "/script.cpp";
        // A result left by an earlier call in the same test would otherwise count as this run's
        // output.
        std::remove(output.c_str());
        // popen reads standard output alone, so 2>&1 is what brings the error messages into the
        // pipe; the quotes keep paths with spaces whole.
        std::string command = "'" + BinaryPath("kvrc") + "' '" + path + "' '" + output + "' 2>&1";
        messages.clear();
        FILE* pipe = popen(command.c_str(), "r");
        char chunk[512];
        size_t got;
        while (pipe != nullptr && (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) messages.append(chunk, got);
        int status = pipe != nullptr ? pclose(pipe) : -1;
        outputWritten_ = HostExists(output);
        // A kvrc ended by a signal, or a pipe that never opened, gives -1. That matches neither 0
        // nor 1, so a crash cannot pass for a refusal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool outputWritten_ = false;
};

struct BrokenCase {
    const char* label;
    const char* script;
    // Looked for anywhere in the output, so a case may leave out the line prefix, as the one for a
    // missing END does.
    const char* message;
};

TEST_F(ResourceCompiler, BrokenScriptsAreRefusedWithTheirLine) {
    const BrokenCase cases[] = {
        {"unclosed string", "STRINGTABLE\nBEGIN\n 1, \"open\nEND\n", "script.rc:3: error: string not closed"},
        {"undefined id", "STRINGTABLE\nBEGIN\n IDS_NOWHERE, \"x\"\nEND\n", "script.rc:3: error: number expected"},
        {"duplicate string id", "STRINGTABLE\nBEGIN\n 1 \"a\"\n 1 \"b\"\nEND\n", "script.rc:4: error: duplicate string id 1"},
        {"missing include", "#include \"nowhere.h\"\n", "script.rc:1: error: cannot find include file nowhere.h"},
        {"missing file", "1 RCDATA \"nowhere.bin\"\n", "error: cannot read nowhere.bin"},
        {"unknown control", "1 DIALOG 0,0,10,10\nBEGIN\n SLIDER 1, 0,0,1,1\nEND\n",
         "script.rc:3: error: unknown control statement 'SLIDER'"},
        {"dialog without END", "1 DIALOG 0,0,10,10\nBEGIN\n LTEXT \"a\", 1, 0,0,1,1\n", "error: END expected"},
        {"duplicate resource", "1 RCDATA \"script.rc\"\n1 RCDATA \"script.rc\"\n", "error: duplicate resource"},
    };
    for (const BrokenCase& test : cases) {
        std::string messages;
        EXPECT_EQ(Compile(test.script, messages), 1) << test.label;
        EXPECT_NE(messages.find(test.message), std::string::npos) << test.label << ": " << messages;
        EXPECT_FALSE(outputWritten_) << test.label;
    }
}

TEST_F(ResourceCompiler, ConditionalsAndDefinesSelectTheText) {
    std::string messages;
    // BASE is 10, so the first branch must be taken and NEXT becomes (10 + 1), an expression used
    // as a string id. Had the #else branch been taken, its #error would make the status nonzero.
    ASSERT_EQ(Compile("#define BASE 10\n#define NEXT (BASE + 1)\n#if BASE > 5 && defined(NEXT)\n"
                      "STRINGTABLE { NEXT, \"eleven\" }\n#else\n#error not taken\n#endif\n",
                      messages),
              0)
        << messages;
    EXPECT_TRUE(outputWritten_);
}

}  // namespace
