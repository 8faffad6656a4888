// Starting a program that is nobody's child: a middle process starts it and
// exits at once, so that the program is handed to the host's reaper and
// nothing is left for this process to reap.
//
// Neither short-lived process copies this process's memory: each is cloned
// sharing it, and the one that clones waits until its child has executed
// the program or ended. A copy of the page tables of a process that holds
// a few MB costs milliseconds, sharing them costs nothing. While they share
// it the two run only system calls, on stacks of their own, and write
// nothing but `error`; every signal stays blocked in them until the program
// is executed, so no handler of this process can run there.
#include "detached_start.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace winhost {
namespace {

constexpr size_t kStackSize = 64 * 1024;
// The kernel's signal set: 64 signals.
constexpr size_t kKernelSignalSetSize = 8;

// What the two processes read, and the error they hand back; they share it
// with the caller until the program is executed.
struct Launch {
    const ProgramLaunch* program;
    sigset_t callerMask;
    char* programStack;  // the top of the stack of the process that executes the program
    int error;           // errno of a failed chdir or exec, else 0
    bool noProcess;      // the middle could not start the program's process
};

// The clones make system calls directly: a sanitizer's wrapper of a library
// call must not run in them, on their small stacks and with this process's
// memory.
#define WINHOST_CLONE_CODE __attribute__((no_sanitize("address", "thread", "undefined"), noinline))

[[noreturn]] WINHOST_CLONE_CODE void EndClone(int status) {
    for (;;) syscall(SYS_exit_group, status);
}

WINHOST_CLONE_CODE int RunProgram(void* data) {
    Launch* launch = static_cast<Launch*>(data);
    const ProgramLaunch* program = launch->program;
    if (syscall(SYS_chdir, program->folder) != 0) {
        launch->error = errno;
        EndClone(127);
    }
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &launch->callerMask, nullptr, kKernelSignalSetSize);
    if (program->image >= 0) {
        syscall(SYS_execveat, program->image, "", program->argv, program->envp, AT_EMPTY_PATH);
    } else {
        syscall(SYS_execve, program->argv[0], program->argv, program->envp);
    }
    launch->error = errno;
    EndClone(127);
}

WINHOST_CLONE_CODE int RunMiddle(void* data) {
    Launch* launch = static_cast<Launch*>(data);
    if (clone(RunProgram, launch->programStack, CLONE_VM | CLONE_VFORK | SIGCHLD, launch) < 0) launch->noProcess = true;
    EndClone(0);
}

}  // namespace

int StartDetached(const ProgramLaunch& program) {
    void* stacks = mmap(nullptr, 2 * kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stacks == MAP_FAILED) return -1;
    char* base = static_cast<char*>(stacks);
    Launch launch{&program, {}, base + 2 * kStackSize, 0, false};
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &launch.callerMask);
    // Returns once the middle has ended, and the middle ends only once the
    // program's process has executed it or failed.
    pid_t middle = clone(RunMiddle, base + kStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &launch);
    pthread_sigmask(SIG_SETMASK, &launch.callerMask, nullptr);
    if (middle >= 0) {
        while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    munmap(stacks, 2 * kStackSize);
    if (middle < 0 || launch.noProcess) return -1;
    return launch.error;
}

}  // namespace winhost
