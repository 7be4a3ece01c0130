// The command line on the real program: refusals that touch nothing, --board,
// and the modes without a screen (--show, --sort, --apply FILE, --undo)
// against what the screen run leaves on copies of the same board. The modes
// run with standard input and output pipes and no controlling terminal;
// standard output and standard error are read apart.

#include "e2e/child_process.h"
#include "e2e/level_files.h"
#include "e2e/pty_screen.h"
#include "e2e/screen_checks.h"

#include <gtest/gtest.h>

#include "fakes/same_bytes.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_files.h"

namespace {

using e2e::EndsWithStatus0;
using e2e::ManyNames;
using e2e::Millis;
using e2e::NameOrder;
using e2e::PtyOptions;
using e2e::PtyScreen;
using Clock = std::chrono::steady_clock;

constexpr int RecordSize = 411; // 250 conferences and 100 file areas
const std::string TryHelp = "Try 'lvlorder --help'.\n";

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::string Padded(const std::string& name) { return (name + std::string(10, ' ')).substr(0, 10); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// --- The program without a terminal ----------------------------------------

struct Invocation {
    std::vector<std::string> Args;
    std::string Cwd;
    std::string Path = "/nonexistent-lvlorder-path"; // PATH: nowhere a board is
    std::string Lang = "C.UTF-8";
    std::optional<std::string> Input; // standard input a pipe of these bytes; else /dev/null
    int Stdout = -1;                  // this descriptor as standard output instead of a pipe read here
    bool AsNobody = false;            // when the tests run as root: the program runs as nobody
};

struct Ending {
    bool Exited = false; // by exit; else by a signal, or killed at the time limit
    int Status = -1;
    int Signal = 0;
    bool TimedOut = false;
    std::string Out, Err;
};

std::ostream& operator<<(std::ostream& os, const Ending& e) {
    if (e.TimedOut)
        os << "timed out";
    else if (e.Exited)
        os << "exit " << e.Status;
    else
        os << "killed by signal " << e.Signal;
    return os << "; stdout [" << e.Out << "] stderr [" << e.Err << "]";
}

constexpr uid_t Nobody = 65534;

bool AsRoot() { return geteuid() == 0; }

// The locale and PATH the invocation gives; nothing that would change how
// the options are read or what language the messages are in.
std::vector<std::string> ChildEnvironment(const Invocation& how) {
    return e2e::ChildEnvironment({{"LANG", how.Lang}, {"PATH", how.Path}}, {"LANGUAGE", "POSIXLY_CORRECT"});
}

// One run of the program. Standard error is always a pipe read here, and so
// is standard output unless the invocation gives its own descriptor.
class Child {
public:
    explicit Child(const Invocation& how) {
        std::vector<std::string> args{LVLORDER_BINARY};
        args.insert(args.end(), how.Args.begin(), how.Args.end());
        std::vector<std::string> env = ChildEnvironment(how);
        std::vector<char*> argv = e2e::Pointers(args);
        std::vector<char*> envp = e2e::Pointers(env);
        int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
        if (how.Input && pipe(in) != 0) return;
        if (how.Stdout < 0 && pipe(out) != 0) return;
        if (pipe(err) != 0) return;
        const bool dropToNobody = how.AsNobody && AsRoot();
        pid_ = fork();
        if (pid_ == 0) {
            setsid(); // no controlling terminal
            int input = how.Input ? in[0] : open("/dev/null", O_RDONLY);
            dup2(input, 0);
            dup2(how.Stdout >= 0 ? how.Stdout : out[1], 1);
            dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                if (fd > 2) close(fd);
            if (!how.Cwd.empty() && chdir(how.Cwd.c_str()) != 0) _exit(126);
            if (dropToNobody && (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0)) _exit(125);
            for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        for (int fd : {in[0], out[1], err[1]})
            if (fd >= 0) close(fd);
        out_ = out[0];
        err_ = err[0];
        if (how.Input) {
            signal(SIGPIPE, SIG_IGN);
            e2e::WriteAll(in[1], *how.Input);
            close(in[1]);
        }
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            kill(-pid_, SIGKILL);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {out_, err_})
            if (fd >= 0) close(fd);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void Signal(int sig) {
        if (pid_ > 0 && !reaped_) kill(pid_, sig);
    }

    // Reads both pipes to their end and waits for the program.
    Ending Wait(Millis timeout = Millis(10000)) {
        Ending e;
        if (pid_ <= 0) return e;
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            std::vector<pollfd> fds;
            if (out_ >= 0) fds.push_back({out_, POLLIN, 0});
            if (err_ >= 0) fds.push_back({err_, POLLIN, 0});
            if (fds.empty()) break;
            if (Clock::now() >= deadline) {
                e.TimedOut = true;
                break;
            }
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            for (const pollfd& p : fds) {
                if (p.revents == 0) continue;
                char buffer[8192];
                ssize_t n = read(p.fd, buffer, sizeof buffer);
                std::string& to = p.fd == out_ ? e.Out : e.Err;
                if (n > 0) {
                    to.append(buffer, static_cast<std::size_t>(n));
                } else {
                    close(p.fd);
                    (p.fd == out_ ? out_ : err_) = -1;
                }
            }
        }
        int status = 0;
        while (!e.TimedOut && waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() >= deadline)
                e.TimedOut = true;
            else
                usleep(1000);
        }
        if (e.TimedOut) {
            kill(-pid_, SIGKILL);
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            reaped_ = true;
            return e;
        }
        reaped_ = true;
        e.Exited = WIFEXITED(status);
        if (e.Exited) e.Status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) e.Signal = WTERMSIG(status);
        return e;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool reaped_ = false;
};

Ending Lvlorder(const Invocation& how) {
    Child child(how);
    return child.Wait();
}

// The mode's line on standard output when it is done: one line, naming the file.
::testing::AssertionResult DoneLine(const Ending& e, const std::string& hostFile) {
    if (!e.Exited || e.Status != 0) return ::testing::AssertionFailure() << e;
    if (!e.Err.empty()) return ::testing::AssertionFailure() << "standard error not empty: " << e;
    if (e.Out.empty() || e.Out.back() != '\n' || std::count(e.Out.begin(), e.Out.end(), '\n') != 1)
        return ::testing::AssertionFailure() << "not one line on standard output: " << e;
    if (e.Out.find(hostFile) == std::string::npos)
        return ::testing::AssertionFailure() << "the line does not name " << hostFile << ": " << e;
    return ::testing::AssertionSuccess();
}

// A refusal of a mode: exit status 1, nothing on standard output, one line
// "lvlorder: ..." on standard error.
::testing::AssertionResult Refused(const Ending& e) {
    if (!e.Exited || e.Status != 1) return ::testing::AssertionFailure() << e;
    if (!e.Out.empty()) return ::testing::AssertionFailure() << "standard output not empty: " << e;
    if (e.Err.rfind("lvlorder: ", 0) != 0 || e.Err.size() <= 11 || e.Err.back() != '\n' ||
        std::count(e.Err.begin(), e.Err.end(), '\n') != 1)
        return ::testing::AssertionFailure() << "not one line \"lvlorder: ...\" on standard error: " << e;
    return ::testing::AssertionSuccess();
}

// --- Directories as they stand -----------------------------------------------

// Everything a run could change about an entry.
struct EntryState {
    std::string Kind, Bytes, LinkTarget;
    unsigned Mode = 0;
    ino_t Inode = 0;
    nlink_t Links = 0;
    long long ModifiedNs = 0, ChangedNs = 0;
    bool operator==(const EntryState&) const = default;
};
using Tree = std::map<std::string, EntryState>; // "." is the directory itself

long long Ns(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

EntryState StateOf(const std::string& path) {
    EntryState s;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return s;
    s.Kind = S_ISREG(st.st_mode) ? "file" : S_ISDIR(st.st_mode) ? "directory" : S_ISLNK(st.st_mode) ? "link" : "other";
    if (S_ISREG(st.st_mode)) s.Bytes = ReadFile(path);
    if (S_ISLNK(st.st_mode)) s.LinkTarget = std::filesystem::read_symlink(path).string();
    s.Mode = st.st_mode & 07777;
    s.Inode = st.st_ino;
    s.Links = st.st_nlink;
    s.ModifiedNs = Ns(st.st_mtim);
    s.ChangedNs = Ns(st.st_ctim);
    return s;
}

Tree Snapshot(const std::string& dir) {
    Tree tree;
    tree["."] = StateOf(dir);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        tree[name] = StateOf(entry.path().string());
    }
    return tree;
}

std::string Differences(const Tree& before, const Tree& after) {
    std::ostringstream d;
    for (const auto& [name, was] : before) {
        auto now = after.find(name);
        if (now == after.end()) {
            d << "  " << name << " is gone\n";
            continue;
        }
        const EntryState& is = now->second;
        if (is.Kind != was.Kind) d << "  " << name << " was a " << was.Kind << ", is a " << is.Kind << "\n";
        if (is.Bytes != was.Bytes)
            d << "  " << name << " has other contents (" << is.Bytes.size() << " bytes, was " << was.Bytes.size()
              << ")\n";
        if (is.LinkTarget != was.LinkTarget) d << "  " << name << " points elsewhere\n";
        if (is.Mode != was.Mode) d << "  " << name << " has another mode\n";
        if (is.Inode != was.Inode) d << "  " << name << " is another file (inode)\n";
        if (is.Links != was.Links) d << "  " << name << " has " << is.Links << " links, had " << was.Links << "\n";
        if (is.ModifiedNs != was.ModifiedNs) d << "  " << name << " was modified\n";
        if (is.ChangedNs != was.ChangedNs) d << "  " << name << " was changed (ctime)\n";
    }
    for (const auto& [name, is] : after)
        if (!before.count(name)) d << "  " << name << " was added\n";
    return d.str();
}

::testing::AssertionResult Unchanged(const std::string& dir, const Tree& before) {
    std::string d = Differences(before, Snapshot(dir));
    if (d.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << dir << " changed:\n" << d;
}

// Every entry's times set far back, so that any write afterwards shows,
// however coarse the file system's clock.
void Age(const std::string& dir) {
    const timespec past[2] = {{978307200, 0}, {978307200, 0}}; // 2001-01-01
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        utimensat(AT_FDCWD, entry.path().c_str(), past, AT_SYMLINK_NOFOLLOW);
    utimensat(AT_FDCWD, dir.c_str(), past, 0);
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// --- Boards ------------------------------------------------------------------

struct Board {
    e2e::TempDir Dir;
    std::string Name;
    std::string Makewild;
    std::string Original; // SECLEVEL.DAT as made

    explicit Board(const std::vector<std::string>& names, const std::string& boardName = "Command Line Board",
                   const std::string& makewildName = "MAKEWILD.DAT")
        : Name(boardName) {
        MakewildFields fields;
        fields.BoardName = boardName;
        Makewild = Text(MakewildFile(fields));
        Original = Text(LevelFile(names, RecordSize));
        Write(makewildName, Makewild);
        Write("SECLEVEL.DAT", Original);
        Age(Path());
    }
    const std::string& Path() const { return Dir.Path(); }
    std::string File(const std::string& name) const { return Path() + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const { WriteFile(File(name), bytes); }
    std::string Read(const std::string& name) const { return ReadFile(File(name)); }
    bool Has(const std::string& name) const { return Exists(File(name)); }
    Tree State() const { return Snapshot(Path()); }
    // The original records in this order.
    std::string Records(const std::vector<int>& order) const { return e2e::Records(Original, order, RecordSize); }
    // Which original record stands at each place of a file (-1: none).
    std::vector<int> OrderOf(const std::string& file) const { return e2e::OrderOf(Original, file, RecordSize); }
    // The names stored in the records of a level file.
    static std::vector<std::string> NamesIn(const std::string& file) {
        Bytes bytes(file.begin(), file.end());
        std::vector<std::string> names;
        for (std::size_t n = 0; (n + 1) * RecordSize <= bytes.size(); ++n)
            names.push_back(RecordName(bytes, RecordSize, static_cast<int>(n)));
        return names;
    }
    // A run of the program in the board's directory, finding it there.
    Invocation Here(std::vector<std::string> args) const {
        Invocation how;
        how.Args = std::move(args);
        how.Cwd = Path();
        return how;
    }
    // The screen run in the board's directory, the keys piped.
    PtyOptions Screen(const std::string& keys) const {
        PtyOptions o;
        o.Program = LVLORDER_BINARY;
        o.Cwd = Path();
        o.SetEnv = {{"PATH", Path()}};
        o.PipedInput = keys;
        return o;
    }
};

// A place with no board, e.g. a current directory apart from the board.
struct Place {
    e2e::TempDir Dir;
    const std::string& Path() const { return Dir.Path(); }
    std::string File(const std::string& name) const { return Path() + "/" + name; }
};

// The list the program writes for these names, line 9 with any date.
std::string ListFor(const std::vector<std::string>& names, const std::string& boardName = "Command Line Board") {
    return LevelList(boardName, "12-23-2026 at 14:05:09", names);
}

// A list with these name lines (CRLF) under the program's header.
std::string ListWith(const std::string& lines) { return ListFor({}) + lines; }

// One key a pause: the menu or question takes the first, each pause one more.
const std::string Spaces(12, ' ');

// --- 1. Refusals of the command line ---------------------------------------------

struct BadLine {
    const char* Label;
    std::vector<std::string> Args;
    std::string Fault; // the first line of standard error, after "lvlorder: "
};

void PrintTo(const BadLine& c, std::ostream* os) { *os << c.Label; }

class CommandLineRefused : public ::testing::TestWithParam<BadLine> {};

// The board is in the current directory, and on PATH: any run that went on
// would change it (a screen run writes SECLEVEL.LST, a sort SECLEVEL.OLD).
TEST_P(CommandLineRefused, ExitStatus2OneLineAndTheHintAndNothingTouched) {
    const BadLine& c = GetParam();
    Board board({"Twit", "Sysop", "Guest"});
    board.Write("my.lst", ListWith("Guest\r\nSysop\r\nTwit\r\n"));
    Age(board.Path());
    const Tree before = board.State();
    std::vector<std::string> args;
    for (const std::string& a : c.Args) args.push_back(a == "DIR" ? board.Path() : a);
    Invocation how = board.Here(args);
    how.Path = board.Path();
    Ending e = Lvlorder(how);
    ASSERT_TRUE(e.Exited) << e;
    EXPECT_EQ(e.Status, 2) << e;
    EXPECT_EQ(e.Out, "") << "standard output";
    EXPECT_EQ(e.Err, "lvlorder: " + c.Fault + "\n" + TryHelp);
    EXPECT_TRUE(Unchanged(board.Path(), before));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineRefused,
    ::testing::Values(
        BadLine{"UnknownLongOption", {"--try-run"}, "unrecognized option '--try-run'"},
        BadLine{"UnknownShortOption", {"-x"}, "invalid option -- 'x'"},
        BadLine{"UnknownOptionAfterAMode", {"--sort", "--try-run"}, "unrecognized option '--try-run'"},
        BadLine{"UnknownOptionBeforeAMode", {"-x", "--sort", "--board", "DIR"}, "invalid option -- 'x'"},
        BadLine{"ApplyAtTheEnd", {"--apply"}, "option '--apply' requires an argument"},
        BadLine{"BoardAtTheEnd", {"--board"}, "option '--board' requires an argument"},
        BadLine{"BoardAtTheEndOfASort", {"--sort", "--board"}, "option '--board' requires an argument"},
        BadLine{"EmptyBoard", {"--sort", "--board", ""}, "--board needs a directory"},
        BadLine{"EmptyListFile", {"--apply", ""}, "--apply needs a list file"},
        BadLine{"ShowAndSort", {"--show", "--sort"}, "--show and --sort cannot be used together"},
        BadLine{"SortAndUndo", {"--sort", "--undo"}, "--sort and --undo cannot be used together"},
        BadLine{"ApplyAndShow", {"--apply", "my.lst", "--show"}, "--apply and --show cannot be used together"},
        BadLine{"ReplaceOldAlone", {"--replace-old"}, "--replace-old needs --sort, --apply or --edit"},
        BadLine{"ReplaceOldWithShow", {"--show", "--replace-old"}, "--replace-old needs --sort, --apply or --edit"},
        BadLine{"ReplaceOldWithUndo",
                {"--replace-old", "--undo", "--board", "DIR"},
                "--replace-old needs --sort, --apply or --edit"},
        BadLine{"DryRunAlone", {"-n"}, "--dry-run needs --sort, --apply, --edit or --undo"},
        BadLine{"DryRunWithShow", {"--show", "--dry-run"}, "--dry-run needs --sort, --apply, --edit or --undo"},
        BadLine{"JsonWithoutShow", {"--sort", "--json"}, "--json needs --show"},
        BadLine{"EditAndApply", {"--edit", "--apply", "x.lst"}, "--edit and --apply cannot be used together"},
        BadLine{"ABoardWithoutItsOption", {"/srv/bbs"}, "unexpected argument '/srv/bbs'"},
        BadLine{"AnExtraArgumentAfterAMode", {"--sort", "extra"}, "unexpected argument 'extra'"},
        BadLine{"OptionsEndAtTheDoubleDash", {"--", "--sort"}, "unexpected argument '--sort'"},
        // An option that takes no argument, given one: the option is named.
        BadLine{"ShowGivenAnArgument", {"--show=all"}, "option '--show' doesn't allow an argument"},
        BadLine{"SortGivenAnArgument", {"--sort=yes"}, "option '--sort' doesn't allow an argument"},
        BadLine{"HelpGivenAnArgument", {"--help=all"}, "option '--help' doesn't allow an argument"}),
    [](const ::testing::TestParamInfo<BadLine>& info) { return std::string(info.param.Label); });

// --help and --version print and end, whatever else the line asks for.
TEST(CommandLine, HelpAndVersionPrintAndTouchNothing) {
    Board board({"Twit", "Sysop"});
    const Tree before = board.State();
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--sort", "--help"}, {"--version"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        Invocation how = board.Here(args);
        how.Path = board.Path();
        Ending e = Lvlorder(how);
        EXPECT_TRUE(e.Exited && e.Status == 0) << e;
        EXPECT_EQ(e.Err, "");
        const std::string want = args.back() == "--version" ? "lvlorder " : "Usage: lvlorder ";
        EXPECT_EQ(e.Out.rfind(want, 0), 0u) << e.Out;
    }
    EXPECT_TRUE(Unchanged(board.Path(), before));
}

// The board's own path as an extra argument before a mode: named as given.
TEST(CommandLine, TheExtraArgumentIsNamedAsGiven) {
    Board board({"Twit"});
    const Tree before = board.State();
    Ending e = Lvlorder(board.Here({board.Path(), "--sort"}));
    EXPECT_EQ(e.Status, 2) << e;
    EXPECT_EQ(e.Err, "lvlorder: unexpected argument '" + board.Path() + "'\n" + TryHelp);
    EXPECT_TRUE(Unchanged(board.Path(), before));
}

// --- 2. --board DIR --------------------------------------------------------------

// A board named on the command line, with other boards in the current
// directory and on PATH that must not be touched, nor reported.
struct NamedBoard {
    Board Named{{"Twit", "Sysop", "Guest", "New User"}, "Named Board", "makewild.dat"};
    Board InCwd{{"Cwd B", "Cwd A"}, "Board In The Cwd"};
    Board OnPath{{"Path B", "Path A"}, "Board On PATH"};

    Invocation From(std::vector<std::string> args) const {
        Invocation how;
        how.Args = {"--board", Named.Path()};
        how.Args.insert(how.Args.end(), args.begin(), args.end());
        how.Cwd = InCwd.Path();
        how.Path = OnPath.Path() + ":/bin";
        return how;
    }
    // The screen run on the named board, from the same places.
    PtyOptions Screen() const {
        PtyOptions o;
        o.Program = LVLORDER_BINARY;
        o.Args = {"--board", Named.Path()};
        o.Cwd = InCwd.Path();
        o.SetEnv = {{"PATH", OnPath.Path() + ":/bin"}};
        return o;
    }
};

struct ModeCase {
    const char* Label;
    std::vector<std::string> Args; // "LIST": a list file in the current directory
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.Label; }

// The mode's arguments, with my.lst for "LIST".
std::vector<std::string> ArgsOf(const ModeCase& c) {
    std::vector<std::string> args;
    for (const std::string& a : c.Args) args.push_back(a == "LIST" ? "my.lst" : a);
    return args;
}

class BoardOption : public ::testing::TestWithParam<ModeCase> {};

TEST_P(BoardOption, EveryModeWorksOnTheNamedBoardOnly) {
    NamedBoard b;
    const std::string list = ListWith("new user\r\nGuest\r\nTwit\r\nSysop\r\n");
    b.InCwd.Write("my.lst", list);
    const std::string other = b.Named.Records({3, 2, 1, 0});
    if (std::string(GetParam().Label) == "Undo") b.Named.Write("SECLEVEL.OLD", other);
    Age(b.InCwd.Path());
    Age(b.Named.Path());
    const Tree cwdBefore = b.InCwd.State(), pathBefore = b.OnPath.State(), namedBefore = b.Named.State();

    Ending e = Lvlorder(b.From(ArgsOf(GetParam())));
    const std::string dat = b.Named.File("SECLEVEL.DAT");
    const std::string label = GetParam().Label;
    if (label == "Show") {
        ASSERT_TRUE(e.Exited && e.Status == 0) << e;
        EXPECT_NE(e.Out.find("Board:        Named Board\n"), std::string::npos) << e.Out;
        EXPECT_NE(e.Out.find("Directory:    " + b.Named.Path() + "\n"), std::string::npos) << e.Out;
        EXPECT_TRUE(Unchanged(b.Named.Path(), namedBefore));
    } else {
        EXPECT_TRUE(DoneLine(e, dat));
        std::vector<std::string> want = {"SECLEVEL.DAT", "SECLEVEL.OLD", "makewild.dat"};
        EXPECT_EQ(Entries(b.Named.Path()), want);
        EXPECT_EQ(b.Named.Read("makewild.dat"), b.Named.Makewild);
        const std::string wantDat = label == "Sort"    ? b.Named.Records({2, 3, 1, 0})
                                    : label == "Apply" ? b.Named.Records({3, 2, 0, 1})
                                                       : other; // the undo: the old copy
        EXPECT_TRUE(SameBytes(b.Named.Read("SECLEVEL.DAT"), wantDat));
        EXPECT_TRUE(SameBytes(b.Named.Read("SECLEVEL.OLD"), b.Named.Original));
    }
    EXPECT_EQ(e.Out.find("Board In The Cwd"), std::string::npos);
    EXPECT_EQ(e.Out.find(b.InCwd.Path()), std::string::npos);
    EXPECT_EQ(e.Out.find(b.OnPath.Path()), std::string::npos);
    EXPECT_TRUE(Unchanged(b.InCwd.Path(), cwdBefore)) << "the current directory's board, and the list, untouched";
    EXPECT_TRUE(Unchanged(b.OnPath.Path(), pathBefore)) << "the board on PATH untouched";
}

INSTANTIATE_TEST_SUITE_P(Modes, BoardOption,
                         ::testing::Values(ModeCase{"Show", {"--show"}}, ModeCase{"Sort", {"--sort"}},
                                           ModeCase{"Apply", {"--apply", "LIST"}}, ModeCase{"Undo", {"--undo"}}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.Label); });

class BoardWithoutMakewild : public ::testing::TestWithParam<ModeCase> {};

// The current directory and PATH hold boards; the named directory holds a
// SECLEVEL.DAT, but no MAKEWILD.DAT.
TEST_P(BoardWithoutMakewild, IsRefusedNamingThePathWithNothingTouched) {
    NamedBoard b;
    std::filesystem::remove(b.Named.File("makewild.dat"));
    b.Named.Write("SECLEVEL.OLD", b.Named.Records({1, 0, 2, 3}));
    b.InCwd.Write("my.lst", ListWith("new user\r\nGuest\r\nTwit\r\nSysop\r\n"));
    Age(b.InCwd.Path());
    Age(b.Named.Path());
    const Tree cwdBefore = b.InCwd.State(), pathBefore = b.OnPath.State(), namedBefore = b.Named.State();
    Ending e = Lvlorder(b.From(ArgsOf(GetParam())));
    EXPECT_TRUE(Refused(e));
    EXPECT_NE(e.Err.find(b.Named.Path()), std::string::npos) << e.Err;
    EXPECT_TRUE(Unchanged(b.Named.Path(), namedBefore));
    EXPECT_TRUE(Unchanged(b.InCwd.Path(), cwdBefore));
    EXPECT_TRUE(Unchanged(b.OnPath.Path(), pathBefore));
}

INSTANTIATE_TEST_SUITE_P(Modes, BoardWithoutMakewild,
                         ::testing::Values(ModeCase{"Show", {"--show"}}, ModeCase{"Sort", {"--sort"}},
                                           ModeCase{"Apply", {"--apply", "LIST"}}, ModeCase{"Undo", {"--undo"}}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.Label); });

TEST(BoardOption, ADirectoryThatIsNotThereIsRefusedNamingIt) {
    Place cwd;
    const std::string missing = cwd.File("no-such-board");
    Invocation how;
    how.Args = {"--board", missing, "--sort"};
    how.Cwd = cwd.Path();
    Ending e = Lvlorder(how);
    EXPECT_TRUE(Refused(e));
    EXPECT_NE(e.Err.find(missing), std::string::npos) << e.Err;
    EXPECT_TRUE(Entries(cwd.Path()).empty());
}

TEST(BoardOption, TheScreenRunSortsTheNamedBoardAndWritesItsListInTheCurrentDirectory) {
    NamedBoard b;
    const Tree cwdBefore = b.InCwd.State(), pathBefore = b.OnPath.State();
    PtyScreen s(b.Screen());
    ASSERT_TRUE(s.WaitForText(17, "Your choice [A/M/Q]: ")) << s.ScreenText();
    s.Send("A");
    for (auto [row, text] : std::vector<std::pair<int, std::string>>{{17, "Your choice [A/M/Q]: A"},
                                                                     {10, "Sorting Security Levels"},
                                                                     {12, "Updating SECLEVEL.DAT file"},
                                                                     {14, "Closing SECLEVEL.DAT file"}}) {
        ASSERT_TRUE(s.WaitForText(row, text)) << s.ScreenText();
        s.Send(" ");
    }
    ASSERT_TRUE(EndsWithStatus0(s));

    EXPECT_EQ(Entries(b.Named.Path()), (std::vector<std::string>{"SECLEVEL.DAT", "SECLEVEL.OLD", "makewild.dat"}));
    EXPECT_TRUE(SameBytes(b.Named.Read("SECLEVEL.DAT"), b.Named.Records({2, 3, 1, 0})));
    EXPECT_TRUE(SameBytes(b.Named.Read("SECLEVEL.OLD"), b.Named.Original));
    // The list is the named board's, in the current directory; the board
    // there is otherwise untouched.
    Tree cwdAfter = b.InCwd.State();
    ASSERT_TRUE(cwdAfter.count("SECLEVEL.LST")) << "no SECLEVEL.LST in the current directory";
    const std::string list = cwdAfter["SECLEVEL.LST"].Bytes;
    EXPECT_NE(list.find("| Named Board SECURITY LEVELS as of "), std::string::npos) << list;
    EXPECT_NE(list.find("|" + std::string(74, '=') + "\r\nTwit      \r\nSysop     \r\nGuest     \r\nNew User  \r\n"),
              std::string::npos)
        << list;
    cwdAfter.erase("SECLEVEL.LST");
    cwdAfter.erase(".");
    Tree cwdWant = cwdBefore;
    cwdWant.erase(".");
    EXPECT_EQ(Differences(cwdWant, cwdAfter), "");
    EXPECT_TRUE(Unchanged(b.OnPath.Path(), pathBefore));
}

TEST(BoardOption, TheScreenRunShowsTheNotFoundFailureForANamedBoardWithoutMakewild) {
    NamedBoard b;
    std::filesystem::remove(b.Named.File("makewild.dat"));
    Age(b.Named.Path());
    const Tree cwdBefore = b.InCwd.State(), pathBefore = b.OnPath.State(), namedBefore = b.Named.State();
    PtyScreen s(b.Screen());
    ASSERT_TRUE(s.WaitForText(20, "Unable to locate MAKEWILD.DAT in the DOS path.")) << s.ScreenText();
    EXPECT_TRUE(s.WaitForText(22, ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<")) << s.ScreenText();
    ASSERT_TRUE(s.WaitForText(23, " Program will terminate in 5 seconds - or strike any key ")) << s.ScreenText();
    s.Send(" ");
    ASSERT_TRUE(EndsWithStatus(s, 1));
    EXPECT_LT(s.SecondsToExit(), 4.0) << "the key ended the pause";
    EXPECT_TRUE(Unchanged(b.Named.Path(), namedBefore));
    EXPECT_TRUE(Unchanged(b.InCwd.Path(), cwdBefore));
    EXPECT_TRUE(Unchanged(b.OnPath.Path(), pathBefore));
}

// --- 3. --show -----------------------------------------------------------------------

// A name as --show prints it in a UTF-8 locale: the code page 437 glyph of
// each byte (only the bytes these tests use).
std::string Glyphs(const std::string& cp437) {
    std::string out;
    for (unsigned char c : cp437) {
        switch (c) {
        case 0x07:
            out += "\u2022";
            break; // •
        case 0x0A:
            out += "\u25D9";
            break; // ◙
        case 0x1B:
            out += "\u2190";
            break; // ←
        case 0x84:
            out += "\u00E4";
            break; // ä
        default:
            out += static_cast<char>(c);
        }
    }
    return out;
}

// One row of the table: the place, then each name padded to 10.
std::string ShowRow(int place, const std::vector<std::string>& names) {
    char number[16];
    std::snprintf(number, sizeof number, "%5d", place);
    std::string row = number;
    for (const std::string& name : names) row += "  " + Glyphs(Padded(name));
    return row + "\n";
}

std::string ShowHead(const std::string& boardName, const std::string& dir, std::size_t levels,
                     const std::string& listLine) {
    return "Board:        " + boardName + "\n" + "Directory:    " + dir + "\n" + "Record size:  411 bytes\n" +
           "Levels:       " + std::to_string(levels) + "\n" + "List:         " + listLine + "\n" +
           "Backup:       no SECLEVEL.OLD\nLeftover:     no SECLEVEL.$$$\n\n";
}

std::string ShowTable(const std::vector<std::string>& now, const std::vector<std::string>& sorted,
                      const std::vector<std::string>& listed = {}) {
    std::string table =
        listed.empty() ? "Place  Now         After [A]\n" : "Place  Now         After [A]   After the list\n";
    for (std::size_t n = 0; n < now.size(); ++n) {
        std::vector<std::string> row = {now[n], sorted[n]};
        if (!listed.empty()) row.push_back(listed[n]);
        table += ShowRow(static_cast<int>(n + 1), row);
    }
    return table;
}

const std::vector<std::string> Mixed = {"Sysop", "sysop", "SYSOP", "Guest", "Normal", "New User", "Twit", "Sysop"};
const std::vector<int> MixedSorted = {3, 5, 4, 2, 0, 7, 6, 1};

std::vector<std::string> NamesOf(const std::vector<std::string>& names, const std::vector<int>& order) {
    std::vector<std::string> out;
    for (int n : order) out.push_back(names[static_cast<std::size_t>(n)]);
    return out;
}

TEST(Show, PrintsTheBoardAndEachPlaceAndTouchesNothingWithoutATerminal) {
    Board board(Mixed);
    Place cwd;
    Age(cwd.Path());
    const Tree before = board.State(), cwdBefore = Snapshot(cwd.Path());
    Invocation how;
    how.Args = {"--board", board.Path(), "--show"};
    how.Cwd = cwd.Path();
    how.Input = "A\r\n"; // standard input a pipe too; nothing is read from it
    Ending e = Lvlorder(how);
    ASSERT_TRUE(e.Exited) << e;
    EXPECT_EQ(e.Status, 0) << e;
    EXPECT_EQ(e.Err, "");
    EXPECT_EQ(e.Out, ShowHead(board.Name, board.Path(), Mixed.size(), "no SECLEVEL.LST in the current directory") +
                         ShowTable(Mixed, NamesOf(Mixed, MixedSorted)));
    EXPECT_TRUE(Unchanged(board.Path(), before));
    EXPECT_TRUE(Unchanged(cwd.Path(), cwdBefore));
}

// SECLEVEL.LST is looked for in the current directory, not beside the board.
TEST(Show, AListBesideTheBoardIsNotTheCurrentDirectorysList) {
    Board board({"Twit", "Guest"});
    board.Write("SECLEVEL.LST", ListWith("Guest\r\nGuest\r\n")); // refused, were it read
    Age(board.Path());
    Place cwd;
    const Tree before = board.State();
    Invocation how;
    how.Args = {"--show", "--board", board.Path()};
    how.Cwd = cwd.Path();
    Ending e = Lvlorder(how);
    EXPECT_EQ(e.Status, 0) << e;
    EXPECT_NE(e.Out.find("List:         no SECLEVEL.LST in the current directory\n"), std::string::npos) << e.Out;
    EXPECT_TRUE(Unchanged(board.Path(), before));
}

TEST(Show, AnAcceptedListAddsTheOrderAfterTheListAndIsLeftAlone) {
    Board board(Mixed);
    Place cwd;
    // The names the program would write, reversed: equal names are taken in
    // record order, so the first "Sysop" listed is record 0.
    const std::vector<int> listOrder = {0, 6, 5, 4, 3, 2, 1, 7};
    std::string list = ListFor(NamesOf(Mixed, {7, 6, 5, 4, 3, 2, 1, 0}));
    WriteFile(cwd.File("seclevel.lst"), list); // any case
    Age(cwd.Path());
    const Tree before = board.State(), cwdBefore = Snapshot(cwd.Path());
    Invocation how;
    how.Args = {"--board", board.Path(), "--show"};
    how.Cwd = cwd.Path();
    Ending e = Lvlorder(how);
    EXPECT_EQ(e.Status, 0) << e;
    EXPECT_EQ(e.Err, "");
    EXPECT_EQ(e.Out, ShowHead(board.Name, board.Path(), Mixed.size(),
                              "SECLEVEL.LST in the current directory would be accepted") +
                         ShowTable(Mixed, NamesOf(Mixed, MixedSorted), NamesOf(Mixed, listOrder)));
    EXPECT_TRUE(Unchanged(board.Path(), before));
    EXPECT_TRUE(Unchanged(cwd.Path(), cwdBefore));

    // What --apply then writes is what was shown.
    Invocation apply;
    apply.Args = {"--board", board.Path(), "--apply", "seclevel.lst"};
    apply.Cwd = cwd.Path();
    Ending applied = Lvlorder(apply);
    EXPECT_TRUE(DoneLine(applied, board.File("SECLEVEL.DAT")));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), board.Records(listOrder)));
}

