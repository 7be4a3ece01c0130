// The terminal handed to the operator's editor and taken back: for a run
// without a screen, where the terminal is in the modes the shell gave it.

#include "platform/console_platform.h"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

extern char** environ;

namespace platform {

namespace {

// The editor as a shell command; the file comes as "$@".
std::string EditorCommand() {
    for (const char* name : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::string(value) + " \"$@\"";
    }
    return "if command -v editor >/dev/null 2>&1; then exec editor \"$@\"; "
           "elif command -v sensible-editor >/dev/null 2>&1; then exec sensible-editor \"$@\"; "
           "else exec vi \"$@\"; fi";
}

} // namespace

bool TerminalOnInputAndOutput() { return isatty(0) == 1 && isatty(1) == 1; }

int RunEditor(const std::string& hostPath) {
    termios modes{};
    const bool haveModes = tcgetattr(0, &modes) == 0;
    const std::string command = EditorCommand();
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The signals this program catches are the editor's own again (exec
        // does that for the caught ones; the blocked ones are let through).
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), "sh", hostPath.c_str(), nullptr};
        execve("/bin/sh", const_cast<char* const*>(argv), environ);
        _exit(127);
    }
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid, &status, WUNTRACED);
        // An editor stopped with the job (Ctrl-Z) is waited for again once continued.
        if (done == pid && WIFSTOPPED(status)) done = -1, errno = EINTR;
    } while (done < 0 && errno == EINTR);
    if (haveModes) tcsetattr(0, TCSANOW, &modes);
    if (done < 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool ReadTypedLine(std::string& line) {
    line.clear();
    for (;;) {
        char c = 0;
        ssize_t n = ::read(0, &c, 1);
        if (n < 0 && errno == EINTR) {
            if (PendingStop().Kind != StopKind::None) return false;
            continue;
        }
        if (n <= 0) return !line.empty();
        if (c == '\n') return true;
        line += c;
    }
}

} // namespace platform
