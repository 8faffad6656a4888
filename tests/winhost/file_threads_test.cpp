// The file calls from several threads at once, each on its own handles, the
// way an extractor splits its work: one thread reads the archive, one writes,
// stamps and closes the output files while the main thread creates them,
// opens and deletes others. Each thread keeps its own last error.
#include <sys/stat.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine_fixture.h"
#include "win32.h"

namespace {

using FileThreads = MachineTest;

// Runs three threads against the file calls and checks that neither data, handles nor last errors
// mix. The reader seeks and reads one archive repeatedly; the main thread creates output files and
// passes their handles through a locked queue to the writer, which fills, stamps and closes them.
// Meanwhile the main thread provokes errors and recreates a scratch file. Both threads are joined
// before their fault counts and the finished files are examined.
constexpr int kOutputFiles = 150;
constexpr size_t kInputSize = 300000;
constexpr uint64_t kStampTicks = 133488864000000000ULL;  // 2024-01-01 00:00 UTC
constexpr uint64_t kUnixEpochTicks = 116444736000000000ULL;
// Each worker plants its own mark as last error before its calls. Finding another value afterwards
// means that a successful call changed it or that another thread's error leaked in.
constexpr DWORD kReaderMark = 7001;
constexpr DWORD kWriterMark = 7002;

std::string InputBytes() {
    std::string bytes(kInputSize, '\0');
    // Each byte is computed from its offset, so any slice read back can be compared with the same
    // slice in memory. Offset 1 gives 7919 >> 5 = 247, stored as one char.
    for (size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>((at * 7919) >> 5);
    return bytes;
}

std::string OutputText(int index) { return "output file " + std::to_string(index) + "\n"; }

// Handles the main thread has created, for the writer to finish.
struct HandleQueue {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::pair<int, HFILE>> handles;
    bool done = false;
};

TEST_F(FileThreads, ThreadsWorkOnTheirOwnHandlesAtOnce) {
    const std::string input = InputBytes();
    SeedFile("C:\\In\\archive.bin", input);
    SeedFile("C:\\Out\\old.txt", "");
    HFILE archive = _lopen("C:\\In\\archive.bin", OF_READ | OF_SHARE_DENY_WRITE);
    ASSERT_NE(archive, HFILE_ERROR);

    // A plain int is enough: only the reader changes it, and the main thread looks at it after the
    // join. The same holds for writerFaults.
    int readerFaults = 0;
    std::thread reader([&] {
        std::vector<char> piece(28672);
        for (int pass = 0; pass < 40; ++pass) {
            // Passes start at shifting offsets: pass 1 at 4099, pass 25 at 102475 % 100000 = 2475.
            // The start stays below the input size.
            LONG start = static_cast<LONG>((pass * 4099) % 100000);
            if (_llseek(archive, start, FILE_BEGIN) != start) ++readerFaults;
            // One round reads 30 bytes and then 28672, so the offset advances by 28702 to match
            // the file position. From start 0 the last round begins at 287020, and its second read
            // returns only the remaining 12950 bytes.
            for (LONG at = start; at < static_cast<LONG>(kInputSize); at += static_cast<LONG>(piece.size()) + 30) {
                SetLastError(kReaderMark);
                std::string small(30, '\0');
                UINT got = _lread(archive, small.data(), 30);
                UINT more = _lread(archive, piece.data(), static_cast<UINT>(piece.size()));
                if (got == static_cast<UINT>(HFILE_ERROR) || more == static_cast<UINT>(HFILE_ERROR)) {
                    ++readerFaults;
                    break;
                }
                // Comparing by the counts actually returned lets the short reads at the end of the
                // file pass.
                if (small.substr(0, got) != input.substr(static_cast<size_t>(at), got) ||
                    std::string(piece.data(), more) != input.substr(static_cast<size_t>(at) + got, more)) {
                    ++readerFaults;
                }
                if (GetLastError() != kReaderMark) ++readerFaults;
            }
        }
    });

    HandleQueue queue;
    int writerFaults = 0;
    std::thread writer([&] {
        for (;;) {
            std::unique_lock<std::mutex> hold(queue.lock);
            queue.ready.wait(hold, [&] { return queue.done || !queue.handles.empty(); });
            // Tested after the wait, an empty queue can only mean done is set. Handles still
            // queued at that moment are therefore finished before the thread ends.
            if (queue.handles.empty()) return;
            auto [index, file] = queue.handles.front();
            queue.handles.pop_front();
            // Released before the file calls, so the main thread can keep queueing while this one
            // writes.
            hold.unlock();
            SetLastError(kWriterMark);
            std::string text = OutputText(index);
            if (_lwrite(file, text.data(), static_cast<UINT>(text.size())) != text.size()) ++writerFaults;
            FILETIME stamp{static_cast<DWORD>(kStampTicks), static_cast<DWORD>(kStampTicks >> 32)};
            // The stamp follows the write, since writing would move the last-write time again. The
            // int handle is widened through LONG_PTR to pass as a HANDLE.
            if (!SetFileTime(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(file)), nullptr, nullptr, &stamp)) {
                ++writerFaults;
            }
            if (GetLastError() != kWriterMark) ++writerFaults;
            if (_lclose(file) != 0) ++writerFaults;
        }
    });

    for (int index = 0; index < kOutputFiles; ++index) {
        std::string name = "C:\\Out\\File" + std::to_string(index) + ".txt";
        HFILE file = _lcreat(name.c_str(), 0);
        ASSERT_NE(file, HFILE_ERROR) << name;
        {
            std::lock_guard<std::mutex> hold(queue.lock);
            // From here the writer owns the handle and closes it; the main thread must not use it
            // again.
            queue.handles.emplace_back(index, file);
        }
        queue.ready.notify_one();
        SetLastError(0);
        EXPECT_EQ(_lopen("C:\\Out\\missing.txt", OF_READ), HFILE_ERROR);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        HFILE scratch = _lcreat("C:\\Out\\scratch.tmp", 0);
        EXPECT_NE(scratch, HFILE_ERROR);
        char byte = 0;
        // A new file is empty, so reading through the creating handle succeeds with 0 bytes rather
        // than failing.
        EXPECT_EQ(_lread(scratch, &byte, 1), 0u);
        _lclose(scratch);
        EXPECT_TRUE(DeleteFileA("C:\\Out\\scratch.tmp"));
    }
    {
        std::lock_guard<std::mutex> hold(queue.lock);
        // Set under the lock, so the writer cannot miss it between testing its condition and going
        // to sleep.
        queue.done = true;
    }
    queue.ready.notify_one();
    writer.join();
    reader.join();
    // Closed only after the join, as the reader uses this handle until it ends.
    _lclose(archive);

    EXPECT_EQ(readerFaults, 0);
    EXPECT_EQ(writerFaults, 0);
    for (int index = 0; index < kOutputFiles; ++index) {
        std::string host = Host(("C:\\Out\\File" + std::to_string(index) + ".txt").c_str());
        EXPECT_EQ(ReadHostFile(host), OutputText(index)) << host;
        struct stat info {};
        ASSERT_EQ(stat(host.c_str(), &info), 0) << host;
        // Ticks are 100 ns, so dividing by 10000000 gives seconds: 17044128000000000 ticks become
        // 1704412800.
        EXPECT_EQ(static_cast<uint64_t>(info.st_mtim.tv_sec), (kStampTicks - kUnixEpochTicks) / 10000000) << host;
    }
    EXPECT_FALSE(HostExists(Host("C:\\Out\\scratch.tmp")));
}

}  // namespace