struct RefusedShowList {
    const char* Label;
    std::string Lines;
    std::string Fault;
};

void PrintTo(const RefusedShowList& c, std::ostream* os) { *os << c.Label; }

class ShowRefusedList : public ::testing::TestWithParam<RefusedShowList> {};

TEST_P(ShowRefusedList, SaysWhyWithTheScreensTextAndEndsWith1) {
    const std::vector<std::string> names = {"Guest", "Sysop", "Twit"};
    Board board(names);
    board.Write("SECLEVEL.LST", ListWith(GetParam().Lines));
    Age(board.Path());
    const Tree before = board.State();
    Ending e = Lvlorder(board.Here({"--show"}));
    EXPECT_TRUE(e.Exited && e.Status == 1) << e;
    EXPECT_EQ(e.Out, ShowHead(board.Name, std::filesystem::canonical(board.Path()).string(), names.size(),
                              "SECLEVEL.LST in the current directory would be refused: " + GetParam().Fault) +
                         ShowTable(names, names));
    EXPECT_TRUE(Unchanged(board.Path(), before));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ShowRefusedList,
    ::testing::Values(RefusedShowList{"ListedTwice", "Guest\r\nSysop\r\nSysop\r\nTwit\r\n",
                                      "Line 14 of SECLEVEL.LST, \"Sysop\", lists a level a second time"},
                      RefusedShowList{"UnknownName", "Guest\r\nSysops\r\nTwit\r\n",
                                      "Line 13 of SECLEVEL.LST, \"Sysops\", names no level\n              and "
                                      "SECLEVEL.LST: level \"Sysop\" is not in the list"},
                      RefusedShowList{"LeftOut", "Guest\r\nTwit\r\n", "Level \"Sysop\" is not in SECLEVEL.LST"}),
    [](const ::testing::TestParamInfo<RefusedShowList>& info) { return std::string(info.param.Label); });

