// The engine's archive table: archives as the engine tests make them (our
// ZIP writer over zlib, Python's zipfile, hand-made damage) and what
// extracting each must give: the outcome, the texts of the message boxes in
// order, the files left in the destination. Plain data and makers, free of
// winhost, so that every runner uses the very same table: the engine in the
// test process on winhost (unzip_tests) and kvextract.exe under Wine
// (wine_tests).
#ifndef TESTS_UNZIP_ENGINE_CASES_H
#define TESTS_UNZIP_ENGINE_CASES_H

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "zipwriter/zip_writer.h"

// Member shorthands.
zipwriter::Member Stored(const std::string& name, const std::string& data);
zipwriter::Member Deflated(const std::string& name, const std::string& data, int level = 6);

// An archive whose members carry data descriptors, with the CRC and the
// sizes also written into each local header (copied from the central
// directory), as a writer does that seeks back over its headers: the walker
// reads them from the local header.
std::string WithLocalSizes(std::string archive);

// Text that compresses somewhat, of a given size, different per seed.
std::string SampleText(size_t size, unsigned seed = 1);
// Bytes that do not compress.
std::string RandomBytes(size_t size, unsigned seed = 1);

// The archive with one byte replaced.
std::string WithByte(std::string bytes, size_t offset, char value);

// An archive with a large member among small ones (the worker equivalence
// tests' kinds): stored or deflated, plain or encrypted, and kinds with a
// fault of their own in a later member. late.txt exists in the destination
// before every run, holding kPreviousFile.
struct ArchiveKind {
    const char* name;
    std::vector<zipwriter::Member> members;
    size_t largeSize;  // the large member's output, in bytes
    size_t largeIndex;
};
constexpr char kKindPassword[] = "open sesame";
constexpr char kPreviousFile[] = "the previous installation's file";
std::vector<ArchiveKind> ArchiveKinds();
// The archive's bytes, with the later faults that the writer cannot make.
std::string ArchiveBytes(const ArchiveKind& kind);

// zlib's levels and strategies, and the contents (sizes around the window
// and the output block, text and random bytes) that each deflates.
struct ZlibCase {
    const char* name;
    int level;
    int strategy;
};
const std::vector<ZlibCase>& ZlibCases();
std::vector<std::string> ZlibContents();
std::vector<zipwriter::Member> ZlibMembers(const ZlibCase& zlibCase);

// An archive written by Python's zipfile (python3 run as a program): a
// folder entry, docs/readme.txt deflated, bin/raw.bin stored, an empty
// member and best.txt deflated at level 9. Empty when Python failed.
std::string PythonZipfileArchive();

// Where a run puts its files: the archive's folder and the destination
// folder, Windows paths without a trailing backslash (C:\pack and C:\out on
// winhost's machine).
struct CasePlaces {
    std::string pack;
    std::string dest;
};

enum class CaseOutcome { Extracted, Failed };

struct EngineCase {
    std::string name;
    std::function<std::string()> archive;  // makes the archive's bytes
    std::string storedAs = "data.zip";     // its file name in the pack folder
    std::string requested;                 // the name the request gives (ANSI); empty: storedAs
    bool crcCheck = false;
    bool keepFolders = false;
    bool hasPassword = false;  // else the built-in password is in force
    std::string password;
    std::map<std::string, std::string> inDest;  // files in the destination before the run
    std::vector<std::string> readOnlyInDest;    // among them, those that are read-only

    // What the run must give.
    CaseOutcome outcome = CaseOutcome::Extracted;
    // The message boxes' texts in order (UTF-8, as the user reads them); an
    // empty function: none.
    std::function<std::vector<std::string>(const CasePlaces&)> boxes;
    std::map<std::string, std::string> files;  // names in the destination and their bytes afterwards
    std::vector<std::string> absent;           // names that must not be in the destination

    std::string RequestedName() const { return requested.empty() ? storedAs : requested; }
    std::vector<std::string> Boxes(const CasePlaces& places) const {
        return boxes ? boxes(places) : std::vector<std::string>{};
    }
};

// The whole table; the cases with one message box and a failure are the
// engine's messages (MessageCases).
const std::vector<EngineCase>& EngineCases();
std::vector<EngineCase> MessageCases();

// Test names for GoogleTest's messages.
inline void PrintTo(const ArchiveKind& kind, std::ostream* os) { *os << kind.name; }
inline void PrintTo(const ZlibCase& zlibCase, std::ostream* os) { *os << zlibCase.name; }
inline void PrintTo(const EngineCase& engineCase, std::ostream* os) { *os << engineCase.name; }

#endif  // TESTS_UNZIP_ENGINE_CASES_H
