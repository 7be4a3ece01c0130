#pragma once
// The real program under strace, as the reproductions of a killed or held-up
// run are written: a signal delivered as it enters the Nth call of a system
// call (inject=CALL:signal=SIG:when=N), or every such call held up before
// it runs (inject=CALL:delay_enter=MICROS) while the test does something
// else to the board.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace e2e {

inline bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

struct StraceEnding {
    int Status = -1; // the exit status, or -1
    int Signal = 0;  // the signal that ended it, or 0
    std::string Out, Err;
};

inline std::ostream& operator<<(std::ostream& out, const StraceEnding& e) {
    return out << "status " << e.Status << ", signal " << e.Signal << ", out [" << e.Out << "], err [" << e.Err << "]";
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// lvlorder --board board args, under strace with these injections ("" none);
// meanwhile, when given, runs in this process once the condition holds (or
// after waitMillis).
inline StraceEnding StraceRun(const std::string& board, const std::string& args, const std::string& inject,
                              const std::function<bool()>& ready = nullptr,
                              const std::function<void()>& meanwhile = nullptr, int waitMillis = 3000) {
    const std::string out = board + ".out", err = board + ".err";
    std::string command = std::string(LVLORDER_BINARY) + " --board '" + board + "' " + args + " >'" + out + "' 2>'" +
                          err + "' </dev/null";
    // (LeakSanitizer cannot work under a tracer.) Only the program itself is
    // traced, and strace says nothing of its own.
    if (!inject.empty()) command = "ASAN_OPTIONS=detect_leaks=0 exec strace -qq -o /dev/null " + inject + " " + command;
    pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (meanwhile) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMillis);
        while (ready && !ready() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        meanwhile();
    }
    int status = 0;
    waitpid(child, &status, 0);
    StraceEnding e;
    if (WIFEXITED(status)) e.Status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.Signal = WTERMSIG(status);
    e.Out = ReadWholeFile(out);
    e.Err = ReadWholeFile(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return e;
}

// A run killed as it enters the whenth call of syscalls (a list: "fsync",
// "rename,renameat,renameat2").
inline StraceEnding KilledAt(const std::string& board, const std::string& args, const std::string& syscalls,
                             int when = 1) {
    return StraceRun(board, args,
                     "-e trace=" + syscalls + " -e inject=" + syscalls + ":signal=KILL:when=" + std::to_string(when));
}

} // namespace e2e