// Level names and the board's name with control bytes and code page 437
// letters: shown as glyphs, never as the raw bytes.
TEST(Show, NamesAreShownAsGlyphsNeverAsRawControlBytes) {
    const std::vector<std::string> names = {
        "Bell\x07", "Esc\x1B[2J", "\x84rger", "Two\nLines", std::string("Nul\0X", 5), "Del\x7F", "Tab\tCr\r"};
    Bytes file;
    for (std::size_t n = 0; n < names.size(); ++n) {
        Bytes record = LevelRecord(names[n], RecordSize, static_cast<int>(n));
        file.insert(file.end(), record.begin(), record.end());
    }
    Board board(std::vector<std::string>{}, "Esc\x1B Board");
    board.Write("SECLEVEL.DAT", Text(file));
    for (const char* lang : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(lang);
        Invocation how = board.Here({"--show"});
        how.Lang = lang;
        Ending e = Lvlorder(how);
        ASSERT_EQ(e.Status, 0) << e;
        for (std::size_t at = 0; at < e.Out.size(); ++at) {
            unsigned char c = static_cast<unsigned char>(e.Out[at]);
            ASSERT_FALSE((c < 0x20 && c != '\n') || c == 0x7F) << "raw byte " << int(c) << " at " << at << ":\n"
                                                               << e.Out;
            if (std::string(lang) == "C") {
                ASSERT_LT(c, 0x80) << "a byte outside ASCII at " << at << ":\n" << e.Out;
            }
        }
        EXPECT_EQ(std::count(e.Out.begin(), e.Out.end(), '\n'), 9 + static_cast<long>(names.size())) << e.Out;
        if (std::string(lang) != "C") {
            EXPECT_NE(e.Out.find("Board:        Esc\u2190 Board\n"), std::string::npos) << e.Out;
            EXPECT_NE(e.Out.find(ShowRow(1, {"Bell\x07", "Bell\x07"})), std::string::npos) << e.Out;
            EXPECT_NE(e.Out.find("    2  Esc\u2190[2J   "), std::string::npos) << e.Out;
            EXPECT_NE(e.Out.find("    3  \u00E4rger      "), std::string::npos) << e.Out;
            EXPECT_NE(e.Out.find("    4  Two\u25D9Lines  "), std::string::npos) << e.Out;
        }
    }
}

