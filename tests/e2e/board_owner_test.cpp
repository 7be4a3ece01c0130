// The real program on a board whose SECLEVEL.DAT has an owner, a group, an
// ACL and extended attributes of its own: the new file keeps them all, or,
// where the run could not give it its owner, the run is refused with nothing
// changed.

#include "e2e/level_files.h"
#include "e2e/test_board.h"
#include "e2e/pty_screen.h"

#include <gtest/gtest.h>

#include <pwd.h>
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

constexpr uid_t Nobody = 65534; // Debian's nobody:nogroup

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

// The board in a directory of its own, which anyone may write to.
struct Board : e2e::TestBoard {
    std::string Sorted = Records({2, 1, 0});
    Board() : TestBoard(std::vector<std::string>{"Twit", "Sysop", "Guest"}, MakewildFields{}, "board") {
        chmod(Dir.Path().c_str(), 0755);
        chmod(Path.c_str(), 0777);
    }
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

// A board directory with a default ACL (another account may write what is
// made in it, the group only read): the new SECLEVEL.DAT, and SECLEVEL.OLD,
// have the original's ACL, none where the original had none, and its mode.
TEST(BoardOwner, ADefaultAclOfTheDirectoryLandsOnNoFileOfTheBoard) {
    if (geteuid() != 0) GTEST_SKIP() << "giving the board a group of its own needs root";
    if (std::system("command -v setfacl >/dev/null 2>&1") != 0) GTEST_SKIP() << "setfacl (acl) is not installed";
    struct Case {
        const char* Label;
        const char* OwnAcl; // setfacl -m of SECLEVEL.DAT itself, or nullptr
        std::vector<std::string> Args;
    } cases[] = {
        {"NoAclSorted", nullptr, {"--sort"}},
        {"NoAclSortedReplacingOld", nullptr, {"--sort", "--replace-old"}},
        {"NoAclApplied", nullptr, {"--apply", "order.lst"}},
        {"OwnAclSorted", "u:bin:r", {"--sort"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        Board board;
        const std::string dat = board.File("SECLEVEL.DAT");
        ASSERT_EQ(chown(dat.c_str(), 0, 23403), 0);
        ASSERT_EQ(chmod(dat.c_str(), 0660), 0);
        if (c.OwnAcl && std::system(("setfacl -m " + std::string(c.OwnAcl) + " '" + dat + "'").c_str()) != 0)
            GTEST_SKIP() << "no ACLs on this file system";
        const std::string acl = Acl(dat);
        if (std::system(("setfacl -d -m u:daemon:rw,g::r-x '" + board.Path + "' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "no default ACLs on this file system";
        if (c.Args.front() == "--sort" && c.Args.size() > 1) board.Write("SECLEVEL.OLD", board.Original);
        board.Write("order.lst", LevelList("Sample Board", "12-23-2026 at 14:05:09", {"Guest", "Sysop", "Twit"}));
        std::string command = std::string(LVLORDER_BINARY) + " --board '" + board.Path + "'";
        for (const std::string& arg : c.Args) command += " '" + (arg == "order.lst" ? board.File(arg) : arg) + "'";
        int status = 0;
        const std::string out = Output(command + " 2>&1", status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(ReadFile(dat), board.Sorted);
        for (const char* name : {"SECLEVEL.DAT", "SECLEVEL.OLD"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(Acl(board.File(name)), acl);
            struct stat st {};
            ASSERT_EQ(stat(board.File(name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0660u);
            EXPECT_EQ(st.st_gid, 23403u);
        }
    }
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
// owner, with nothing changed; and its dry run the same, not "Would
// replace" (a dry run makes every check the run makes).
TEST(BoardOwner, ARunThatCannotGiveTheOwnerIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is not installed";
    Board board;
    const std::string dat = board.File("SECLEVEL.DAT");
    ASSERT_EQ(chown(dat.c_str(), 1, Nobody), 0); // daemon:nogroup
    ASSERT_EQ(chmod(dat.c_str(), 0664), 0);
    for (const char* mode : {"--sort", "--sort --dry-run", "--sort -n --replace-old"}) {
        SCOPED_TRACE(mode);
        int status = 0;
        const std::string errors = Output(
            "setpriv --reuid=" + std::to_string(Nobody) + " --regid=" + std::to_string(Nobody) + " --clear-groups " +
                LVLORDER_BINARY + " --board '" + board.Path + "' " + mode + " 2>&1 >/dev/null",
            status);
        if (status == 126 || status == 127) GTEST_SKIP() << "the program cannot be run as nobody from here: " << errors;
        EXPECT_EQ(status, 1);
        EXPECT_EQ(errors,
                  "lvlorder: SECLEVEL.DAT belongs to daemon; run lvlorder as daemon or as root -- nothing done.\n");
        EXPECT_EQ(ReadFile(dat), board.Original);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(board.Path)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
    }
}

// SECLEVEL.DAT bbs:sysops 0664, sorted by bbs: where bbs is no member of
// sysops (and the directory gives its new files no group), the run could not
// give the new file that group and is refused, naming the group, with nothing
// changed; as a member, or in a set-group-ID directory of that group, the new
// file keeps it.
TEST(BoardOwner, TheGroupIsKeptOrTheRunRefusedNamingIt) {
    if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is not installed";
    constexpr uid_t Bbs = 23410;
    constexpr gid_t BbsGroup = 23410, Sysops = 23411;
    struct Case {
        const char* Label;
        const char* Groups;   // setpriv's for the run
        gid_t DirectoryGroup; // the board directory's, mode 2775 where it is Sysops
        int Status;
    } cases[] = {
        {"NoMember", "--clear-groups", BbsGroup, 1},
        {"Member", "--groups=23411", BbsGroup, 0},
        {"SetGroupIdDirectory", "--clear-groups", Sysops, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        Board board;
        ASSERT_EQ(chown(board.Path.c_str(), Bbs, c.DirectoryGroup), 0);
        ASSERT_EQ(chmod(board.Path.c_str(), c.DirectoryGroup == Sysops ? 02775 : 0775), 0);
        const std::string dat = board.File("SECLEVEL.DAT");
        ASSERT_EQ(chown(board.File("MAKEWILD.DAT").c_str(), Bbs, BbsGroup), 0);
        ASSERT_EQ(chown(dat.c_str(), Bbs, Sysops), 0);
        ASSERT_EQ(chmod(dat.c_str(), 0664), 0);
        int status = 0;
        const std::string errors =
            Output("setpriv --reuid=" + std::to_string(Bbs) + " --regid=" + std::to_string(BbsGroup) + " " + c.Groups +
                       " " + LVLORDER_BINARY + " --board '" + board.Path + "' --sort 2>&1 >/dev/null",
                   status);
        if (status == 126 || status == 127) GTEST_SKIP() << "the program cannot be run as another user: " << errors;
        ASSERT_EQ(status, c.Status) << errors;
        struct stat st {};
        ASSERT_EQ(stat(dat.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, Bbs);
        EXPECT_EQ(st.st_gid, Sysops);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        if (c.Status == 0) {
            EXPECT_EQ(ReadFile(dat), board.Sorted);
            continue;
        }
        EXPECT_EQ(errors,
                  "lvlorder: SECLEVEL.DAT belongs to the group 23411; run lvlorder as a member of 23411 or "
                  "as root -- nothing done.\n");
        EXPECT_EQ(ReadFile(dat), board.Original);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(board.Path)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
    }
}

// The same refusal where the owner is a number no account has, and the names
// are looked up through NSS modules beside the files (as on a machine with
// systemd's, LDAP's or sssd's users): the run names the owner by number. The
// run sees an nsswitch.conf of its own, bound over the system's in a mount
// namespace of its own, so that the test does not depend on the machine's.
TEST(BoardOwner, AnOwnerNoAccountNamesIsRefusedByNumberWithNssModules) {
    if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    for (const char* tool : {"setpriv", "unshare", "mount"})
        if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0)
            GTEST_SKIP() << tool << " is not installed";
    if (std::system("ldconfig -p 2>/dev/null | grep -q 'libnss_systemd\\.so\\.2'") != 0)
        GTEST_SKIP() << "libnss-systemd is not installed (the test command installs it)";
    constexpr uid_t Owner = 23401, Runner = 23402;
    constexpr gid_t Group = 23403;
    if (getpwuid(Owner) != nullptr) GTEST_SKIP() << "user " << Owner << " has an account here";

    Board board;
    const std::string nss = board.Dir.Path() + "/nsswitch.conf";
    std::ofstream(nss) << "passwd: files systemd\ngroup: files systemd\n";
    ASSERT_EQ(chmod(nss.c_str(), 0644), 0);
    // Where the machine allows no namespace of our own (a container without
    // CAP_SYS_ADMIN, user namespaces turned off), the test cannot be made.
    int status = 0;
    const std::string probe = Output("unshare --mount -- mount --bind '" + nss + "' /etc/nsswitch.conf 2>&1", status);
    if (status != 0) GTEST_SKIP() << "no private mount namespace with nsswitch.conf bound here: " << probe;

    ASSERT_EQ(chown(board.Path.c_str(), Owner, Group), 0);
    ASSERT_EQ(chmod(board.Path.c_str(), 02775), 0);
    for (const char* name : {"MAKEWILD.DAT", "SECLEVEL.DAT"}) {
        ASSERT_EQ(chown(board.File(name).c_str(), Owner, Group), 0);
        ASSERT_EQ(chmod(board.File(name).c_str(), 0664), 0);
    }
    const std::string errors =
        Output("unshare --mount -- sh -c 'mount --bind \"$1\" /etc/nsswitch.conf && shift && exec \"$@\"' sh '" + nss +
                   "' setpriv --reuid=" + std::to_string(Runner) + " --regid=" + std::to_string(Group) +
                   " --groups=" + std::to_string(Group) + " -- " + LVLORDER_BINARY + " --board '" + board.Path +
                   "' --sort 2>&1 >/dev/null",
               status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors, "lvlorder: SECLEVEL.DAT belongs to 23401; run lvlorder as 23401 or as root -- nothing done.\n");
    EXPECT_EQ(ReadFile(board.File("SECLEVEL.DAT")), board.Original);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(board.Path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
}

} // namespace
