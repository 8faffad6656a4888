// Reads and seeks on a handle that reads ahead (opened for reading, denying
// writes to others) give the file's true bytes and positions, as an
// unbuffered handle does: each sequence runs on both kinds of handle and is
// checked against a model of the file.
#include <algorithm>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "win32.h"

namespace {

using ReadAhead = MachineTest;

constexpr LONG kFileSize = 3 * 65536 + 1234;

struct Step {
    enum Kind { Read, Seek } kind;
    LONG amount;     // bytes to read, or the seek's offset
    int origin = 0;  // for a seek
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

Step Read(LONG bytes) { return {Step::Read, bytes}; }
Step Seek(LONG offset, int origin) { return {Step::Seek, offset, origin}; }

std::string FileBytes() {
    std::string bytes(kFileSize, '\0');
    unsigned value = 12345;
    for (char& byte : bytes) {
        value = value * 1103515245u + 12345u;
        byte = static_cast<char>(value >> 16);
    }
    return bytes;
}

// A byte-wise scan forwards the way a reader resynchronises on a signature:
// step back three bytes after each four-byte read.
std::vector<Step> ScanFrom(LONG start, int count) {
    std::vector<Step> steps = {Seek(start, FILE_BEGIN)};
    for (int at = 0; at < count; ++at) {
        steps.push_back(Read(4));
        steps.push_back(Seek(-3, FILE_CURRENT));
    }
    return steps;
}

// Runs the steps on a handle and checks each result against the model.
void RunSequence(HFILE file, const Sequence& sequence, const std::string& content, const char* handleKind) {
    LONG position = 0;
    int index = 0;
    for (const Step& step : sequence.steps) {
        SCOPED_TRACE(std::string(sequence.name) + " on " + handleKind + ", step " + std::to_string(index++));
        if (step.kind == Step::Read) {
            std::string got(static_cast<size_t>(step.amount), '\0');
            UINT count = _lread(file, got.data(), static_cast<UINT>(step.amount));
            LONG left = position < kFileSize ? kFileSize - position : 0;
            LONG expected = step.amount < left ? step.amount : left;
            ASSERT_EQ(count, static_cast<UINT>(expected));
            got.resize(count);
            EXPECT_EQ(got, content.substr(static_cast<size_t>(std::min(position, kFileSize)), count));
            position += expected;
            continue;
        }
        LONG base = step.origin == FILE_BEGIN ? 0 : step.origin == FILE_CURRENT ? position : kFileSize;
        LONG target = base + step.amount;
        SetLastError(0);
        LONG result = _llseek(file, step.amount, step.origin);
        if (target < 0) {
            EXPECT_EQ(result, HFILE_ERROR);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
            continue;
        }
        ASSERT_EQ(result, target);
        position = target;
    }
    // Wherever the sequence ended, the handle's position is the model's.
    EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), position);
}

TEST_F(ReadAhead, ReadsAndSeeksGiveTheFilesTrueBytesAndPositions) {
    const std::string content = FileBytes();
    SeedFile("C:\\data.bin", content);
    const std::vector<Sequence> sequences = {
        {"small reads across the buffer's edge",
         {Read(4), Read(26), Read(10), Read(28672), Read(28672), Read(28672), Read(4), Read(65536), Read(1)}},
        {"large read after small ones", {Read(4), Read(26), Read(100000), Read(4), Read(65535), Read(3)}},
        {"large read that starts the handle", {Read(65536), Read(7), Read(131072)}},
        {"seeks back into and out of the buffer",
         {Seek(70000, FILE_BEGIN), Read(10), Seek(-5, FILE_CURRENT), Read(10), Seek(-100, FILE_CURRENT), Read(200),
          Seek(65536, FILE_CURRENT), Read(4), Seek(70000, FILE_BEGIN), Read(4), Seek(0, FILE_CURRENT), Read(4)}},
        {"negative seek refused with the position kept",
         {Read(30), Seek(-31, FILE_CURRENT), Read(4), Seek(-1, FILE_BEGIN), Read(4), Seek(-kFileSize - 1, FILE_END),
          Read(4)}},
        {"reads at and past the end",
         {Seek(-10, FILE_END), Read(4), Read(100), Read(4), Seek(10, FILE_END), Read(4), Seek(-3, FILE_CURRENT),
          Read(4), Seek(-20, FILE_END), Read(70000)}},
        {"seek from the end into the buffer", {Seek(-70, FILE_END), Read(4), Seek(-60, FILE_END), Read(8)}},
        {"byte-wise scan", ScanFrom(65530, 40)},
        {"byte-wise scan up to the end", ScanFrom(kFileSize - 30, 40)},
    };
    for (const Sequence& sequence : sequences) {
        HFILE buffered = _lopen("C:\\data.bin", OF_READ | OF_SHARE_DENY_WRITE);
        ASSERT_NE(buffered, HFILE_ERROR);
        RunSequence(buffered, sequence, content, "a read-ahead handle");
        EXPECT_EQ(_lclose(buffered), 0);
        HFILE plain = _lopen("C:\\data.bin", OF_READ);
        ASSERT_NE(plain, HFILE_ERROR);
        RunSequence(plain, sequence, content, "a plain handle");
        EXPECT_EQ(_lclose(plain), 0);
    }
}

}  // namespace