// The board directory read-only: --show needs no write. The tests' own user
// may be root, whom the mode does not stop: then the program runs as nobody.
TEST(Show, WorksOnAReadOnlyBoardDirectoryAndChangesNothing) {
    Board board(Mixed);
    ASSERT_EQ(chmod(board.Path().c_str(), 0555), 0);
    Age(board.Path());
    const Tree before = board.State();
    Invocation how = board.Here({"--show"});
    how.AsNobody = true;
    Ending e = Lvlorder(how);
    if (AsRoot() && e.Exited && e.Status >= 125 && e.Status <= 127) {
        chmod(board.Path().c_str(), 0755);
        GTEST_SKIP() << "user nobody cannot reach the program or the board here (status " << e.Status << ")";
    }
    EXPECT_EQ(e.Status, 0) << e;
    EXPECT_NE(e.Out.find("Levels:       8\n"), std::string::npos) << e.Out;
    EXPECT_TRUE(Unchanged(board.Path(), before));

    // A mode that writes is refused there, with nothing changed.
    Ending sorted = Lvlorder([&] {
        Invocation s = board.Here({"--sort"});
        s.AsNobody = true;
        return s;
    }());
    EXPECT_TRUE(Refused(sorted));
    EXPECT_TRUE(Unchanged(board.Path(), before));
    chmod(board.Path().c_str(), 0755);
}

