// Standard output a pipe whose reader has gone, with SIGPIPE ignored from the
// start (as a parent that ignores it leaves it to its children): every write
// fails with EPIPE, and the run must not end as if its output had been read.

#include "e2e/child_process.h"
#include "e2e/pty_screen.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "board_files.h"

namespace {

struct Ended {
    bool Exited = false;
    int Status = -1; // the exit status, or the signal that ended it
};

// Runs lvlorder with args in dir, SIGPIPE ignored and standard output a pipe
// with no reader.
Ended RunIntoGonePipe(const std::string& dir, std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return {};
    ::close(out[0]);
    args.insert(args.begin(), LVLORDER_BINARY);
    std::vector<std::string> env = e2e::ChildEnvironment({{"PATH", dir}});
    std::vector<char*> argv = e2e::Pointers(args), envp = e2e::Pointers(env);
    pid_t pid = fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(null, 2);
        if (chdir(dir.c_str()) != 0) _exit(126);
        e2e::DefaultSignals();
        signal(SIGPIPE, SIG_IGN);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ::close(out[1]);
    int status = 0;
    Ended e;
    // A run that never notices its output is gone ends anyway: --show waits for nothing.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return e;
    e.Exited = WIFEXITED(status);
    e.Status = e.Exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return e;
}

TEST(IgnoredSigpipe, ShowIntoAPipeWithNoReaderDoesNotEndAsDone) {
    e2e::TempDir dir;
    const std::string original = AsText(LevelFile({"Twit", "Sysop", "Guest"}, 411));
    std::ofstream(dir.Path() + "/MAKEWILD.DAT", std::ios::binary) << AsText(MakewildFile(MakewildFields{}));
    std::ofstream(dir.Path() + "/SECLEVEL.DAT", std::ios::binary) << original;
    Ended e = RunIntoGonePipe(dir.Path(), {"--show"});
    ASSERT_TRUE(e.Exited) << "ended by signal " << e.Status;
    EXPECT_NE(e.Status, 0) << "its output was never read";
    EXPECT_EQ(dir.Files().size(), 2u) << "--show changes nothing";
}

} // namespace
