#include "e2e/pty_screen.h"

#include "e2e/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// In the child, after fork: only calls that are safe there.
[[noreturn]] void ExecChild(const std::string& cwd, char** argv, char** envp) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    e2e::DefaultSignals();
    execve(argv[0], argv, envp);
    _exit(127);
}

// In the child, the session leader: a shell with job control, which starts
// the program as a job in the foreground and reports every change of its
// state (stopped, continued, ended) as a wait status on report, after the
// job's process id. It leaves the terminal to the job throughout.
[[noreturn]] void RunJobShell(int report, const std::string& cwd, char** argv, char** envp) {
    pid_t job = fork();
    if (job == 0) {
        ::close(report);
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN); // to take the foreground from a background group
        tcsetpgrp(1, getpid());
        ExecChild(cwd, argv, envp);
    }
    if (job < 0) _exit(125);
    setpgid(job, job);
    tcsetpgrp(1, job);
    if (::write(report, &job, sizeof job) != sizeof job) _exit(124);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(job, &status, WUNTRACED | WCONTINUED);
        if (r < 0) {
            if (errno == EINTR) continue;
            _exit(0);
        }
        if (::write(report, &status, sizeof status) != sizeof status) _exit(124);
        if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
    }
}

void KillGroup(pid_t pid) {
    kill(-pid, SIGKILL); // the child leads its own session and group
    kill(pid, SIGKILL);
}

std::string Utf8(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

} // namespace

PtyScreen::PtyScreen(const PtyOptions& options) : rows_(options.Rows), columns_(options.Columns) {
    start_ = Clock::now();
    vt_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &PtyScreen::OnOutput, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    callbacks_.settermprop = &PtyScreen::OnSetTermProp;
    callbacks_.bell = &PtyScreen::OnBell;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);

    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(columns_);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    int pipeFds[2] = {-1, -1};
    if (options.PipedInput && pipe(pipeFds) != 0) return;

    std::vector<std::string> args{options.Program};
    args.insert(args.end(), options.Args.begin(), options.Args.end());
    std::vector<std::string> env = ChildEnvironment(options.SetEnv, options.UnsetEnv);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);

    int status[2] = {-1, -1};
    if (options.JobControl && pipe2(status, O_CLOEXEC) != 0) return;

    pid_t child = fork();
    if (child == 0) {
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(options.PipedInput ? pipeFds[0] : slave_, 0);
        dup2(slave_, 1);
        dup2(slave_, 2);
        if (slave_ > 2) ::close(slave_);
        if (options.PipedInput) {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
        }
        if (options.JobControl) {
            ::close(status[0]);
            RunJobShell(status[1], options.Cwd, argv.data(), envp.data());
        }
        ExecChild(options.Cwd, argv.data(), envp.data());
    }
    if (options.JobControl) {
        ::close(status[1]);
        statusFd_ = status[0];
        shell_ = child;
        // The shell names the job first.
        pid_t job = -1;
        pollfd p{statusFd_, POLLIN, 0};
        if (child > 0 && poll(&p, 1, 5000) > 0 && ::read(statusFd_, &job, sizeof job) == sizeof job) pid_ = job;
    } else {
        pid_ = child;
    }
    if (options.PipedInput) {
        ::close(pipeFds[0]);
        pipe_ = pipeFds[1];
        if (pid_ > 0) {
            // Small inputs fit the pipe; the child reads it as it likes.
            signal(SIGPIPE, SIG_IGN);
            WriteAll(pipe_, *options.PipedInput);
        }
        ::close(pipe_);
        pipe_ = -1;
    }
}

PtyScreen::~PtyScreen() {
    if (pid_ > 0 && !exited_) KillGroup(pid_);
    if (shell_ > 0) {
        if (!exited_) KillGroup(shell_);
        waitpid(shell_, nullptr, 0);
    } else if (pid_ > 0 && !exited_) {
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, pipe_, statusFd_})
        if (fd >= 0) ::close(fd);
    if (vt_) vterm_free(vt_);
}

void PtyScreen::Send(const std::string& bytes) {
    if (master_ >= 0) WriteAll(master_, bytes);
}

void PtyScreen::Signal(int sig) {
    if (pid_ > 0 && !exited_) kill(pid_, sig);
}

void PtyScreen::Resize(int rows, int columns) {
    while (Pump(0)) {} // what was drawn for the old size
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
    vterm_set_size(vt_, rows, columns);
    rows_ = rows;
    columns_ = columns;
    Signal(SIGWINCH);
}

void PtyScreen::LoseContents() {
    while (Pump(0)) {}
    const char blank[] =
        "\x1b"
        "7\x1b[0m\x1b[2J\x1b"
        "8";
    vterm_input_write(vt_, blank, sizeof blank - 1);
}

void PtyScreen::SetModes(const termios& modes) {
    if (slave_ >= 0) tcsetattr(slave_, TCSANOW, &modes);
}

