// A fresh machine for each test: a temporary machine folder named by
// WINHOST_MACHINE, winhost's process state reset around the test, and
// helpers to seed files, registry and profile entries and to read them back.
#ifndef TESTS_SUPPORT_MACHINE_FIXTURE_H
#define TESTS_SUPPORT_MACHINE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "winhost_testing.h"

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The machine's host folder.
    const std::string& MachineFolder() const { return machineFolder_; }

    // The host path of a Windows path on this machine (the last component
    // need not exist).
    std::string Host(const char* windowsPath) const;

    // Writes a file at a Windows path (folders on the way are created).
    void SeedFile(const char* windowsPath, const std::string& content) const;
    static std::string ReadHostFile(const std::string& hostPath);
    bool HostExists(const std::string& hostPath) const;

    // Appends REGEDIT4 text (without the header line) to registry.reg.
    void SeedRegistry(const std::string& regedit4Text) const;
    std::string RegistryText() const;

    // Replaces machine.ini's line key= in a section, or adds it.
    void SetMachineSetting(const std::string& section, const std::string& key, const std::string& value) const;

    // A program of the test build, by name, in build/bin.
    static std::string BinaryPath(const std::string& name);

private:
    std::string machineFolder_;
};

#endif
