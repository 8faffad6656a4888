// The file names of the distribution and of what it installs, for the
// setup's stages and for the tool that assembles a distribution. Windows
// compares file names without regard to case; the case here is the one the
// program writes and shows.
#ifndef SRC_SETUP_DISTRIBUTION_FILES_H
#define SRC_SETUP_DISTRIBUTION_FILES_H

// In the distribution folder.
constexpr char kSetupProgram[] = "SETUP.EXE";
constexpr char kPayloadName[] = "setup.kv";

// The main program: the payload carries it under a name that cannot be
// started, and it takes its own name only once everything else is in place.
constexpr char kMainProgram[] = "KOVALT32.EXE";
constexpr char kExtractedMainProgram[] = "kovalt32.ex_";

// The shell extension's stub DLL, which the setup carries as a resource, and
// its worker DLL, which the payload carries.
constexpr char kStubDll[] = "KVSHLSTB.DLL";
constexpr char kWorkerDll[] = "kvshlex1.dll";

// The old 16-bit edition's program and the help file, found in an install folder.
constexpr char k16BitProgram[] = "kovalt.exe";
constexpr char kHelpFile[] = "kovalt.hlp";

// The product's folder under Program Files; the names of its folders and
// programs begin with the prefix, in any case.
constexpr char kProductFolder[] = "Kovalt";
constexpr char kProductPrefix[] = "kovalt";
constexpr int kProductPrefixLength = sizeof kProductPrefix - 1;

#endif