bool PtyScreen::Pump(int waitMs) {
    if (master_ < 0) return false;
    pollfd p{master_, POLLIN, 0};
    int rc = poll(&p, 1, waitMs);
    if (rc <= 0) return false;
    char buf[8192];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<std::size_t>(n));
    vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
    return true;
}

void PtyScreen::DrainOutput() {
    while (Pump(50)) {}
}

void PtyScreen::Apply(int status) {
    if (WIFSTOPPED(status)) {
        stopped_ = true;
        return;
    }
    if (WIFCONTINUED(status)) {
        stopped_ = false;
        return;
    }
    exited_ = true;
    stopped_ = false;
    status_ = status;
    secondsToExit_ = std::chrono::duration<double>(Clock::now() - start_).count();
    while (Pump(30)) {} // what it wrote before it ended
}

bool PtyScreen::Reap(bool wait) {
    while (!exited_ && pid_ > 0) {
        int status = 0;
        if (statusFd_ >= 0) {
            // The shell's reports.
            pollfd p{statusFd_, POLLIN, 0};
            if (poll(&p, 1, wait ? 100 : 0) <= 0) {
                if (wait) continue;
                break;
            }
            if (::read(statusFd_, &status, sizeof status) != sizeof status) {
                // The shell ended without a word (it was killed): so has the job.
                exited_ = true;
                status_ = SIGKILL; // as a wait status: killed by SIGKILL
                break;
            }
            Apply(status);
        } else {
            pid_t r = waitpid(pid_, &status, (wait ? 0 : WNOHANG) | WUNTRACED | WCONTINUED);
            if (r == pid_) {
                Apply(status);
            } else if (r < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
    }
    return exited_;
}

bool PtyScreen::WaitForStopped(Millis timeout) {
    auto deadline = Clock::now() + timeout;
    while (!Reap(false) && !stopped_) {
        if (Clock::now() >= deadline) return false;
        Pump(10);
    }
    // What the program wrote before it stopped may still be on its way
    // through the terminal's buffers.
    if (stopped_) DrainOutput();
    return stopped_;
}

bool PtyScreen::WaitForContinued(Millis timeout) {
    auto deadline = Clock::now() + timeout;
    while (!Reap(false) && stopped_) {
        if (Clock::now() >= deadline) return false;
        Pump(10);
    }
    return !stopped_ && !exited_;
}

bool PtyScreen::WaitUntil(const std::function<bool(const PtyScreen&)>& done, Millis timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        while (Pump(0)) {}
        if (done(*this)) return true;
        if (Reap(false)) return done(*this);
        if (Clock::now() >= deadline) return false;
        Pump(10);
    }
}

bool PtyScreen::WaitForText(int row, const std::string& text, Millis timeout) {
    return WaitUntil([&](const PtyScreen& s) { return s.RowText(row).find(text) != std::string::npos; }, timeout);
}

bool PtyScreen::WaitForExit(Millis timeout) {
    auto deadline = Clock::now() + timeout;
    while (!Reap(false)) {
        if (pid_ <= 0) return false;
        if (Clock::now() >= deadline) {
            KillGroup(pid_);
            Reap(true);
            return false;
        }
        Pump(10);
    }
    DrainOutput();
    return true;
}

void PtyScreen::Settle(Millis time) {
    auto deadline = Clock::now() + time;
    while (Clock::now() < deadline) {
        Pump(10);
        Reap(false);
    }
}

int PtyScreen::ExitCode() const { return exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
int PtyScreen::TermSignal() const { return exited_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

VTermScreenCell PtyScreen::Cell(int row, int column) const {
    VTermScreenCell cell{};
    VTermPos pos{row - 1, column - 1};
    vterm_screen_get_cell(screen_, pos, &cell);
    return cell;
}

std::string PtyScreen::CellText(int row, int column) const {
    VTermScreenCell cell = Cell(row, column);
    std::string s;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        if (cell.chars[i] == static_cast<uint32_t>(-1)) break; // right half of a wide character
        s += Utf8(cell.chars[i]);
    }
    return s;
}

bool PtyScreen::CellEmpty(int row, int column) const { return CellText(row, column).empty(); }

std::string PtyScreen::RowText(int row) const {
    std::string s;
    for (int c = 1; c <= columns_; ++c) {
        std::string t = CellText(row, c);
        s += t.empty() ? " " : t;
    }
    return s;
}

std::string PtyScreen::RowTextTrimmed(int row) const {
    std::string s = RowText(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string PtyScreen::ScreenText() const {
    std::string all;
    for (int r = 1; r <= rows_; ++r) all += std::to_string(r) + ": " + RowTextTrimmed(r) + "\n";
    return all;
}

CellColor PtyScreen::Convert(const VTermScreen* screen, VTermColor color, bool foreground) {
    CellColor c;
    c.Default = foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color);
    if (VTERM_COLOR_IS_INDEXED(&color)) c.Index = color.indexed.idx;
    VTermColor rgb = color;
    vterm_screen_convert_color_to_rgb(screen, &rgb);
    c.Red = rgb.rgb.red;
    c.Green = rgb.rgb.green;
    c.Blue = rgb.rgb.blue;
    return c;
}

CellColor PtyScreen::Foreground(int row, int column) const { return Convert(screen_, Cell(row, column).fg, true); }
CellColor PtyScreen::Background(int row, int column) const { return Convert(screen_, Cell(row, column).bg, false); }

std::pair<int, int> PtyScreen::Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row + 1, pos.col + 1};
}

bool PtyScreen::PenIsReset() const {
    VTermState* state = vterm_obtain_state(vt_);
    VTermValue v{};
    for (VTermAttr attr : {VTERM_ATTR_BOLD, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE, VTERM_ATTR_ITALIC}) {
        vterm_state_get_penattr(state, attr, &v);
        if (v.boolean) return false;
    }
    vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v);
    if (v.number != 0) return false;
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
    if (!VTERM_COLOR_IS_DEFAULT_FG(&v.color)) return false;
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
    return VTERM_COLOR_IS_DEFAULT_BG(&v.color);
}