// Another lvlorder holds the board: the modes that write are refused, --show is not.
TEST(Show, WorksWhileAnotherRunHoldsTheBoardWhichTheOtherModesRefuse) {
    Board board({"Twit", "Guest"});
    board.Write("SECLEVEL.OLD", board.Records({1, 0}));
    board.Write("my.lst", ListWith("Guest\r\nTwit\r\n"));
    Age(board.Path());
    const Tree before = board.State();
    int held = open(board.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--sort", "--replace-old"}, {"--apply", "my.lst", "--replace-old"}, {"--undo"}}) {
        SCOPED_TRACE(args[0]);
        Ending e = Lvlorder(board.Here(args));
        EXPECT_TRUE(Refused(e));
        EXPECT_EQ(e.Err, "lvlorder: Another lvlorder is working on this board -- nothing done.\n");
    }
    Ending shown = Lvlorder(board.Here({"--show"}));
    EXPECT_EQ(shown.Status, 0) << shown;
    close(held);
    EXPECT_TRUE(Unchanged(board.Path(), before));
}

// --- 4. --sort and --apply against the screen run -----------------------------------

struct SortCase {
    const char* Label;
    std::vector<std::string> Names;
    std::vector<int> Order;
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.Label; }

class SortLikeTheScreen : public ::testing::TestWithParam<SortCase> {};

