// The host's limits met by the real program: too little memory (RLIMIT_AS)
// at every point of a run, and too few descriptors. Every run either does the
// job or fails with its real cause in one line, the board as it was, nothing
// left behind, and never an abort.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board_files.h"
#include "e2e/child_process.h"
#include "e2e/test_board.h"
#include "e2e/level_files.h"
#include "e2e/pty_screen.h"

namespace {

constexpr int RecordSize = 411; // 250 conferences and 100 file areas

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Ending {
    int Status = -1; // the exit status, or 128 + the signal that ended it
    std::string Err;
};

// lvlorder with the arguments, under the limit, standard output /dev/null.
Ending RunLimited(const std::vector<std::string>& args, int resource, rlim_t limit) {
    std::vector<std::string> argv{LVLORDER_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = e2e::ChildEnvironment({{"PATH", "/nonexistent"}});
    std::vector<char*> argp = e2e::Pointers(argv), envp = e2e::Pointers(env);
    int err[2];
    if (pipe(err) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        int out = open("/dev/null", O_RDWR);
        dup2(out, 0);
        dup2(out, 1);
        dup2(err[1], 2);
        for (int fd = 3; fd < 64; ++fd) close(fd);
        rlimit r{limit, limit};
        if (setrlimit(resource, &r) != 0) _exit(126);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    close(err[1]);
    Ending e;
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) e.Err.append(buffer, std::size_t(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    e.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return e;
}

// A board of 300 levels; after each run, what it holds.
struct Board : e2e::TestBoard {
    std::vector<std::string> Names = e2e::ManyNames(300);
    std::string Sorted = Records(e2e::NameOrder(Names));
    Board() : TestBoard(e2e::ManyNames(300)) {}
    void Fresh() {
        std::filesystem::remove(File("SECLEVEL.OLD"));
        Write("SECLEVEL.DAT", Original);
    }
    // The job done, or the board exactly as it was; "" when so, else what is wrong.
    std::string Judge(const Ending& e, const std::string& cause) const {
        std::ostringstream why;
        const std::string dat = ReadFile(File("SECLEVEL.DAT"));
        const std::vector<std::string> names = Entries();
        if (e.Status == 0) {
            if (dat != Sorted) why << "done, but SECLEVEL.DAT is not sorted; ";
            if (ReadFile(File("SECLEVEL.OLD")) != Original) why << "done, but SECLEVEL.OLD is not the original; ";
            if (names != std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"})
                why << "files left; ";
        } else if (e.Status == 1) {
            if (dat != Original) why << "failed, but SECLEVEL.DAT is not the original; ";
            if (names != std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}) why << "files left; ";
            if (e.Err.rfind("lvlorder: ", 0) != 0 || e.Err.find(cause) == std::string::npos ||
                e.Err.find('\n') != e.Err.size() - 1)
                why << "not one line naming \"" << cause << "\"; ";
        } else {
            why << "exit status " << e.Status << "; ";
        }
        if (why.str().empty()) return "";
        std::string listing;
        for (const std::string& n : names) listing += n + " ";
        return why.str() + "stderr [" + e.Err + "] files [" + listing + "]";
    }
};

const std::vector<std::string> Sort = {"--sort", "--replace-old"};

// The smallest address-space limit at which the program itself runs, found
// with --version (its own code answers 0, or 1 in words): below it the
// dynamic loader gives up before any of the program's code, with status 127
// or, where it cannot even set up thread-local storage, of SIGSEGV.
rlim_t SmallestLimitThatStarts() {
    auto starts = [](rlim_t limit) {
        const int status = RunLimited({"--version"}, RLIMIT_AS, limit).Status;
        return status == 0 || status == 1;
    };
    rlim_t low = 256 * 1024, high = 256 * 1024 * 1024;
    while (high - low > 4096) {
        rlim_t mid = (low + high) / 2 / 4096 * 4096;
        (starts(mid) ? high : low) = mid;
    }
    return high;
}

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

TEST(Limits, EveryMemoryLimitFromTheSmallestThatStartsTheProgramDoesTheJobOrFailsInWords) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory: no address-space limit can hold it";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory: no address-space limit can hold it";
#endif
#endif
    Board b;
    const std::vector<std::string> args = {"--board", b.Dir.Path(), "--sort", "--replace-old"};
    const rlim_t high = SmallestLimitThatStarts();
    int done = 0, failed = 0, runs = 0;
    std::vector<std::string> faults;
    // Upward in steps of 4 KiB until the job has been done a few times over.
    for (rlim_t limit = high; done < 8 && runs < 400; limit += 4096, ++runs) {
        b.Fresh();
        Ending e = RunLimited(args, RLIMIT_AS, limit);
        std::string fault = b.Judge(e, "Cannot allocate memory");
        if (!fault.empty()) faults.push_back(std::to_string(limit / 1024) + " KiB: " + fault);
        (e.Status == 0 ? done : failed) += 1;
    }
    RecordProperty("figures", "from " + std::to_string(high / 1024) + " KiB: " + std::to_string(failed) +
                                  " runs failed for memory, " + std::to_string(done) + " did the job");
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << runs << " runs:\n" << ::testing::PrintToString(faults);
    EXPECT_GE(done, 8) << "the job was never done within " << runs << " steps";
    EXPECT_GE(failed, 1) << "no run met the limit";
}

// Every mode on a board of 1000 levels, from the smallest limit that starts
// the program up to where each has done its work a few times over: each run
// does it, or ends in one line saying memory was short, exit status 1,
// never an abort; the board as it was.
TEST(Limits, EveryModeUnderAMemoryLimitDoesItsWorkOrSaysSoInOneLine) {
    if (UnderAddressSanitizer())
        GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory: no address-space limit can hold it";
    Board b;
    const std::vector<std::string> names = e2e::ManyNames(1000);
    std::vector<int> order = e2e::NameOrder(names);
    std::reverse(order.begin(), order.end());
    std::vector<std::string> listed;
    for (int record : order) listed.push_back(names[std::size_t(record)]);
    const std::string original = AsText(LevelFile(names, RecordSize));
    b.Write("order.lst", LevelList("Sample Board", "12-23-2026 at 14:05:09", listed));
    const std::vector<std::vector<std::string>> modes = {
        {"--show"},
        {"--show", "--json"},
        {"--sort", "--replace-old", "--dry-run"},
        {"--apply", b.File("order.lst"), "--replace-old", "--dry-run"},
        {"--undo", "--dry-run"},
    };
    const rlim_t start = SmallestLimitThatStarts();
    for (const std::vector<std::string>& mode : modes) {
        SCOPED_TRACE(mode[0] + (mode.size() > 1 ? " " + mode[1] : std::string()));
        std::vector<std::string> args = {"--board", b.Dir.Path()};
        args.insert(args.end(), mode.begin(), mode.end());
        int done = 0, failed = 0, runs = 0;
        std::vector<std::string> faults;
        for (rlim_t limit = start; done < 4 && runs < 400; limit += 16 * 1024, ++runs) {
            b.Write("SECLEVEL.DAT", original);
            b.Write("SECLEVEL.OLD", original);
            const Ending e = RunLimited(args, RLIMIT_AS, limit);
            const bool oneLine = e.Err.rfind("lvlorder: ", 0) == 0 && e.Err.find('\n') == e.Err.size() - 1 &&
                                 e.Err.find("Cannot allocate memory") != std::string::npos;
            if (e.Status == 0) {
                ++done;
            } else if (e.Status == 1 && oneLine) {
                done = 0;
                ++failed;
            } else {
                faults.push_back(std::to_string(limit / 1024) + " KiB: exit status " + std::to_string(e.Status) +
                                 ", stderr [" + e.Err + "]");
            }
            if (ReadFile(b.File("SECLEVEL.DAT")) != original)
                faults.push_back(std::to_string(limit / 1024) + " KiB: SECLEVEL.DAT changed");
        }
        EXPECT_TRUE(faults.empty()) << faults.size() << " of " << runs << " runs:\n"
                                    << ::testing::PrintToString(faults);
        EXPECT_EQ(done, 4) << "the work was never done within " << runs << " steps";
        EXPECT_GE(failed, 1) << "no run met the limit";
    }
}

TEST(Limits, FourFiveAndSixDescriptorsDoTheJobOrSayTooManyOpenFiles) {
    Board b;
    const std::vector<std::string> args = {"--board", b.Dir.Path(), "--sort", "--replace-old"};
    for (rlim_t n : {4, 5, 6}) {
        SCOPED_TRACE(n);
        b.Fresh();
        Ending e = RunLimited(args, RLIMIT_NOFILE, n);
        EXPECT_EQ(b.Judge(e, "Too many open files"), "");
    }
    b.Fresh();
    EXPECT_EQ(RunLimited(args, RLIMIT_NOFILE, 4).Status, 1) << "4 are too few for the job";
}

} // namespace

namespace {

// A file-size limit below the new file's size, whether the first write that
// meets it is cut short or refused: "File too large", never "Disk full".
TEST(Limits, AFileSizeLimitSaysFileTooLarge) {
    Board b;
    const std::vector<std::string> args = {"--board", b.Dir.Path(), "--sort", "--replace-old"};
    const rlim_t size = b.Original.size();
    for (rlim_t limit : {rlim_t(4096), size / 2, size - 1}) {
        SCOPED_TRACE(limit);
        b.Fresh();
        Ending e = RunLimited(args, RLIMIT_FSIZE, limit);
        EXPECT_EQ(e.Status, 1);
        EXPECT_EQ(b.Judge(e, "File too large"), "");
    }
    b.Fresh();
    EXPECT_EQ(b.Judge(RunLimited(args, RLIMIT_FSIZE, size), ""), "") << "a limit the new file fits";
}

} // namespace

namespace {

// A board whose directory's name is longer than the host takes as a path
// (PATH_MAX): the run works on it all the same, through the directory it
// holds open, never saying that MAKEWILD.DAT is not there; named with
// --board from the directory above it, the same.
TEST(Limits, ABoardPathLongerThanTheHostTakesIsWorkedOnThroughItsDirectory) {
    Board b;
    const std::string part(200, 'd');
    // The board's files are copied in from the top by name: a whole path to
    // the deep directory would itself be too long.
    const std::string deep = "top=$(pwd); for i in $(seq 22); do mkdir " + part + " && cd " + part +
                             " || exit 125; done; cp \"$top/MAKEWILD.DAT\" \"$top/SECLEVEL.DAT\" . || exit 125\n";
    const std::string lvlorder = LVLORDER_BINARY;
    for (const std::string& run :
         {lvlorder + " --show", "cd .. && " + lvlorder + " --board " + part + " --show", lvlorder + " --sort"}) {
        SCOPED_TRACE(run);
        std::system(("rm -rf '" + b.File(part) + "'").c_str());
        b.Write("deep.sh", deep + "bash -c '" + run + "' >\"$top/out\" 2>\"$top/err\"; status=$?\n" +
                               "cp SECLEVEL.DAT \"$top/after\" || exit 125; exit $status\n");
        const int status = std::system(("cd '" + b.Path + "' && bash deep.sh").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(b.File("err"));
        EXPECT_EQ(ReadFile(b.File("err")), "");
        if (run.find("--show") != std::string::npos) {
            EXPECT_NE(ReadFile(b.File("out")).find("Levels:       300\n"), std::string::npos);
        }
        EXPECT_EQ(ReadFile(b.File("after")), run.find("--sort") != std::string::npos ? b.Sorted : b.Original);
    }
    std::system(("rm -rf '" + b.File(part) + "'").c_str());
}

} // namespace
