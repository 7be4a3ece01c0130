#pragma once
// The one runner of the modes' end-to-end tests: the real program as a
// script runs it, without a terminal (standard input a pipe or /dev/null,
// standard output and standard error pipes read apart, no controlling
// terminal), with its own descriptors, environment and user where a test
// asks; the lines a mode ends with; and a board's directory as it stands,
// every entry's bytes, mode, inode, links and times, to show that a run
// touched nothing.

#include "e2e/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

using Millis = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline bool Exists(const std::string& path) {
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
    bool CloseStdout = false;         // standard output closed, as ">&-" leaves it
    bool AsNobody = false;            // when the tests run as root: the program runs as nobody
    std::vector<std::pair<std::string, std::string>> Env; // more of the environment, set last
};

struct Ending {
    bool Exited = false; // by exit; else by a signal, or killed at the time limit
    int Status = -1;
    int Signal = 0;
    bool TimedOut = false;
    std::string Out, Err;
};

inline std::ostream& operator<<(std::ostream& os, const Ending& e) {
    if (e.TimedOut)
        os << "timed out";
    else if (e.Exited)
        os << "exit " << e.Status;
    else
        os << "killed by signal " << e.Signal;
    return os << "; stdout [" << e.Out << "] stderr [" << e.Err << "]";
}

inline constexpr uid_t Nobody = 65534;

inline bool AsRoot() { return geteuid() == 0; }

// The locale and PATH the invocation gives; nothing that would change how
// the options are read or what language the messages are in.
inline std::vector<std::string> ChildEnvironment(const Invocation& how) {
    std::vector<std::pair<std::string, std::string>> set = {{"LANG", how.Lang}, {"PATH", how.Path}};
    set.insert(set.end(), how.Env.begin(), how.Env.end());
    return ChildEnvironment(set, {"LANGUAGE", "POSIXLY_CORRECT"});
}

// One run of the program. Standard error is always a pipe read here, and so
// is standard output unless the invocation gives its own descriptor.
class Child {
public:
    explicit Child(const Invocation& how) {
        std::vector<std::string> args{LVLORDER_BINARY};
        args.insert(args.end(), how.Args.begin(), how.Args.end());
        std::vector<std::string> env = ChildEnvironment(how);
        std::vector<char*> argv = Pointers(args);
        std::vector<char*> envp = Pointers(env);
        int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
        if (how.Input && pipe(in) != 0) return;
        if (how.Stdout < 0 && !how.CloseStdout && pipe(out) != 0) return;
        if (pipe(err) != 0) return;
        const bool dropToNobody = how.AsNobody && AsRoot();
        pid_ = fork();
        if (pid_ == 0) {
            setsid(); // no controlling terminal
            int input = how.Input ? in[0] : open("/dev/null", O_RDONLY);
            dup2(input, 0);
            if (!how.CloseStdout) dup2(how.Stdout >= 0 ? how.Stdout : out[1], 1);
            dup2(err[1], 2);
            if (how.CloseStdout) close(1);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                if (fd > 2) close(fd);
            if (!how.Cwd.empty() && chdir(how.Cwd.c_str()) != 0) _exit(126);
            if (dropToNobody && (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0)) _exit(125);
            DefaultSignals();
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        for (int fd : {in[0], out[1], err[1]})
            if (fd >= 0) close(fd);
        out_ = out[0];
        err_ = err[0];
        if (how.Input) {
            // Fed beside the reading, so that a long input and a long output
            // never wait on each other.
            signal(SIGPIPE, SIG_IGN);
            feeder_ = std::thread([fd = in[1], bytes = *how.Input] {
                WriteAll(fd, bytes);
                close(fd);
            });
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
        if (feeder_.joinable()) feeder_.join();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void Signal(int sig) {
        if (pid_ > 0 && !reaped_) kill(pid_, sig);
    }

    // Reads both pipes to their end and waits for the program.
    Ending Wait(Millis timeout = Millis(20000)) {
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
    std::thread feeder_;
};

inline Ending Lvlorder(const Invocation& how) {
    Child child(how);
    return child.Wait();
}

// The mode's line on standard output when it is done: one line, naming the file.
inline ::testing::AssertionResult DoneLine(const Ending& e, const std::string& hostFile) {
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
inline ::testing::AssertionResult Refused(const Ending& e) {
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

inline long long Ns(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

inline EntryState StateOf(const std::string& path) {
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

inline Tree Snapshot(const std::string& dir) {
    Tree tree;
    tree["."] = StateOf(dir);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        tree[name] = StateOf(entry.path().string());
    }
    return tree;
}

inline std::string Differences(const Tree& before, const Tree& after) {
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

inline ::testing::AssertionResult Unchanged(const std::string& dir, const Tree& before) {
    std::string d = Differences(before, Snapshot(dir));
    if (d.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << dir << " changed:\n" << d;
}

// Every entry's times set far back, so that any write afterwards shows,
// however coarse the file system's clock.
inline void Age(const std::string& dir) {
    const timespec past[2] = {{978307200, 0}, {978307200, 0}}; // 2001-01-01
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        utimensat(AT_FDCWD, entry.path().c_str(), past, AT_SYMLINK_NOFOLLOW);
    utimensat(AT_FDCWD, dir.c_str(), past, 0);
}

inline std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace e2e
