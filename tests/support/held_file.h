// A file held open by another process on the same machine (the program
// winhost_hold_file), as a loaded DLL or an open document holds its file:
// for a given time, or until the object goes.
#ifndef TESTS_SUPPORT_HELD_FILE_H
#define TESTS_SUPPORT_HELD_FILE_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

class HeldFile {
public:
    // Status() is the holder's first line: "ready" once the file is open, or
    // "error N".
    HeldFile(const std::string& holder, const char* path, int flags, int milliseconds = 10000) {
        int toChild[2] = {-1, -1};
        int fromChild[2] = {-1, -1};
        if (pipe2(toChild, O_CLOEXEC) != 0) return;
        if (pipe2(fromChild, O_CLOEXEC) != 0) {
            close(toChild[0]);
            close(toChild[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        std::string flagText = std::to_string(flags);
        std::string timeText = std::to_string(milliseconds);
        char* argv[] = {const_cast<char*>(holder.c_str()), const_cast<char*>(path), flagText.data(), timeText.data(),
                        nullptr};
        if (posix_spawn(&pid_, holder.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        input_ = toChild[1];
        char c = '\0';
        while (read(fromChild[0], &c, 1) == 1 && c != '\n') status_.push_back(c);
        close(fromChild[0]);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() { Release(); }

    const std::string& Status() const { return status_; }

    void Release() {
        if (input_ >= 0) close(input_);
        input_ = -1;
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::string status_;
};

#endif
