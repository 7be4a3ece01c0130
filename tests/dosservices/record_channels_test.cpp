// Record file channels on real files in temporary directories.

#include "dosservices/record_channels.h"

#include "fakes/faulty_host_calls.h"
#include "fakes/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint16_t ShareDenyNone = 64;

struct RecordChannels : ::testing::Test {
    void SetUp() override { HostCallsReset(); }
    void TearDown() override { HostCallsReset(); }

    std::uint16_t Open(const std::string& name, std::uint16_t action = 2) {
        std::uint16_t handle = 0, eCode = 99;
        OpenChannel(action, T.Dos(name) + '\0', ShareDenyNone + action, 0, handle, eCode, why);
        EXPECT_EQ(eCode, 0);
        return handle;
    }
    void Close(std::uint16_t handle) {
        std::uint16_t eCode = 99;
        OpenChannel(0, "", 0, 0, handle, eCode, why);
        EXPECT_EQ(eCode, 0);
    }
    // Transfers text at offset; the text is what was read, cut to the count.
    std::uint16_t Transfer(std::uint16_t handle, std::uint16_t action, std::int32_t offset, std::string& text) {
        std::uint16_t count = std::uint16_t(text.size()), eCode = 99;
        TransferBlock(handle, action, offset, reinterpret_cast<unsigned char*>(text.data()), count, eCode, why);
        EXPECT_EQ(eCode, 0);
        if (action == 0) text.resize(count);
        return count;
    }
    TempDir T;
    platform::Failure why; // what each service hands back with its ECode
};

int CallsOf(HostCall call) {
    int n = 0;
    for (const HostLogEntry& e : HostLog) n += e.Call == call;
    return n;
}

} // namespace

TEST_F(RecordChannels, DosVersionIsFiveSoSharingIsDenyNone) {
    std::uint16_t version = 0;
    DosVersion(version);
    EXPECT_EQ(version, 500);
    EXPECT_EQ(SharingMode(), 64);
}

TEST_F(RecordChannels, EmptyNameClosesWhateverTheAction) {
    T.Write("MAKEWILD.DAT", "x");
    std::uint16_t handle = Open("MAKEWILD.DAT", 0);
    std::uint16_t kept = handle, eCode = 99;
    OpenChannel(5, std::string(1, '\0'), 0, 0, handle, eCode, why);
    EXPECT_EQ(eCode, 0);
    EXPECT_EQ(handle, kept); // left for the caller to clear
    std::uint16_t rc = 99;
    CloseHandle(handle, rc);
    EXPECT_EQ(rc, 6); // it is closed
}

TEST_F(RecordChannels, UnknownOpenActionRefusedWithoutTouchingAnything) {
    std::uint16_t handle = 1234, eCode = 0;
    OpenChannel(5, T.Dos("NEW.DAT") + '\0', ShareDenyNone, 0, handle, eCode, why);
    EXPECT_EQ(eCode, 1);
    EXPECT_EQ(handle, 1234);
    EXPECT_FALSE(T.Exists("NEW.DAT"));
    EXPECT_TRUE(HostLog.empty());
}

