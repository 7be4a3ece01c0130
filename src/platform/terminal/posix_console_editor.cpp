// The terminal handed to the operator's editor and taken back: for a run
// without a screen, where the terminal is in the modes the shell gave it.

#include "platform/terminal/console_editor.h"
#include "platform/terminal/console_stops.h"

#include <poll.h>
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

// The editor as a shell command; the file comes as "$@". The shell execs
// the editor, so that the terminal's keys reach the editor and no shell.
std::string EditorCommand() {
    for (const char* name : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return "exec " + std::string(value) + " \"$@\"";
    }
    return "if command -v editor >/dev/null 2>&1; then exec editor \"$@\"; "
           "elif command -v sensible-editor >/dev/null 2>&1; then exec sensible-editor \"$@\"; "
           "else exec vi \"$@\"; fi";
}

// The terminal's interrupt and quit keys, ignored while the editor runs.
constexpr int KeySignals[] = {SIGINT, SIGQUIT};

} // namespace

bool TerminalOnInputAndOutput() { return isatty(0) == 1 && isatty(1) == 1; }

EditorEnd RunEditor(const std::string& hostPath) {
    termios modes{};
    const bool haveModes = tcgetattr(0, &modes) == 0;
    const std::string command = EditorCommand();
    // Ignored before the fork, so that a key typed at once reaches only the
    // editor; what the program had is put back once it has ended.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction had[2]{};
    for (int n = 0; n < 2; ++n) sigaction(KeySignals[n], &ignore, &had[n]);
    EditorEnd end;
    pid_t pid = fork();
    if (pid == 0) {
        // The signals this program catches are the editor's own again (exec
        // does that for the caught ones; the two keys as the program was
        // given them; the blocked ones are let through).
        for (int n = 0; n < 2; ++n) {
            struct sigaction given {};
            given.sa_handler = had[n].sa_handler == SIG_IGN ? SIG_IGN : SIG_DFL;
            sigemptyset(&given.sa_mask);
            sigaction(KeySignals[n], &given, nullptr);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), "sh", hostPath.c_str(), nullptr};
        execve("/bin/sh", const_cast<char* const*>(argv), environ);
        _exit(127);
    }
    if (pid > 0) {
        int status = 0;
        pid_t done;
        do {
            done = waitpid(pid, &status, WUNTRACED);
            // An editor stopped with the job (Ctrl-Z) is waited for again once continued.
            if (done == pid && WIFSTOPPED(status)) done = -1, errno = EINTR;
        } while (done < 0 && errno == EINTR);
        if (done == pid && WIFEXITED(status)) end = {EditorEnding::Exited, WEXITSTATUS(status), 0};
        if (done == pid && WIFSIGNALED(status)) end = {EditorEnding::Killed, 0, WTERMSIG(status)};
    }
    for (int n = 0; n < 2; ++n) sigaction(KeySignals[n], &had[n], nullptr);
    if (haveModes) tcsetattr(0, TCSANOW, &modes);
    return end;
}

bool ReadTypedLine(std::string& line) {
    line.clear();
    for (;;) {
        // A stop that came before the read began is seen within a slice of
        // the wait, as the screen's key reads see it.
        if (PendingStop().Kind != StopKind::None) return false;
        pollfd p{0, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        char c = 0;
        ssize_t n = ::read(0, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return !line.empty();
        if (c == '\n') return true;
        line += c;
    }
}

} // namespace platform
