#pragma once
// The fixture of the DOS file layer's tests: a temporary directory, and the
// host calls' log and the run's bound names cleared before and after.

#include <gtest/gtest.h>

#include "fakes/faulty_host_calls.h"
#include "fakes/test_support.h"
#include "platform/dosview/dos_platform.h"

// The entries a pattern matches, for the tests that look for no failure.
inline int CountEntries(const std::string& dosPattern) {
    platform::Failure why;
    return platform::CountEntries(dosPattern, why);
}

struct DosFilesFixture : ::testing::Test {
    void SetUp() override {
        HostCallsReset();
        platform::ForgetRun();
    }
    void TearDown() override {
        platform::CloseAllTextFiles();
        HostCallsReset();
    }
    TempDir T;
};