TEST_F(RecordChannels, RefusedOpensKeepTheHandleWord) {
    T.Write("SECLEVEL.OLD", "records");
    ASSERT_EQ(::chmod(T.File("SECLEVEL.OLD").c_str(), 0444), 0);
    // Root opens a read-only file for writing all the same; there the refusal
    // the file system would give is forced.
    if (::geteuid() == 0) HostFaults = {{HostCall::Open, "SECLEVEL.OLD", 1, EACCES}};
    // With each ECode comes what explains it: the file and the host's words,
    // its own for each refusal, and none for an open that is done.
    struct Case {
        std::string Name;
        std::uint16_t Action, OpenMode, ECode;
        std::string Why;
    } cases[] = {
        {"NONE.DAT", 0, ShareDenyNone + 0, 258, "NONE.DAT: No such file or directory"},
        {"NODIR\\NONE.DAT", 0, ShareDenyNone + 0, 259, "NODIR/NONE.DAT: No such directory"},
        {"NODIR\\SECLEVEL.DAT", 1, ShareDenyNone + 1, 259, "NODIR/SECLEVEL.DAT: No such directory"},
        {"SECLEVEL.OLD", 2, ShareDenyNone + 2, 261, "SECLEVEL.OLD: Permission denied"},
        {"SECLEVEL.OLD", 0, ShareDenyNone + 3, 268, "SECLEVEL.OLD: Invalid access code 3"},
        {"SECLEVEL.OLD", 0, 0, 0, ""}, // compatibility mode reads it too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name + " action " + std::to_string(c.Action));
        std::uint16_t handle = 4321, eCode = 99;
        OpenChannel(c.Action, T.Dos(c.Name) + '\0', c.OpenMode, 0, handle, eCode, why);
        EXPECT_EQ(eCode, c.ECode);
        const std::string words = why.Text();
        if (c.Why.empty())
            EXPECT_EQ(words, "");
        else
            EXPECT_EQ(words.substr(words.size() - std::min(words.size(), c.Why.size())), c.Why);
        if (c.ECode != 0) {
            EXPECT_EQ(handle, 4321);
        } else {
            EXPECT_GE(handle, 5);
            Close(handle);
        }
    }
}

TEST_F(RecordChannels, CreateTruncatesAndOpensForReadingAndWriting) {
    T.Write("SECLEVEL.DAT", "old contents");
    std::uint16_t handle = Open("seclevel.dat", 1);
    std::string text = "NEW";
    EXPECT_EQ(Transfer(handle, 1, 0, text), 3);
    std::string back(10, ' ');
    EXPECT_EQ(Transfer(handle, 0, 1, back), 2);
    EXPECT_EQ(back, "EW");
    Close(handle);
    EXPECT_EQ(T.Read("SECLEVEL.DAT"), "NEW");
}

TEST_F(RecordChannels, UnknownTransferActionMovesNothing) {
    T.Write("SECLEVEL.OLD", "records");
    std::uint16_t handle = Open("SECLEVEL.OLD");
    HostLog.clear();
    unsigned char buffer[4] = {1, 2, 3, 4};
    std::uint16_t count = 4, eCode = 0;
    TransferBlock(handle, 2, 3, buffer, count, eCode, why);
    EXPECT_EQ(eCode, 3);
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(HostLog.empty());
    Close(handle);
    EXPECT_EQ(T.Read("SECLEVEL.OLD"), "records");
}

TEST_F(RecordChannels, ShortFileFillsOnlyTheStartOfTheHeaderBuffer) {
    T.Write("MAKEWILD.DAT", std::string(100, 'M'));
    std::uint16_t handle = Open("MAKEWILD.DAT", 0);
    std::string header(1280, ' ');
    std::uint16_t count = 1280, eCode = 99;
    TransferBlock(handle, 0, 0, reinterpret_cast<unsigned char*>(header.data()), count, eCode, why);
    EXPECT_EQ(eCode, 0);
    EXPECT_EQ(count, 100);
    EXPECT_EQ(header, std::string(100, 'M') + std::string(1180, ' '));
    for (std::int32_t offset : {100, 5000}) { // at and past the end
        std::string rest(10, ' ');
        EXPECT_EQ(Transfer(handle, 0, offset, rest), 0);
    }
    Close(handle);
}

TEST_F(RecordChannels, OffsetZeroMeansWhereTheFileStands) {
    T.Write("SECLEVEL.OLD", "AAAABBBBCCCC");
    std::uint16_t handle = Open("SECLEVEL.OLD");
    std::string first(4, ' '), next(4, ' '), again(4, ' ');
    Transfer(handle, 0, 0, first);
    Transfer(handle, 0, 0, next);
    EXPECT_EQ(first, "AAAA");
    EXPECT_EQ(next, "BBBB");
    std::string written = "XX";
    Transfer(handle, 1, 0, written); // a write at offset 0 goes to the position too
    std::int32_t size = -1;
    std::uint16_t eCode = 99;
    ChannelLength(handle, size, eCode, why);
    EXPECT_EQ(eCode, 0);
    EXPECT_EQ(size, 12);
    Transfer(handle, 0, 0, again); // after ChannelLength: the start
    EXPECT_EQ(again, "AAAA");
    Close(handle);
    EXPECT_EQ(T.Read("SECLEVEL.OLD"), "AAAABBBBXXCC");
}

