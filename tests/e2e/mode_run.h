#pragma once
// The modes without a screen run as a script runs them: standard input a
// pipe (or /dev/null), standard output and standard error pipes read apart,
// no controlling terminal. And the directory of a board as it stands, every
// entry's bytes and times, to show that a run touched nothing.

#include "e2e/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

struct ModeRun {
    std::vector<std::string> Args;
    std::string Cwd;
    std::optional<std::string> Input; // standard input a pipe of these bytes; else /dev/null
    std::vector<std::pair<std::string, std::string>> Env;
};

struct ModeEnding {
    bool Exited = false;
    int Status = -1;
    std::string Out, Err;
};

inline std::ostream& operator<<(std::ostream& os, const ModeEnding& e) {
    return os << (e.Exited ? "exit " + std::to_string(e.Status) : std::string("no exit")) << "; stdout [" << e.Out
              << "] stderr [" << e.Err << "]";
}

// Runs the program to its end (killed after 20 seconds).
inline ModeEnding RunLvlorder(const ModeRun& how) {
    ModeEnding e;
    std::vector<std::string> args{LVLORDER_BINARY};
    args.insert(args.end(), how.Args.begin(), how.Args.end());
    std::vector<std::pair<std::string, std::string>> set = {{"PATH", "/nonexistent-lvlorder-path"}};
    set.insert(set.end(), how.Env.begin(), how.Env.end());
    std::vector<std::string> env = ChildEnvironment(set, {"LANGUAGE", "POSIXLY_CORRECT"});
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    int in[2] = {-1, -1}, out[2], err[2];
    if ((how.Input && pipe(in) != 0) || pipe(out) != 0 || pipe(err) != 0) return e;
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(how.Input ? in[0] : open("/dev/null", O_RDONLY), 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            if (fd > 2) close(fd);
        if (!how.Cwd.empty() && chdir(how.Cwd.c_str()) != 0) _exit(126);
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    std::thread feeder;
    if (how.Input) {
        close(in[0]);
        signal(SIGPIPE, SIG_IGN);
        feeder = std::thread([fd = in[1], bytes = *how.Input] {
            WriteAll(fd, bytes);
            close(fd);
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int fds[2] = {out[0], err[0]};
    while ((fds[0] >= 0 || fds[1] >= 0) && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> p;
        for (int fd : fds)
            if (fd >= 0) p.push_back({fd, POLLIN, 0});
        if (poll(p.data(), p.size(), 50) <= 0) continue;
        for (const pollfd& q : p) {
            if (q.revents == 0) continue;
            char buffer[8192];
            ssize_t n = read(q.fd, buffer, sizeof buffer);
            int& slot = q.fd == fds[0] ? fds[0] : fds[1];
            if (n > 0)
                (q.fd == out[0] ? e.Out : e.Err).append(buffer, static_cast<std::size_t>(n));
            else {
                close(q.fd);
                slot = -1;
            }
        }
    }
    for (int fd : fds)
        if (fd >= 0) {
            kill(pid, SIGKILL);
            close(fd);
        }
    int status = 0;
    waitpid(pid, &status, 0);
    if (feeder.joinable()) feeder.join();
    e.Exited = WIFEXITED(status);
    if (e.Exited) e.Status = WEXITSTATUS(status);
    return e;
}

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every entry of a directory (and the directory itself, "."): kind, bytes,
// mode, inode, links and both times.
using DirState = std::map<std::string, std::string>;

inline std::string EntryFacts(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return "gone";
    std::ostringstream s;
    s << std::oct << st.st_mode << std::dec << " ino " << st.st_ino << " links " << st.st_nlink << " mtime "
      << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << " ctime " << st.st_ctim.tv_sec << "." << st.st_ctim.tv_nsec;
    if (S_ISREG(st.st_mode)) s << " bytes " << std::hash<std::string>{}(ReadWhole(path));
    return s.str();
}

inline DirState StateOfDir(const std::string& dir) {
    DirState state;
    state["."] = EntryFacts(dir);
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        state[entry.path().filename().string()] = EntryFacts(entry.path().string());
    return state;
}

// Every entry's times set far back, so that any write afterwards shows.
inline void AgeDir(const std::string& dir) {
    const timespec past[2] = {{978307200, 0}, {978307200, 0}};
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        utimensat(AT_FDCWD, entry.path().c_str(), past, AT_SYMLINK_NOFOLLOW);
    utimensat(AT_FDCWD, dir.c_str(), past, 0);
}

inline std::string DirChanges(const DirState& before, const DirState& after) {
    std::string d;
    for (const auto& [name, facts] : before) {
        auto now = after.find(name);
        if (now == after.end())
            d += "  " + name + " is gone\n";
        else if (now->second != facts)
            d += "  " + name + ": " + facts + " -> " + now->second + "\n";
    }
    for (const auto& [name, facts] : after)
        if (!before.count(name)) d += "  " + name + " was added\n";
    return d;
}

} // namespace e2e
