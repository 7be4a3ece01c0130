// The editor's buffer: made only in a TMPDIR where no other account can
// rename what it holds, in a directory of its own, read back through that
// directory and never through a link, removed with whatever the editor left.

#include "platform/dosview/dos_platform.h"

#include "fakes/faulty_host_calls.h"
#include "fakes/test_support.h"
#include "platform/dosview/dos_files_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

using namespace platform;

namespace {

struct PrivateBuffers : DosFilesFixture {
    void SetUp() override {
        DosFilesFixture::SetUp();
        const char* had = std::getenv("TMPDIR");
        if (had != nullptr) Had = had;
        Folder = T.File("tmp");
        T.MakeDir("tmp");
        setenv("TMPDIR", Folder.c_str(), 1);
    }
    void TearDown() override {
        if (Had.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", Had.c_str(), 1);
        DosFilesFixture::TearDown();
    }
    std::string Had, Folder;
};

// Who may rename what the folder holds: its owner, root, and, where it is
// writable by others without the sticky bit, anyone.
TEST_F(PrivateBuffers, AreMadeOnlyWhereNoOtherAccountCanRename) {
    if (geteuid() != 0) GTEST_SKIP() << "the folders of other accounts need root to make";
    constexpr uid_t Bbs = 1001, Other = 1002;
    struct Row {
        const char* Label;
        uid_t Owner;
        unsigned Mode;
        uid_t User; // the run's user
        bool Taken;
    };
    const Row rows[] = {
        {"TheUsersOwn", Bbs, 0700, Bbs, true},
        {"RootsSticky", 0, 01777, Bbs, true},
        {"TheUsersSticky", Bbs, 01777, Bbs, true},
        {"RootsPrivateForRoot", 0, 0755, 0, true},
        {"AnothersPrivate", Other, 0700, Bbs, false},
        {"AnothersSticky", Other, 01777, Bbs, false},
        {"RootsWritableByAll", 0, 0777, Bbs, false},
        {"TheUsersWritableByTheGroup", Bbs, 0770, Bbs, false},
        {"TheUsersWritableByOthers", Bbs, 0703, Bbs, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Label);
        ASSERT_EQ(chown(Folder.c_str(), row.Owner, 0), 0);
        ASSERT_EQ(chmod(Folder.c_str(), row.Mode), 0);
        PlayedUser = static_cast<long>(row.User);
        PrivateBuffer buffer;
        const Failure made = CreatePrivateBuffer("Guest\n", buffer);
        PlayedUser = -1;
        if (!row.Taken) {
            EXPECT_EQ(RunTimeNumberOf(made), 70);
            EXPECT_EQ(made.Text(), "the folder for temporary files " + Folder +
                                       ": other accounts may rename what it holds; set TMPDIR to a "
                                       "directory of your own");
            EXPECT_TRUE(std::filesystem::is_empty(Folder)) << "made something in it";
            continue;
        }
        ASSERT_FALSE(made) << made.Text();
        struct stat dir {
        }, file{};
        ASSERT_EQ(stat(buffer.DirectoryPath.c_str(), &dir), 0);
        ASSERT_EQ(stat(buffer.Path.c_str(), &file), 0);
        EXPECT_EQ(dir.st_mode & 07777, 0700u);
        EXPECT_EQ(file.st_mode & 07777, 0600u);
        EXPECT_EQ(std::filesystem::path(buffer.DirectoryPath).parent_path(), Folder);
        EXPECT_EQ(std::filesystem::path(buffer.Path).filename(), "order.txt");
        RemovePrivateBuffer(buffer);
        EXPECT_TRUE(std::filesystem::is_empty(Folder));
    }
}

// What stands at the buffer's name after the editor is read only where it is
// a regular file; the read never follows a link out of the directory.
TEST_F(PrivateBuffers, AreReadBackOnlyAsARegularFileInTheirDirectory) {
    T.Write("elsewhere", "Twit\nGuest\n");
    struct Row {
        const char* Label;
        void (*Put)(const std::string& buffer, const std::string& elsewhere);
        const char* Says;
    };
    const Row rows[] = {
        {"ASymbolicLink",
         [](const std::string& b, const std::string& e) {
             unlink(b.c_str());
             ASSERT_EQ(symlink(e.c_str(), b.c_str()), 0);
         },
         "symbolic links"},
        {"AFifo",
         [](const std::string& b, const std::string&) {
             unlink(b.c_str());
             ASSERT_EQ(mkfifo(b.c_str(), 0600), 0);
         },
         "not a regular file"},
        {"Gone", [](const std::string& b, const std::string&) { unlink(b.c_str()); }, "No such file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Label);
        PrivateBuffer buffer;
        ASSERT_EQ(RunTimeNumberOf(CreatePrivateBuffer("Guest\nTwit\n", buffer)), 0);
        row.Put(buffer.Path, T.File("elsewhere"));
        std::vector<std::string> lines;
        bool more = false;
        const Failure read = ReadPrivateBuffer(buffer, 100, 100, lines, more);
        EXPECT_NE(RunTimeNumberOf(read), 0);
        EXPECT_TRUE(lines.empty());
        EXPECT_NE(read.Text().find(row.Says), std::string::npos) << read.Text();
        EXPECT_NE(read.Text().find(buffer.Path), std::string::npos) << read.Text();
        RemovePrivateBuffer(buffer);
        EXPECT_EQ(T.Read("elsewhere"), "Twit\nGuest\n");
    }
    EXPECT_TRUE(std::filesystem::is_empty(Folder));
}

// An editor that saves by writing a new file and renaming it over the buffer
// (vim's way with some settings) is read as it saved; a refill makes the file
// again at the same path; the backups and swap files an editor leaves go
// with the directory.
TEST_F(PrivateBuffers, FollowTheEditorsSavesAndGoWithWhatItLeft) {
    PrivateBuffer buffer;
    ASSERT_EQ(RunTimeNumberOf(CreatePrivateBuffer("Guest\nTwit\n", buffer)), 0);
    const std::string saved = buffer.DirectoryPath + "/.order.txt.new";
    T.Write(saved.substr(T.Path.size() + 1), "Twit\r\nGuest\r\n");
    ASSERT_EQ(rename(saved.c_str(), buffer.Path.c_str()), 0);
    std::vector<std::string> lines;
    bool more = false;
    ASSERT_EQ(RunTimeNumberOf(ReadPrivateBuffer(buffer, 100, 100, lines, more)), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"Twit", "Guest"}));

