#pragma once
// What every harness that starts the program needs around its fork: the
// environment the child starts from, the vectors execve takes, and a write
// of every byte into a terminal or a pipe. Header only, so that the crash
// tests share it without linking the terminal emulator.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace e2e {

// This process's environment as NAME=value strings, without the locale, the
// window size and NO_COLOR, with TERM=xterm and LANG=C.UTF-8; then the names
// in unset removed and those in set set.
inline std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& set,
                                                 const std::vector<std::string>& unset = {}) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    std::erase_if(env, [](const auto& entry) { return entry.first.rfind("LC_", 0) == 0; });
    for (const char* name : {"NO_COLOR", "COLUMNS", "LINES"}) env.erase(name);
    env["TERM"] = "xterm";
    env["LANG"] = "C.UTF-8";
    for (const std::string& name : unset) env.erase(name);
    for (const auto& [name, value] : set) env[name] = value;
    std::vector<std::string> out;
    for (const auto& [name, value] : env) out.push_back(name + "=" + value);
    return out;
}

// The strings as execve takes them, ending in a null pointer; they must
// outlive the pointers.
inline std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// In the child, after fork: every signal as a fresh program gets it (its
// default action, none held back), whatever the test runner ignores or holds
// back (a shell's background job ignores SIGINT and SIGQUIT, say).
inline void DefaultSignals() {
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Every byte, unless the descriptor fails (its reader gone, say).
inline void WriteAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace e2e
