// The host's limits, each reported with its own words: a file-size limit is
// no full disk, a read-only file system no refusal of access, and so on. One
// line without a screen, the board as it was.

#include "run/run_fixture.h"

#include <cstring>

namespace {

struct Limit {
    const char* Label;
    HostCall Call;
    const char* PathPart;
    int Errno;
};

const Limit Limits[] = {
    {"FileTooLarge", HostCall::Write, NewFile, EFBIG},        {"NoSpaceOrNoInodes", HostCall::Open, NewFile, ENOSPC},
    {"QuotaSpent", HostCall::Write, NewFile, EDQUOT},         {"ReadOnlyFileSystem", HostCall::Open, NewFile, EROFS},
    {"TooManyOpenFiles", HostCall::Open, NewFile, EMFILE},    {"NameTooLong", HostCall::Open, NewFile, ENAMETOOLONG},
    {"NoMemoryInTheKernel", HostCall::Open, NewFile, ENOMEM},
};

class HostLimit : public BoardRun, public ::testing::WithParamInterface<Limit> {};

TEST_P(HostLimit, IsNamedInTheSystemsOwnWords) {
    const Limit& l = GetParam();
    Levels({"Twit", "Sysop", "Guest"});
    HostFaults.push_back(FailCall(l.Call, l.PathPart, 1, l.Errno));
    FakeConsoleReset();
    {
        ChangeDir here(Board.Path);
        EXPECT_EQ(RunProgramWith({"--sort"}), 1);
    }
    ASSERT_TRUE(HostFaults[0].Fired);
    const std::string& err = Fake.PrintedErrors;
    EXPECT_EQ(err.rfind("lvlorder: ", 0), 0u) << err;
    EXPECT_NE(err.find(std::string(NewFile) + ": " + std::strerror(l.Errno) + "\n"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_FALSE(Board.Exists(NewFile));
}

INSTANTIATE_TEST_SUITE_P(Each, HostLimit, ::testing::ValuesIn(Limits),
                         [](const ::testing::TestParamInfo<Limit>& info) { return std::string(info.param.Label); });

} // namespace