    const std::string path = buffer.Path;
    ASSERT_EQ(RunTimeNumberOf(RefillPrivateBuffer(buffer, "#! a note\nTwit\nGuest\n")), 0);
    EXPECT_EQ(buffer.Path, path);
    EXPECT_EQ(T.Read(path.substr(T.Path.size() + 1)), "#! a note\nTwit\nGuest\n");

    T.Write(buffer.DirectoryPath.substr(T.Path.size() + 1) + "/order.txt~", "backup");
    T.Write(buffer.DirectoryPath.substr(T.Path.size() + 1) + "/.order.txt.swp", "swap");
    RemovePrivateBuffer(buffer);
    EXPECT_FALSE(buffer.Directory);
    EXPECT_TRUE(std::filesystem::is_empty(Folder));
    RemovePrivateBuffer(buffer); // once let go, nothing more
}

// A kept buffer is left for the operator: the file and its directory stay.
TEST_F(PrivateBuffers, AKeptBufferStays) {
    PrivateBuffer buffer;
    ASSERT_EQ(RunTimeNumberOf(CreatePrivateBuffer("Guest\n", buffer)), 0);
    KeepPrivateBuffer(buffer);
    EXPECT_FALSE(buffer.Directory);
    EXPECT_EQ(T.Read(buffer.Path.substr(T.Path.size() + 1)), "Guest\n");
    RemovePrivateBuffer(buffer);
    EXPECT_TRUE(std::filesystem::exists(buffer.Path)) << "a kept buffer is not removed afterwards";
}

} // namespace