// Copies of one board: the screen run answered A, --show and then --sort.
// The files the sort leaves are the screen run's, byte for byte, and the
// order --show gives after [A] is the one --sort writes.
TEST_P(SortLikeTheScreen, LeavesTheScreenRunsFilesAndTheOrderShown) {
    const SortCase& c = GetParam();
    Board screen(c.Names), mode(c.Names);
    ASSERT_EQ(screen.Original, mode.Original);
    PtyScreen s(screen.Screen("A" + Spaces));
    ASSERT_TRUE(EndsWithStatus0(s));
    ASSERT_NE(s.Output().find("Closing SECLEVEL.DAT file"), std::string::npos) << s.ScreenText();
    ASSERT_TRUE(SameBytes(screen.Read("SECLEVEL.DAT"), screen.Records(c.Order)))
        << ::testing::PrintToString(screen.OrderOf(screen.Read("SECLEVEL.DAT")));

    Ending shown = Lvlorder(mode.Here({"--show"}));
    ASSERT_EQ(shown.Status, 0) << shown;
    Ending sorted = Lvlorder(mode.Here({"--sort"}));
    EXPECT_TRUE(DoneLine(sorted, std::filesystem::canonical(mode.Path()).string() + "/SECLEVEL.DAT"));
    EXPECT_TRUE(SameBytes(mode.Read("SECLEVEL.DAT"), screen.Read("SECLEVEL.DAT")))
        << "SECLEVEL.DAT, records in the order " << ::testing::PrintToString(mode.OrderOf(mode.Read("SECLEVEL.DAT")));
    EXPECT_TRUE(SameBytes(mode.Read("SECLEVEL.OLD"), screen.Read("SECLEVEL.OLD")));
    EXPECT_TRUE(SameBytes(mode.Read("SECLEVEL.OLD"), mode.Original));
    EXPECT_EQ(Entries(mode.Path()), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}))
        << "no SECLEVEL.LST written";
    std::vector<std::string> written = Board::NamesIn(mode.Read("SECLEVEL.DAT"));
    EXPECT_NE(shown.Out.find(ShowTable(c.Names, written)), std::string::npos)
        << shown.Out << "the names --sort wrote: " << ::testing::PrintToString(written);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SortLikeTheScreen,
    ::testing::Values(
        SortCase{"CaseOnlyDifferencesAndTies", Mixed, MixedSorted},
        SortCase{"SixEqualNames", {"Same", "Same", "Same", "Same", "Same", "Same"}, {0, 4, 3, 1, 5, 2}},
        SortCase{"ThreeEqualAmongOthers", {"B", "A", "A", "A", "C"}, {3, 1, 2, 0, 4}},
        SortCase{"BytesOfThePaddedName", {"Zed", "\x84rger", "abc", "Abc", "Ab", "  Lead"}, {5, 4, 3, 0, 2, 1}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.Label); });

TEST(Sort, LeavesAListInTheCurrentDirectoryAlone) {
    Board board({"Twit", "Sysop", "Guest"});
    const std::string list = ListWith("Twit\r\nGuest\r\nSysop\r\n"); // another order, and accepted
    board.Write("SECLEVEL.LST", list);
    Age(board.Path());
    const EntryState listBefore = board.State()["SECLEVEL.LST"];
    Ending e = Lvlorder(board.Here({"--sort"}));
    EXPECT_TRUE(DoneLine(e, "/SECLEVEL.DAT"));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), board.Records({2, 1, 0})));
    EXPECT_TRUE(board.State()["SECLEVEL.LST"] == listBefore) << "SECLEVEL.LST touched";
}

struct ListCase {
    const char* Label;
    std::vector<std::string> Names;
    std::string List;   // the whole file
    bool AsSecLevelLst; // --apply SECLEVEL.LST in the board's directory; else a file elsewhere
    std::vector<int> Order;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.Label; }

class ApplyLikeTheScreen : public ::testing::TestWithParam<ListCase> {};

// Copies of one board: the screen run answered Y to the list, and --apply
// with the same list. The list file is kept, wherever it is.
TEST_P(ApplyLikeTheScreen, LeavesTheScreenRunsFilesAndKeepsTheList) {
    const ListCase& c = GetParam();
    Board screen(c.Names), mode(c.Names);
    screen.Write("SECLEVEL.LST", c.List);
    PtyScreen s(screen.Screen("Y" + Spaces));
    ASSERT_TRUE(EndsWithStatus0(s));
    ASSERT_NE(s.Output().find("Updating SECLEVEL.DAT file"), std::string::npos) << s.ScreenText();
    ASSERT_TRUE(SameBytes(screen.Read("SECLEVEL.DAT"), screen.Records(c.Order)))
        << ::testing::PrintToString(screen.OrderOf(screen.Read("SECLEVEL.DAT")));

    Place elsewhere;
    std::string listFile;
    Invocation how = mode.Here({});
    if (c.AsSecLevelLst) {
        mode.Write("SECLEVEL.LST", c.List);
        listFile = "SECLEVEL.LST";
    } else {
        std::filesystem::create_directory(elsewhere.File("x"));
        listFile = elsewhere.File("x/my.lst");
        WriteFile(listFile, c.List);
        how.Cwd = elsewhere.Path();
        how.Args = {"--board", mode.Path()};
    }
    Age(mode.Path());
    const EntryState listBefore = StateOf(c.AsSecLevelLst ? mode.File(listFile) : listFile);
    how.Args.insert(how.Args.end(), {"--apply", listFile});
    Ending e = Lvlorder(how);
    EXPECT_TRUE(DoneLine(e, "/SECLEVEL.DAT"));
    EXPECT_TRUE(SameBytes(mode.Read("SECLEVEL.DAT"), screen.Read("SECLEVEL.DAT")))
        << ::testing::PrintToString(mode.OrderOf(mode.Read("SECLEVEL.DAT")));
    EXPECT_TRUE(SameBytes(mode.Read("SECLEVEL.OLD"), screen.Read("SECLEVEL.OLD")));
    EXPECT_TRUE(SameBytes(mode.Read("SECLEVEL.OLD"), mode.Original));
    EXPECT_TRUE(StateOf(c.AsSecLevelLst ? mode.File(listFile) : listFile) == listBefore) << "the list was touched";
    std::vector<std::string> want = {"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"};
    if (c.AsSecLevelLst) want.insert(want.begin() + 2, "SECLEVEL.LST");
    EXPECT_EQ(Entries(mode.Path()), want);
    if (!c.AsSecLevelLst) {
        EXPECT_EQ(Entries(elsewhere.Path()), std::vector<std::string>{"x"});
    }
}

const std::vector<std::string> Four = {"Guest", "Sysop", "New User", "Twit"};

INSTANTIATE_TEST_SUITE_P(
    Lists, ApplyLikeTheScreen,
    ::testing::Values(
        ListCase{"ReorderedElsewhere",
                 Four,
                 ListWith("Twit      \r\nSysop     \r\nGuest     \r\nNew User  \r\n"),
                 false,
                 {3, 1, 0, 2}},
        ListCase{
            "ReorderedAsSecLevelLst", Four, ListWith("Twit\r\nSysop\r\nGuest\r\nNew User\r\n"), true, {3, 1, 0, 2}},
        ListCase{"LeadingBlanksAndLowerCase",
                 Four,
                 ListWith("  twit\r\nSYSOP\r\n guest\r\nnew user\r\n"),
                 false,
                 {3, 1, 0, 2}},
        ListCase{"LineFeedsOnlyAndCtrlZ",
                 Four,
                 "| h\n| \n| \n| \n| \n| \n| \n| \n| \n| \n|====\nSysop\nTwit\nNew User\nGuest\n\x1A",
                 true,
                 {1, 3, 2, 0}},
        ListCase{"EqualNamesReversed",
                 Mixed,
                 ListWith("Sysop\r\nTwit\r\nNew User\r\nNormal\r\nGuest\r\nSYSOP\r\nsysop\r\nSysop\r\n"),
                 false,
                 {0, 6, 5, 4, 3, 2, 1, 7}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.Label); });