bool PtyScreen::ScrollRegionReset() const {
    // The last CSI top;bottom r in the output.
    std::string last;
    bool found = false;
    for (std::size_t at = output_.find("\x1b["); at != std::string::npos; at = output_.find("\x1b[", at + 2)) {
        std::size_t i = at + 2;
        while (i < output_.size() && (std::isdigit(static_cast<unsigned char>(output_[i])) || output_[i] == ';')) ++i;
        if (i < output_.size() && output_[i] == 'r') {
            last = output_.substr(at + 2, i - at - 2);
            found = true;
        }
    }
    if (!found || last.empty() || last == ";") return true;
    int top = 0, bottom = 0;
    char sep = 0;
    std::istringstream in(last);
    in >> top >> sep >> bottom;
    return top <= 1 && (bottom == 0 || bottom >= rows_);
}

termios PtyScreen::Modes() const {
    termios t{};
    if (slave_ >= 0) tcgetattr(slave_, &t);
    return t;
}

bool PtyScreen::ModesCooked() const {
    termios t = Modes();
    return (t.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG);
}

bool PtyScreen::ModesRaw() const { return (Modes().c_lflag & (ICANON | ECHO | ISIG)) == 0; }

int PtyScreen::OnSetTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<PtyScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = val->boolean;
    if (prop == VTERM_PROP_ALTSCREEN && val->boolean) self->altScreenUsed_ = true;
    return 1;
}

int PtyScreen::OnBell(void* user) {
    ++static_cast<PtyScreen*>(user)->bells_;
    return 1;
}

void PtyScreen::OnOutput(const char* s, size_t len, void* user) {
    // The terminal's answers (to a cursor position query, say) go back to the child.
    auto* self = static_cast<PtyScreen*>(user);
    if (self->master_ >= 0) WriteAll(self->master_, std::string(s, len));
}

PipeRun RunWithPipes(const PtyOptions& options, const std::string& input, Millis timeout) {
    PipeRun run;
    int in[2], out[2];
    if (pipe(in) != 0) return run;
    if (pipe(out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return run;
    }
    std::vector<std::string> args{options.Program};
    args.insert(args.end(), options.Args.begin(), options.Args.end());
    std::vector<std::string> env = ChildEnvironment(options.SetEnv, options.UnsetEnv);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    pid_t pid = fork();
    if (pid == 0) {
        setsid(); // no controlling terminal
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
        ExecChild(options.Cwd, argv.data(), envp.data());
    }
    ::close(in[0]);
    ::close(out[1]);
    signal(SIGPIPE, SIG_IGN);
    WriteAll(in[1], input);
    ::close(in[1]);

    auto deadline = Clock::now() + timeout;
    int status = 0;
    bool open = true;
    for (;;) {
        if (open) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                char buf[8192];
                ssize_t n = ::read(out[0], buf, sizeof buf);
                if (n > 0)
                    run.Output.append(buf, static_cast<std::size_t>(n));
                else
                    open = false;
            }
        } else {
            usleep(10'000);
        }
        if (!open && waitpid(pid, &status, WNOHANG) == pid) {
            run.Exited = true;
            break;
        }
        if (Clock::now() >= deadline) {
            KillGroup(pid);
            waitpid(pid, &status, 0);
            break;
        }
    }
    ::close(out[0]);
    if (run.Exited && WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
    return run;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lvlorder-e2e-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::vector<std::pair<std::string, std::string>> TempDir::Files() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        files.emplace_back(entry.path().filename().string(), content.str());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace e2e
