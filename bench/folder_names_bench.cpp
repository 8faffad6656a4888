// winhost's file calls in a folder of thousands of long names that hold '~'
// (names that are not 8.3 names and so have aliases): creating them one by
// one, opening each by its alias, and one search over the folder. The cost
// per file should not grow with the folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_machine.h"
#include "win32.h"

namespace {

namespace fs = std::filesystem;

using bench::BenchMachine;
using bench::MachineRemover;

// Five-digit padding gives every name the same length, so 7 becomes "Setup member ~00007.txt"; the
// space and the long stem keep it from being an 8.3 name.
std::string LongName(long k) {
    char name[48];
    std::snprintf(name, sizeof(name), "C:\\Many\\Setup member ~%05ld.txt", k);
    return name;
}

// The stem gives up characters as the number grows, so that both fit in eight: 7 gives
// SETUPM~7.TXT, 1000 gives SET~1000.TXT. The number k matches the k-th file only if CreateAll
// filled an empty folder in ascending order.
std::string Alias(long k) {
    std::string number = "~" + std::to_string(k);
    return "C:\\Many\\" + std::string("SETUPM").substr(0, 8 - number.size()) + number + ".TXT";
}

// Works on the host folder behind C:\Many directly, without winhost's file calls.
void FreshFolder() {
    std::string host = BenchMachine() + "/machine/drive_c/Many";
    fs::remove_all(host);
    fs::create_directories(host);
}

void CreateAll(long count) {
    for (long k = 1; k <= count; ++k) {
        HFILE file = _lcreat(LongName(k).c_str(), 0);
        if (file != HFILE_ERROR) _lclose(file);
    }
}

void CreateTildeNames(benchmark::State& state) {
    long count = state.range(0);
    for (auto _ : state) {
        // Removing the previous iteration's files stays out of the measured time; without it,
        // later iterations would reopen existing files instead of creating new ones.
        state.PauseTiming();
        FreshFolder();
        state.ResumeTiming();
        CreateAll(count);
    }
    // Counting files rather than passes makes the rates for 1000, 2000 and 4000 files directly
    // comparable.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(CreateTildeNames)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void OpenByAlias(benchmark::State& state) {
    long count = state.range(0);
    FreshFolder();
    CreateAll(count);
    for (auto _ : state) {
        for (long k = 1; k <= count; ++k) {
            HFILE file = _lopen(Alias(k).c_str(), OF_READ);
            if (file == HFILE_ERROR) {
                state.SkipWithError("an alias did not open its file");
                return;
            }
            _lclose(file);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(OpenByAlias)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void SearchWithAliases(benchmark::State& state) {
    long count = state.range(0);
    FreshFolder();
    CreateAll(count);
    for (auto _ : state) {
        WIN32_FIND_DATAA data{};
        HANDLE search = FindFirstFileA("C:\\Many\\*.txt", &data);
        long found = 0;
        if (search != INVALID_HANDLE_VALUE) {
            // FindFirstFileA has already delivered a match, so it is counted before the next one
            // is asked for.
            do ++found;
            while (FindNextFileA(search, &data));
            FindClose(search);
        }
        // A failed search leaves found at 0 and ends up here too, as would a file reported twice.
        if (found != count) state.SkipWithError("the search missed files");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(SearchWithAliases)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Declared first so that the early return below also removes the machine.
    MachineRemover remover;
    BenchMachine();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