TEST_F(RecordChannels, LengthOfAnEmptyFileLeavesThePositionAtZero) {
    T.Write("SECLEVEL.DAT", "");
    std::uint16_t handle = Open("SECLEVEL.DAT");
    std::string record = "REC1";
    Transfer(handle, 1, 3, record); // moves the position away from 0
    ASSERT_EQ(::truncate(T.File("SECLEVEL.DAT").c_str(), 0), 0);
    std::int32_t size = 99;
    std::uint16_t eCode = 99;
    ChannelLength(handle, size, eCode, why);
    EXPECT_EQ(eCode, 0);
    EXPECT_EQ(size, 0);
    record = "AB";
    Transfer(handle, 1, 0, record);
    Close(handle);
    EXPECT_EQ(T.Read("SECLEVEL.DAT"), "AB");
}

TEST_F(RecordChannels, FailuresKeepTheCountAndSizeWords) {
    T.Write("SECLEVEL.OLD", "AAAABBBB");
    std::uint16_t handle = Open("SECLEVEL.OLD");
    unsigned char buffer[4];
    std::uint16_t count = 4, eCode = 0;
    HostFaults = {{HostCall::Read, "SECLEVEL.OLD", 1, EIO}};
    TransferBlock(handle, 0, 4, buffer, count, eCode, why);
    EXPECT_EQ(eCode, 12); // a host I/O error is a device error: general failure
    EXPECT_EQ(count, 4);

    std::int32_t size = 77;
    HostFaults = {{HostCall::Seek, "SECLEVEL.OLD", 1, EIO}};
    ChannelLength(handle, size, eCode, why);
    EXPECT_EQ(eCode, 12);
    EXPECT_EQ(size, 77); // the first move failed
    HostFaults = {{HostCall::Seek, "SECLEVEL.OLD", 2, EIO}};
    ChannelLength(handle, size, eCode, why);
    EXPECT_EQ(eCode, 12);
    EXPECT_EQ(size, 8); // the second one failed: the length was known

    Close(handle);
    count = 4;
    TransferBlock(handle, 0, 0, buffer, count, eCode, why);
    EXPECT_EQ(eCode, 262);
    EXPECT_EQ(count, 4);
    SyncChannel(handle, eCode, why);
    EXPECT_EQ(eCode, 262);
}

TEST_F(RecordChannels, FullDiskShowsOnlyInTheCount) {
    std::uint16_t handle = Open("SECLEVEL.DAT", 1);
    HostFaults = {{HostCall::Write, "SECLEVEL.DAT", 1, 0, true}};
    std::string record(411, 'R');
    EXPECT_EQ(Transfer(handle, 1, 0, record), 205);
    std::uint16_t eCode = 99;
    SyncChannel(handle, eCode, why);
    EXPECT_EQ(eCode, 0);
    EXPECT_EQ(CallsOf(HostCall::Fsync), 1);
    Close(handle);
}

TEST_F(RecordChannels, CloseHandleGivesTheDosErrorCodeItself) {
    T.Write("MAKEWILD.DAT", "x");
    std::uint16_t handle = Open("MAKEWILD.DAT", 0);
    std::uint16_t rc = 99;
    CloseHandle(handle, rc);
    EXPECT_EQ(rc, 0);
    CloseHandle(handle, rc);
    EXPECT_EQ(rc, 6);
    CloseHandle(0, rc);
    EXPECT_EQ(rc, 6);
}
