// The setup's report of one member as the progress window takes it: the
// member's name set on the window, one progress report, and the message
// pump that paints the name's label (and the Meter when it moves). This is
// all the setup does at a member's start beyond what kvextract does, so its
// cost per member is most of the distance between the two programs in the
// whole-process benchmark, measured here without the file work around it.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "resource.h"
#include "setup/setup_state.h"
#include "ui/progress_window.h"
#include "util/message_drain.h"
#include "win32.h"

namespace {

using bench::BenchMachine;
using bench::MachineRemover;

// Names of the length and kind of the benchmark corpus's (19 characters on
// average), each different from the one before.
constexpr std::array<const char*, 8> kStems = {"stdio.h", "libasound.so.2.0.0", "copyright", "alloca.h",
                                              "changelog.Debian.gz", "libQt5Widgets.so.5", "argp.h", "README"};

// What a member's file work does to the caches between two reports: a
// member's data streamed through (copied and summed), here 1 MiB.
std::vector<uint32_t>& Streamed() {
    static std::vector<uint32_t> data(1 << 18, 1);
    return data;
}

uint32_t StreamData() {
    std::vector<uint32_t>& data = Streamed();
    uint32_t sum = 0;
    for (uint32_t& word : data) {
        word = word * 3 + 1;
        sum += word;
    }
    return sum;
}

void BM_MemberReport(benchmark::State& state) {
    BenchMachine();
    ResetSetupState();
    SetupState.instance = GetModuleHandleA(nullptr);
    LoadStringA(SetupState.instance, 1021, SetupState.caption, kCaptionSize);
    RegisterMeterClass(SetupState.instance);
    HWND window = CreateDialogParamA(SetupState.instance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, ProgressDlgProc, 0);
    if (window == nullptr) {
        state.SkipWithError("the progress window was not created");
        return;
    }
    SetupState.progressWindow = window;
    ShowWindow(window, SW_SHOW);
    DrainMessages();
    // The Meter moves by a unit every few members, as on a payload of
    // thousands of small members.
    SendDlgItemMessageA(window, ID_METER, MTM_SETRANGE, 20000, 0);
    long member = 0;
    std::array<char, 64> name{};
    for (auto _ : state) {
        ++member;
        std::snprintf(name.data(), name.size(), "%05ld-%s", member % 100000,
                      kStems[static_cast<size_t>(member) % kStems.size()]);
        if (state.range(0) != 0) benchmark::DoNotOptimize(StreamData());
        SendMessageA(window, PDM_SETFILENAME, 0, reinterpret_cast<LPARAM>(name.data()));
        SendMessageA(window, PDM_PROGRESS, static_cast<WPARAM>(member / 3 % 20000), 0);
        DrainMessages();
    }
    state.SetItemsProcessed(state.iterations());
    DestroyWindow(window);
}
BENCHMARK(BM_MemberReport)->Arg(0)->Arg(1);

void BM_DataAlone(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(StreamData());
}
BENCHMARK(BM_DataAlone);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MachineRemover remover;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
