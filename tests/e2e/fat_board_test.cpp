// A board on a FAT file system, as shared with a DOS machine: an image made
// with mkfs.vfat and mounted through FUSE (fusefat), which keeps no owners,
// permissions, hard links or extended attributes. --sort, the screen run's
// [A] and --undo do their jobs there.

#include "e2e/level_files.h"
#include "e2e/pty_screen.h"
#include "e2e/screen_checks.h"
#include "e2e/strace_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board_files.h"

namespace {

namespace fs = std::filesystem;
using e2e::PtyOptions;
using e2e::PtyScreen;

constexpr int RecordSize = 411;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Runs(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class FatBoard : public ::testing::Test {
protected:
    e2e::TempDir Dir;
    std::string Image = Dir.Path() + "/fat.img";
    std::string Mount = Dir.Path() + "/board";
    bool Mounted = false;
    std::vector<std::string> Names = {"Twit", "Sysop", "Guest", "Normal", "CoSysop", "Admin"};
    std::string Original = AsText(LevelFile(Names, RecordSize));
    std::string Sorted = e2e::Records(Original, e2e::NameOrder(Names), RecordSize);

    void SetUp() override {
        if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "/dev/fuse cannot be used here";
        if (!Runs("command -v mkfs.vfat") || !Runs("command -v fusefat"))
            GTEST_SKIP() << "mkfs.vfat (dosfstools) or fusefat is not installed";
        fs::create_directory(Mount);
        ASSERT_TRUE(Runs("truncate -s 4M '" + Image + "' && mkfs.vfat '" + Image + "'"));
        if (!Runs("fusefat -o rw+ '" + Image + "' '" + Mount + "'"))
            GTEST_SKIP() << "fusefat could not mount the image (no FUSE here)";
        Mounted = true;
        Write("MAKEWILD.DAT", AsText(MakewildFile(MakewildFields{})));
        Write("SECLEVEL.DAT", Original);
    }
    void TearDown() override {
        if (Mounted) Runs("fusermount -u '" + Mount + "' || umount '" + Mount + "'");
    }
    std::string File(const std::string& name) const { return Mount + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Mount)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    int Mode(const std::string& args) const {
        std::string command = std::string(LVLORDER_BINARY) + " --board '" + Mount + "' " + args + " >/dev/null";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(FatBoard, SortThenUndo) {
    EXPECT_EQ(Mode("--sort"), 0);
    EXPECT_EQ(ReadFile(File("SECLEVEL.DAT")), Sorted);
    EXPECT_EQ(ReadFile(File("SECLEVEL.OLD")), Original);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
    EXPECT_EQ(Mode("--undo"), 0);
    EXPECT_EQ(ReadFile(File("SECLEVEL.DAT")), Original);
    EXPECT_EQ(ReadFile(File("SECLEVEL.OLD")), Sorted);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
}

TEST_F(FatBoard, TheScreenRunSortsWithA) {
    PtyOptions o;
    o.Program = LVLORDER_BINARY;
    o.Cwd = Mount;
    o.SetEnv = {{"PATH", Mount}};
    PtyScreen s(o);
    ASSERT_TRUE(e2e::Shows(s, 17, "Your choice [A/M/Q]: "));
    s.Send("A");
    ASSERT_TRUE(e2e::ShowsThenKey(s, 17, "Your choice [A/M/Q]: A"));
    ASSERT_TRUE(e2e::ShowsThenKey(s, 10, "Sorting Security Levels"));
    ASSERT_TRUE(e2e::ShowsThenKey(s, 12, "Updating SECLEVEL.DAT file"));
    ASSERT_TRUE(e2e::ShowsThenKey(s, 14, "Closing SECLEVEL.DAT file -- Original file saved as SECLEVEL.OLD"));
    ASSERT_TRUE(e2e::EndsWithStatus0(s));
    EXPECT_EQ(ReadFile(File("SECLEVEL.DAT")), Sorted);
    EXPECT_EQ(ReadFile(File("SECLEVEL.OLD")), Original);
}

// On FAT the original a run keeps is always a copy, never a second name of
// SECLEVEL.DAT: a run killed before its job stood, at any of its syncs,
// leaves a copy that only its job note proves to be its own. The next run
// drops it, and the previous SECLEVEL.OLD stays as it was.
TEST_F(FatBoard, ARunKilledBeforeItsJobStoodLeavesThePreviousBackup) {
    if (!e2e::HaveStrace()) GTEST_SKIP() << "strace is not installed: the run cannot be killed at a system call";
    const std::string previous = AsText(LevelFile({"Before", "The", "Last", "Run"}, RecordSize));
    for (bool first : {false, true}) {
        for (int when = 1; when <= 5; ++when) {
            SCOPED_TRACE((first ? "the board's first run, killed at fsync " : "killed at fsync ") +
                         std::to_string(when));
            for (const std::string& name : Entries())
                if (name != "MAKEWILD.DAT") fs::remove(File(name));
            Write("SECLEVEL.DAT", Original);
            if (!first) Write("SECLEVEL.OLD", previous);
            const e2e::StraceEnding killed = e2e::KilledAt(Mount, "--sort --replace-old", "fsync", when);
            ASSERT_EQ(killed.Signal, SIGKILL) << killed;
            ASSERT_EQ(ReadFile(File("SECLEVEL.DAT")), Original) << "killed before its job stood";
            if (first) {
                // Nothing of that run is left in the way of the next.
                EXPECT_EQ(Mode("--sort"), 0);
                EXPECT_EQ(ReadFile(File("SECLEVEL.DAT")), Sorted);
                EXPECT_EQ(ReadFile(File("SECLEVEL.OLD")), Original);
            } else {
                EXPECT_EQ(Mode("--sort"), 1) << "SECLEVEL.OLD is there, and may not be replaced";
                EXPECT_EQ(ReadFile(File("SECLEVEL.OLD")), previous);
                EXPECT_EQ(ReadFile(File("SECLEVEL.DAT")), Original);
            }
            EXPECT_EQ(Entries(), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
        }
    }
}

} // namespace
