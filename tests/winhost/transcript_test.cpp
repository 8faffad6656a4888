// The transcript: dialogs opened and ended, every change of a control's text,
// texts escaped as JSON, the file named by WINHOST_TRANSCRIPT, and a whole
// scripted run in a second process.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_template_writer.h"
#include "machine_fixture.h"
#include "transcript.h"
#include "win32.h"

namespace {

using Transcripts = MachineTest;

// Each step here leaves its own transcript line, so the order of the calls fixes the order the
// test expects. The initial text is set before the scripted typing replaces it, and the box is
// answered before EndDialog supplies the result.
INT_PTR CALLBACK FolderProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemTextA(dialog, 101, "C:\\Kovalt");
        return TRUE;
    }
    // The low word of wParam holds the control's id. IDOK is 1, so the scripted "click 1" arrives
    // here.
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        SetDlgItemTextA(dialog, 107, "Say \"yes\"\n\tthen wait: caf\xE9");
        SetDlgItemTextA(dialog, 107, "Say \"yes\"\n\tthen wait: caf\xE9");  // unchanged: not a change
        MessageBoxA(dialog, "Sure?", "Kovalt Setup", MB_YESNO);
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

TEST_F(Transcripts, DialogTextsAndBoxesAreWrittenInOrder) {
    DialogTemplateWriter layout = FolderDialogTemplate();
    // The script is queued beforehand because the dialog call returns only after the dialog has
    // ended. The typing and the click are used in the dialog, and "box no" answers the message box
    // that the click brings up.
    winhost::testing::ScriptUser({"type 101 D:\\Apps", "click 1", "box no"});
    EXPECT_EQ(winhost::testing::DialogBoxWithId(100, layout.Bytes(), nullptr, FolderProcedure, 0), 1);
    // Raw strings keep the doubled backslashes that JSON needs. The fourth line is an ordinary
    // literal because it has to contain the real bytes 0xC3 0xA9, the UTF-8 form of the single
    // ANSI byte 0xE9 that the procedure passes.
    std::vector<std::string> expected = {
        R"({"event":"dialog","id":100,"phase":"open"})",
        R"({"event":"text","dialog":100,"id":101,"text":"C:\\Kovalt"})",
        R"({"event":"text","dialog":100,"id":101,"text":"D:\\Apps"})",
        "{\"event\":\"text\",\"dialog\":100,\"id\":107,\"text\":\"Say \\\"yes\\\"\\n\\tthen wait: caf\xC3\xA9\"}",
        R"({"event":"box","owner":100,"caption":"Kovalt Setup","text":"Sure?","style":["MB_YESNO"],"answer":"no","unscripted":false})",
        R"({"event":"dialog","id":100,"phase":"end","result":1})",
    };
    EXPECT_EQ(winhost::testing::Transcript(), expected);
}

INT_PTR CALLBACK QuietProcedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Only EndDialog supplies a result, so a dialog closed by DestroyWindow gets an end line without
// the "result" field, as opposed to one with a result of zero.
TEST_F(Transcripts, ModelessDialogEndsWithoutAResultWhenDestroyed) {
    DialogTemplateWriter layout(WS_POPUP | WS_CAPTION, 10, 19, 188, 70, "");
    layout.Item({"Static", "", 104, WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 18, 188, 8});
    HWND dialog = winhost::testing::CreateDialogWithId(300, layout.Bytes(), nullptr, QuietProcedure, 0);
    // The control starts with an empty text, so this counts as a change and is written.
    SetDlgItemTextA(dialog, 104, "kovalt32.ex_");
    DestroyWindow(dialog);
    EXPECT_EQ(winhost::testing::Transcript(),
              (std::vector<std::string>{R"({"event":"dialog","id":300,"phase":"open"})",
                                        R"({"event":"text","dialog":300,"id":104,"text":"kovalt32.ex_"})",
                                        R"({"event":"dialog","id":300,"phase":"end"})"}));
}

TEST_F(Transcripts, FileNamedByTheEnvironmentHoldsTheSameLines) {
    std::string path = MachineFolder() + "/transcript.jsonl";
    // The variable is set before the reset so that the new process state starts with the path in
    // place. It is removed again after the boxes, to keep later tests from writing to this file.
    setenv("WINHOST_TRANSCRIPT", path.c_str(), 1);
    winhost::testing::ResetProcess();
    MessageBoxA(nullptr, "one", "Kovalt Setup", MB_OK);
    MessageBoxA(nullptr, "two", "Kovalt Setup", MB_OK);
    unsetenv("WINHOST_TRANSCRIPT");
    std::string joined;
    // Every line in the file ends in a newline, the last one included.
    for (const std::string& line : winhost::testing::Transcript()) joined += line + "\n";
    EXPECT_EQ(ReadHostFile(path), joined);
    // Without this count the comparison above would also pass if both sides were empty.
    EXPECT_EQ(winhost::testing::Transcript().size(), 2u);
}

