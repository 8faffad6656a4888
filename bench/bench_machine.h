// A machine of its own under /tmp for a benchmark program's whole run: made
// at first use (WINHOST_MACHINE names it, winhost's process state is reset)
// and removed when main's MachineRemover goes.
#ifndef BENCH_BENCH_MACHINE_H
#define BENCH_BENCH_MACHINE_H

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "winhost_testing.h"

namespace bench {

// The folder the machine is in; the machine itself is its "machine" folder.
inline const std::string& BenchMachine() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/kovalt-bench-XXXXXX";
        std::string made = mkdtemp(pattern) != nullptr ? pattern : "/tmp/kovalt-bench";
        setenv("WINHOST_MACHINE", (made + "/machine").c_str(), 1);
        winhost::testing::ResetProcess();
        winhost::testing::EnsureMachine();
        return made;
    }();
    return folder;
}

struct MachineRemover {
    ~MachineRemover() {
        std::error_code ignored;
        if (!BenchMachine().empty()) std::filesystem::remove_all(BenchMachine(), ignored);
    }
};

}  // namespace bench

#endif
