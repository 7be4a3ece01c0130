// The real program on a board whose SECLEVEL.DAT has an owner, a group, an
// ACL and extended attributes of its own: the new file keeps them all, or,
// where the run could not give it its owner, the run is refused with nothing
// changed.

#include "e2e/level_files.h"
#include "e2e/pty_screen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int RecordSize = 411;
constexpr uid_t Nobody = 65534; // Debian's nobody:nogroup

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A command's standard output, and its exit status in status.
std::string Output(const std::string& command, int& status) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char block[4096];
        while (std::size_t n = std::fread(block, 1, sizeof block, p)) out.append(block, n);
        int rc = pclose(p);
        status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    return out;
}

struct Board {
    e2e::TempDir Dir;
    std::string Path = Dir.Path() + "/board";
    std::string Original = Text(LevelFile({"Twit", "Sysop", "Guest"}, RecordSize));
    std::string Sorted = e2e::Records(Original, {2, 1, 0}, RecordSize);
    Board() {
        fs::create_directory(Path);
        std::ofstream(Path + "/MAKEWILD.DAT", std::ios::binary) << Text(MakewildFile(MakewildFields{}));
        std::ofstream(Path + "/SECLEVEL.DAT", std::ios::binary) << Original;
        chmod(Dir.Path().c_str(), 0755);
        chmod(Path.c_str(), 0777);
    }
    std::string File(const std::string& name) const { return Path + "/" + name; }
};

std::string Acl(const std::string& path) {
    int status = 0;
    return Output("getfacl -cp '" + path + "' 2>/dev/null", status);
}

std::string Attribute(const std::string& path, const char* name) {
    char value[256];
    ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none)") : std::string(value, std::size_t(n));
}

// Owned by nobody:nogroup with an ACL entry and a user. attribute, sorted by
// root: the new SECLEVEL.DAT has them all, and no group write the original
// never had.
TEST(BoardOwner, TheNewFileKeepsOwnerGroupAclAndAttributes) {
    if (geteuid() != 0) GTEST_SKIP() << "giving the board to another owner needs root";
    if (std::system("command -v setfacl >/dev/null 2>&1") != 0) GTEST_SKIP() << "setfacl (acl) is not installed";
    Board board;
    const std::string dat = board.File("SECLEVEL.DAT");
    ASSERT_EQ(chown(dat.c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(chmod(dat.c_str(), 0644), 0);
    if (setxattr(dat.c_str(), "user.board", "kept", 4, 0) != 0) GTEST_SKIP() << "no user. attributes here";
    if (std::system(("setfacl -m u:daemon:rw '" + dat + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no ACLs on this file system";
    const std::string acl = Acl(dat);
    int status = 0;
    Output(std::string(LVLORDER_BINARY) + " --board '" + board.Path + "' --sort 2>&1", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ReadFile(dat), board.Sorted);
    struct stat st {};
    ASSERT_EQ(stat(dat.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, Nobody);
    EXPECT_EQ(st.st_gid, Nobody);
    EXPECT_EQ(Acl(dat), acl);
    EXPECT_EQ(Attribute(dat, "user.board"), "kept");
    EXPECT_EQ(Attribute(board.File("SECLEVEL.OLD"), "user.board"), "kept");
}

// A set-user-ID SECLEVEL.DAT (however it came to be one): the new file is no program.
TEST(BoardOwner, TheNewFileNeverHasSetIdBits) {
    Board board;
    const std::string dat = board.File("SECLEVEL.DAT");
    ASSERT_EQ(chmod(dat.c_str(), 06755), 0);
    int status = 0;
    Output(std::string(LVLORDER_BINARY) + " --board '" + board.Path + "' --sort 2>&1", status);
    ASSERT_EQ(status, 0);
    struct stat st {};
    ASSERT_EQ(stat(dat.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// Run as a member of the board's group, not its owner: refused, naming the
// owner, with nothing changed.
TEST(BoardOwner, ARunThatCannotGiveTheOwnerIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is not installed";
    Board board;
    const std::string dat = board.File("SECLEVEL.DAT");
    ASSERT_EQ(chown(dat.c_str(), 1, Nobody), 0); // daemon:nogroup
    ASSERT_EQ(chmod(dat.c_str(), 0664), 0);
    int status = 0;
    const std::string errors =
        Output("setpriv --reuid=" + std::to_string(Nobody) + " --regid=" + std::to_string(Nobody) + " --clear-groups " +
                   LVLORDER_BINARY + " --board '" + board.Path + "' --sort 2>&1 >/dev/null",
               status);
    if (status == 126 || status == 127) GTEST_SKIP() << "the program cannot be run as nobody from here: " << errors;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors, "lvlorder: SECLEVEL.DAT belongs to daemon; run lvlorder as daemon or as root -- nothing done.\n");
    EXPECT_EQ(ReadFile(dat), board.Original);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(board.Path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
}

} // namespace