// A program keeps its transcript in memory only for the tests that read it:
// an install of thousands of files would otherwise grow by a line per file.
TEST_F(Transcripts, AProgramThatIsNotATestKeepsNoLinesInMemory) {
    std::string path = MachineFolder() + "/unkept.jsonl";
    setenv("WINHOST_TRANSCRIPT", path.c_str(), 1);
    winhost::testing::ResetProcess();
    winhost::KeepTranscriptLines(false);
    DialogTemplateWriter layout(WS_POPUP | WS_CAPTION, 10, 19, 188, 70, "");
    layout.Item({"Static", "", 104, WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 18, 188, 8});
    HWND dialog = winhost::testing::CreateDialogWithId(300, layout.Bytes(), nullptr, QuietProcedure, 0);
    // The number makes each text differ from the one before. Setting the same text again would
    // write no line, and the file would fall short of its 1000 text lines.
    for (int i = 0; i < 1000; ++i) SetDlgItemTextA(dialog, 104, ("member" + std::to_string(i)).c_str());
    DestroyWindow(dialog);
    // The lines are fetched while keeping is still off; it is then switched back on, because other
    // tests in this process read their transcript from memory.
    std::vector<std::string> kept = winhost::TranscriptLines();
    winhost::KeepTranscriptLines(true);
    unsetenv("WINHOST_TRANSCRIPT");

    EXPECT_TRUE(kept.empty());
    std::ifstream file(path);
    int lines = 0;
    for (std::string line; std::getline(file, line);) ++lines;
    EXPECT_EQ(lines, 1002);  // open, 1000 texts, end: the file still has every line
}

TEST_F(Transcripts, ScriptFileDrivesASecondProcess) {
    std::string script = MachineFolder() + "/input.txt";
    std::string transcript = MachineFolder() + "/run.jsonl";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the second process opens it. Comments, indented ones too, and blank lines are
    // skipped, which leaves two answers for the probe's three boxes.
    std::ofstream(script) << "# the first question\nbox no\n\n   # indented comment\nbox retry\n";
    std::string command = "WINHOST_MACHINE='" + MachineFolder() + "' WINHOST_INPUT='" + script +
                          "' WINHOST_TRANSCRIPT='" + transcript + "' '" + BinaryPath("window_script_probe") +
                          "' </dev/null >'" + MachineFolder() + "/out.txt'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The numbers are the button ids returned by the three boxes: IDNO is 7, IDRETRY 4 and IDOK 1.
    // The third box finds the script used up and takes its default, so its line alone says
    // "unscripted":true.
    EXPECT_EQ(ReadHostFile(MachineFolder() + "/out.txt"), "7 4 1\n");
    std::istringstream lines(ReadHostFile(transcript));
    std::vector<std::string> seen;
    for (std::string line; std::getline(lines, line);) seen.push_back(line);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        R"({"event":"box","owner":"none","caption":"Kovalt Setup","text":"Install Kovalt?","style":["MB_YESNO","MB_ICONQUESTION"],"answer":"no","unscripted":false})",
                        R"({"event":"box","owner":"none","caption":"Kovalt Setup","text":"Retry?","style":["MB_RETRYCANCEL","MB_ICONERROR"],"answer":"retry","unscripted":false})",
                        R"({"event":"box","owner":"none","caption":"Error","text":"Done.","style":["MB_OK"],"answer":"ok","unscripted":true})"}));
}

// With no script and an empty standard input, each box returns its default button. Only the first
// number differs from the scripted run: Yes, IDYES or 6, is the default there, while Retry and OK
// are the defaults of the other two.
TEST_F(Transcripts, NobodyAtTheKeyboardGivesEveryDefault) {
    std::string command = "WINHOST_MACHINE='" + MachineFolder() + "' '" + BinaryPath("window_script_probe") +
                          "' </dev/null >'" + MachineFolder() + "/out.txt'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadHostFile(MachineFolder() + "/out.txt"), "6 4 1\n");
}

}  // namespace