struct BadList {
    const char* Label;
    std::string Lines;
    std::string Fault; // "FILE:LINE: why", FILE the list's path
};

void PrintTo(const BadList& c, std::ostream* os) { *os << c.Label; }

class ApplyRefusedList : public ::testing::TestWithParam<BadList> {};

TEST_P(ApplyRefusedList, ChangesNothingAndSaysWhichLine) {
    Board board({"Guest", "Sysop", "Twit"});
    Age(board.Path());
    Place elsewhere;
    const std::string listFile = elsewhere.File("my.lst");
    WriteFile(listFile, ListWith(GetParam().Lines));
    const Tree before = board.State();
    const EntryState listBefore = StateOf(listFile);
    Invocation how;
    how.Args = {"--apply", listFile, "--board", board.Path()};
    how.Cwd = elsewhere.Path();
    Ending e = Lvlorder(how);
    EXPECT_TRUE(Refused(e));
    std::string fault = GetParam().Fault;
    for (std::size_t at = fault.find("FILE"); at != std::string::npos; at = fault.find("FILE"))
        fault.replace(at, 4, listFile);
    EXPECT_EQ(e.Err, "lvlorder: " + fault + " -- nothing done.\n");
    EXPECT_TRUE(Unchanged(board.Path(), before));
    EXPECT_TRUE(StateOf(listFile) == listBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ApplyRefusedList,
    ::testing::Values(BadList{"ListedTwice", "Guest\r\nSysop\r\nSysop\r\nTwit\r\n",
                              "FILE:14: \"Sysop\" lists a level that line 13 lists already"},
                      BadList{"LeftOut", "Guest\r\nTwit\r\n", "FILE: level \"Sysop\" is not in the list"},
                      BadList{"EmptyLine", "Guest\r\n\r\nSysop\r\nTwit\r\n", "FILE:13: the line is empty"},
                      BadList{"MoreLinesThanLevels", "Guest\r\nSysop\r\nTwit\r\nTwit\r\n",
                              "FILE:15: \"Twit\" lists a level that line 14 lists already"}),
    [](const ::testing::TestParamInfo<BadList>& info) { return std::string(info.param.Label); });

TEST(Apply, AListFileThatIsNotThereIsRefused) {
    Board board({"Guest", "Sysop"});
    const Tree before = board.State();
    Ending e = Lvlorder(board.Here({"--apply", "/nonexistent-dir/my.lst"}));
    EXPECT_TRUE(Refused(e));
    EXPECT_TRUE(Unchanged(board.Path(), before));
}

class ExistingOld : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ExistingOld, IsRefusedWithoutReplaceOldAndReplacedByTheOriginalWithIt) {
    Board board({"Twit", "Sysop", "Guest"});
    const std::string olderOld = board.Records({1, 2, 0});
    board.Write("SECLEVEL.OLD", olderOld);
    board.Write("my.lst", ListWith("Sysop\r\nTwit\r\nGuest\r\n"));
    Age(board.Path());
    const Tree before = board.State();
    std::vector<std::string> args = ArgsOf(GetParam());

    Ending refused = Lvlorder(board.Here(args));
    EXPECT_TRUE(Refused(refused));
    EXPECT_NE(refused.Err.find("--replace-old"), std::string::npos) << refused.Err;
    EXPECT_NE(refused.Err.find("SECLEVEL.OLD"), std::string::npos) << refused.Err;
    EXPECT_TRUE(Unchanged(board.Path(), before));

    args.push_back("--replace-old");
    Ending replaced = Lvlorder(board.Here(args));
    EXPECT_TRUE(DoneLine(replaced, "/SECLEVEL.DAT"));
    const bool sort = std::string(GetParam().Label) == "Sort";
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"),
                          board.Records(sort ? std::vector<int>{2, 1, 0} : std::vector<int>{1, 0, 2})));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), board.Original));
    EXPECT_EQ(Entries(board.Path()),
              (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD", "my.lst"}));
}

INSTANTIATE_TEST_SUITE_P(Modes, ExistingOld,
                         ::testing::Values(ModeCase{"Sort", {"--sort"}}, ModeCase{"Apply", {"--apply", "LIST"}}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.Label); });

// SIGTERM at moments spread over a --sort of 1000 levels: a run that was
// stopped has put the original back, one that was not has finished; never
// anything between. The stops are repeated until some have landed in the run.
TEST(Sort, AStopSignalDuringTheRewritePutsTheOriginalBack) {
    const std::vector<std::string> names = ManyNames(1000);
    Board board(names);
    const std::string sorted = board.Records(NameOrder(names));
    auto fresh = [&] {
        std::filesystem::remove(board.File("SECLEVEL.OLD"));
        board.Write("SECLEVEL.DAT", board.Original);
    };
    auto start = Clock::now();
    Ending alone = Lvlorder(board.Here({"--sort"}));
    const double runSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(DoneLine(alone, "/SECLEVEL.DAT"));
    ASSERT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), sorted));

    std::mt19937 random(20261223);
    std::uniform_real_distribution<double> moment(0.0, runSeconds * 1.2);
    int restored = 0, finished = 0, beforeHandlers = 0, lateStops = 0, runs = 0;
    std::vector<std::string> faults;
    const auto deadline = Clock::now() + std::chrono::seconds(6);
    while ((restored < 3 || runs < 20) && runs < 200 && Clock::now() < deadline) {
        fresh();
        ++runs;
        const double delay = moment(random);
        Child child(board.Here({"--sort"}));
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        child.Signal(SIGTERM);
        Ending e = child.Wait();
        const std::string dat = board.Read("SECLEVEL.DAT");
        const bool old = board.Has("SECLEVEL.OLD"), work = board.Has("SECLEVEL.$$$");
        std::ostringstream at;
        at << "stop after " << delay * 1000 << " ms: " << e
           << (dat == board.Original ? "; original"
               : dat == sorted       ? "; sorted"
                                     : "; SECLEVEL.DAT broken")
           << (old ? ", SECLEVEL.OLD there" : "") << (work ? ", SECLEVEL.$$$ left" : "");
        if (!e.Exited && e.Signal == SIGTERM && dat == board.Original && !old && !work && e.Out.empty())
            ++beforeHandlers; // stopped before it began: nothing done
        else if (e.Exited && e.Status == 143 && dat == board.Original && !old && !work && e.Out.empty() &&
                 e.Err == "lvlorder: stopped by signal 15 (Terminated): SECLEVEL.DAT is the original\n")
            ++restored;
        else if (e.Exited && e.Status == 0 && dat == sorted && old && board.Read("SECLEVEL.OLD") == board.Original &&
                 !work && DoneLine(e, "/SECLEVEL.DAT"))
            ++finished;
        else if (e.Exited && e.Status == 143 && dat == sorted && old && !work && !e.Out.empty())
            ++lateStops; // after the job stood and its line was written (see StopsAfterTheJobStands)
        else
            faults.push_back(at.str());
    }
    RecordProperty("figures", std::to_string(runs) + " runs: " + std::to_string(restored) + " stopped and restored, " +
                                  std::to_string(finished) + " finished, " + std::to_string(beforeHandlers) +
                                  " stopped before the start, " + std::to_string(lateStops) + " stopped at the end");
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << runs << " runs:\n" << ::testing::PrintToString(faults);
    EXPECT_GE(restored, 1) << "no stop landed in the run (" << runs << " runs of about " << runSeconds * 1000 << " ms)";
}

// A stop that comes when the new SECLEVEL.DAT already stands: the run is
// either done (status 0, the sorted board) or stopped with the original put
// back (128+N, as --help says); never "stopped" with the job done.
struct LateStop {
    const char* Label;
    bool ReaderGone; // standard output's reader has gone: SIGPIPE at the done line
};

void PrintTo(const LateStop& c, std::ostream* os) { *os << c.Label; }

class StopsAfterTheJobStands : public ::testing::TestWithParam<LateStop> {};

