// Starting a host program that this process neither waits for nor reaps.
#ifndef WINHOST_INTERNAL_DETACHED_START_H
#define WINHOST_INTERNAL_DETACHED_START_H

namespace winhost {

// The program to execute: its working folder, its arguments and
// environment (each ending in a null pointer), and a descriptor of the file
// to execute in place of argv[0], or -1.
struct ProgramLaunch {
    const char* folder;
    int image;
    char* const* argv;
    char* const* envp;
};

// Executes the program in a process of its own that nobody waits for.
// Answers 0 once it has been executed, the errno of a failed change of
// folder or exec, or -1 when the host gave no process or memory.
int StartDetached(const ProgramLaunch& program);

}  // namespace winhost

#endif  // WINHOST_INTERNAL_DETACHED_START_H
