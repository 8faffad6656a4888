// Named mutexes shared by the machine's processes: a name exists while any
// handle to it is open, in this process or another, and a process that ends,
// even killed, lets go of its handles.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "machine_fixture.h"

namespace {

constexpr char kName[] = "Kovalt Setup Running";

class Mutexes : public MachineTest {
protected:
    // Runs the mutex probe with "create" and answers the last error it saw.
    static long CreateInAnotherProcess(const std::string& name) {
        std::string command = "'" + BinaryPath("winhost_mutex") + "' create '" + name + "'";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return -1;
        long error = -1;
        if (std::fscanf(pipe, "%ld", &error) != 1) error = -1;
        pclose(pipe);
        return error;
    }
};

TEST_F(Mutexes, NameLivesUntilItsLastHandleCloses) {
    HANDLE first = CreateMutexA(nullptr, FALSE, kName);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE second = CreateMutexA(nullptr, TRUE, kName);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(CreateInAnotherProcess(kName), ERROR_ALREADY_EXISTS);

    EXPECT_TRUE(CloseHandle(first));
    EXPECT_EQ(CreateInAnotherProcess(kName), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_EQ(CreateInAnotherProcess(kName), ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(second));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Names differ in case; the machine has one session, so the global and the
// local namespace are the plain one.
TEST_F(Mutexes, NamesAndNamespaces) {
    HANDLE held = CreateMutexA(nullptr, FALSE, "Global\\Kovalt Setup Running");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(CreateInAnotherProcess(kName), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(CreateInAnotherProcess("Local\\Kovalt Setup Running"), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(CreateInAnotherProcess("KOVALT SETUP RUNNING"), ERROR_SUCCESS);
    EXPECT_EQ(CreateInAnotherProcess("a/b%c"), ERROR_SUCCESS);
    CloseHandle(held);

    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Global\\one\\two"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, std::string(MAX_PATH + 1, 'm').c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    HANDLE unnamed = CreateMutexA(nullptr, FALSE, nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(CloseHandle(unnamed));
}

// A holder killed without closing its handle frees the name.
TEST_F(Mutexes, KilledHolderLetsGo) {
    int toProbe[2];
    int fromProbe[2];
    ASSERT_EQ(pipe(toProbe), 0);
    ASSERT_EQ(pipe(fromProbe), 0);
    std::string probe = BinaryPath("winhost_mutex");
    pid_t child = fork();
    if (child == 0) {
        dup2(toProbe[0], STDIN_FILENO);
        dup2(fromProbe[1], STDOUT_FILENO);
        close(toProbe[1]);
        close(fromProbe[0]);
        execl(probe.c_str(), probe.c_str(), "hold", kName, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toProbe[0]);
    close(fromProbe[1]);
    char answer[16] = {};
    // The probe prints once it holds the name.
    ASSERT_GT(read(fromProbe[0], answer, sizeof answer - 1), 0);
    EXPECT_EQ(std::string(answer), "0\n");

    HANDLE mutex = CreateMutexA(nullptr, FALSE, kName);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(mutex);

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(toProbe[1]);
    close(fromProbe[0]);
    mutex = CreateMutexA(nullptr, FALSE, kName);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(mutex);
}

}  // namespace