TEST_P(StopsAfterTheJobStands, EndWithTheStatusThatFitsTheBoard) {
    const std::vector<std::string> names = ManyNames(50);
    Board board(names);
    const std::string sorted = board.Records(NameOrder(names));
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    Ending e;
    if (GetParam().ReaderGone) {
        close(out[0]);
        Invocation how = board.Here({"--sort"});
        how.Stdout = out[1];
        Child child(how);
        close(out[1]);
        e = child.Wait();
    } else {
        // Standard output a pipe that is full: the done line waits there
        // until the test reads, and the stop comes while it waits.
        fcntl(out[1], F_SETFL, O_NONBLOCK);
        std::string block(4096, 'x');
        while (write(out[1], block.data(), block.size()) > 0) {}
        fcntl(out[1], F_SETFL, 0);
        Invocation how = board.Here({"--sort"});
        how.Stdout = out[1];
        Child child(how);
        close(out[1]);
        const auto deadline = Clock::now() + Millis(5000);
        while (board.Read("SECLEVEL.DAT") != sorted && Clock::now() < deadline) usleep(1000);
        ASSERT_EQ(board.Read("SECLEVEL.DAT"), sorted) << "the sort never finished";
        usleep(20000);
        child.Signal(SIGTERM);
        usleep(20000);
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        char buffer[65536];
        while (read(out[0], buffer, sizeof buffer) > 0) {}
        fcntl(out[0], F_SETFL, 0);
        std::thread drain([&] {
            while (read(out[0], buffer, sizeof buffer) > 0) {}
        });
        e = child.Wait();
        close(out[0]);
        drain.join();
    }
    ASSERT_TRUE(e.Exited) << e;
    const std::string dat = board.Read("SECLEVEL.DAT");
    EXPECT_FALSE(board.Has("SECLEVEL.$$$"));
    if (e.Status == 0) {
        EXPECT_TRUE(SameBytes(dat, sorted)) << "exit 0";
        EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), board.Original));
    } else {
        EXPECT_EQ(e.Status, GetParam().ReaderGone ? 128 + SIGPIPE : 128 + SIGTERM) << e;
        EXPECT_TRUE(dat == board.Original)
            << "exit " << e.Status << " says the run was stopped and the original put back, but SECLEVEL.DAT is "
            << (dat == sorted ? "sorted" : "neither")
            << (board.Has("SECLEVEL.OLD") ? " and SECLEVEL.OLD is there" : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, StopsAfterTheJobStands,
                         ::testing::Values(LateStop{"WhileTheDoneLineWaits", false},
                                           LateStop{"ReaderOfTheLineGone", true}),
                         [](const ::testing::TestParamInfo<LateStop>& info) { return std::string(info.param.Label); });

// --- 5. --undo --------------------------------------------------------------------------

TEST(Undo, TwiceGivesTheBoardBackAsItWas) {
    Board board(Mixed);
    const std::string sorted = board.Records(MixedSorted);
    ASSERT_TRUE(DoneLine(Lvlorder(board.Here({"--sort"})), "/SECLEVEL.DAT"));
    const std::vector<std::string> files = {"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"};

    Ending first = Lvlorder(board.Here({"--undo"}));
    EXPECT_TRUE(DoneLine(first, "/SECLEVEL.DAT"));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), board.Original));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), sorted));
    EXPECT_EQ(Entries(board.Path()), files);

    Ending second = Lvlorder(board.Here({"--undo"}));
    EXPECT_TRUE(DoneLine(second, "/SECLEVEL.DAT"));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), sorted));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), board.Original));
    EXPECT_EQ(Entries(board.Path()), files);
    EXPECT_EQ(board.Read("MAKEWILD.DAT"), board.Makewild);
}

struct BadOld {
    const char* Label;
    void (*Make)(const Board& board);
};

void PrintTo(const BadOld& c, std::ostream* os) { *os << c.Label; }

class UndoRefused : public ::testing::TestWithParam<BadOld> {};

TEST_P(UndoRefused, ChangesNothing) {
    Board board({"Twit", "Sysop", "Guest"});
    GetParam().Make(board);
    Age(board.Path());
    const Tree before = board.State();
    Ending e = Lvlorder(board.Here({"--undo"}));
    EXPECT_TRUE(Refused(e));
    EXPECT_TRUE(Unchanged(board.Path(), before));
}

INSTANTIATE_TEST_SUITE_P(
    Olds, UndoRefused,
    ::testing::Values(BadOld{"NoOld", [](const Board&) {}},
                      BadOld{"OldOneByteShort",
                             [](const Board& b) {
                                 b.Write("SECLEVEL.OLD", b.Records({2, 1, 0}).substr(1));
                             }},
                      BadOld{"OldHalfARecordLong",
                             [](const Board& b) {
                                 b.Write("SECLEVEL.OLD", b.Records({2, 1}) + std::string(205, 'x'));
                             }},
                      BadOld{"OldADirectory",
                             [](const Board& b) { std::filesystem::create_directory(b.File("SECLEVEL.OLD")); }},
                      BadOld{"OldASymbolicLink",
                             [](const Board& b) {
                                 b.Write("elsewhere.dat", b.Records({2, 1, 0}));
                                 std::filesystem::create_symlink(b.File("elsewhere.dat"), b.File("SECLEVEL.OLD"));
                             }},
                      BadOld{"NoLevelFile",
                             [](const Board& b) {
                                 b.Write("SECLEVEL.OLD", b.Records({2, 1, 0}));
                                 std::filesystem::remove(b.File("SECLEVEL.DAT"));
                             }}),
    [](const ::testing::TestParamInfo<BadOld>& info) { return std::string(info.param.Label); });

// --- 6. The screen run needs a terminal on standard output ----------------------------------

struct NoScreen {
    const char* Label;
    bool ToFile; // standard output a file; else a pipe
};

void PrintTo(const NoScreen& c, std::ostream* os) { *os << c.Label; }

class ScreenRunWithoutTerminal : public ::testing::TestWithParam<NoScreen> {};

TEST_P(ScreenRunWithoutTerminal, IsRefusedNamingTheModesWithNothingTouched) {
    Board board({"Twit", "Sysop"});
    Place outside;
    const Tree before = board.State();
    Invocation how = board.Here({});
    how.Path = board.Path();
    how.Input = "A" + Spaces;
    int file = -1;
    if (GetParam().ToFile) {
        file = open(outside.File("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0);
        how.Stdout = file;
    }
    Ending e = Lvlorder(how);
    if (file >= 0) {
        close(file);
        e.Out = ReadFile(outside.File("out.txt"));
    }
    ASSERT_TRUE(e.Exited) << e;
    EXPECT_EQ(e.Status, 2) << e;
    EXPECT_EQ(e.Out, "") << "standard output";
    std::string first = e.Err.substr(0, e.Err.find('\n'));
    EXPECT_EQ(first.rfind("lvlorder: ", 0), 0u) << e.Err;
    for (const char* mode : {"--show", "--sort", "--apply", "--undo"})
        EXPECT_NE(first.find(mode), std::string::npos) << "the line names " << mode << ": " << e.Err;
    EXPECT_TRUE(e.Err == first + "\n" || e.Err == first + "\n" + TryHelp) << e.Err;
    EXPECT_TRUE(Unchanged(board.Path(), before));
}

INSTANTIATE_TEST_SUITE_P(Outputs, ScreenRunWithoutTerminal,
                         ::testing::Values(NoScreen{"StandardOutputAFile", true},
                                           NoScreen{"StandardOutputAPipe", false}),
                         [](const ::testing::TestParamInfo<NoScreen>& info) { return std::string(info.param.Label); });

// Standard input a pipe of keys and standard output the terminal: the screen
// run works as it always has.
TEST(ScreenRun, TakesItsKeysFromAPipeWhenStandardOutputIsTheTerminal) {
    Board board(Mixed);
    PtyScreen s(board.Screen("A" + Spaces));
    ASSERT_TRUE(EndsWithStatus0(s));
    EXPECT_NE(s.Output().find("Closing SECLEVEL.DAT file -- Original file saved as SECLEVEL.OLD"), std::string::npos)
        << s.ScreenText();
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), board.Records(MixedSorted)));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), board.Original));
    EXPECT_EQ(Entries(board.Path()),
              (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.LST", "SECLEVEL.OLD"}));
    EXPECT_LT(s.SecondsToExit(), 4.0) << "every pause ended by a key";
}

} // namespace
