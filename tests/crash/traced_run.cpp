#include "crash/traced_run.h"

#include "e2e/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <elf.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace crash {

namespace {

using Clock = std::chrono::steady_clock;

// The harness's environment, and no leak check: a sanitizer build's leak
// check at the end stops the process with ptrace of its own, which cannot
// work in a process already traced.
std::vector<std::string> ChildEnvironment(const TraceOptions& options) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::pair<std::string, std::string>> set{
        {"ASAN_OPTIONS", (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0"}};
    set.insert(set.end(), options.SetEnv.begin(), options.SetEnv.end());
    return e2e::ChildEnvironment(set);
}

// In the child, after fork: only calls that are safe there.
[[noreturn]] void StartChild(int slave, const std::string& cwd, char** argv, char** envp) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) ::close(slave);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    e2e::DefaultSignals();
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore); // no core files in the board's directory
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
    raise(SIGSTOP);
    execve(argv[0], argv, envp);
    _exit(127);
}

// Points the stopped program's next instruction at address 0; false where
// this architecture is not known here.
bool SendToAddressZero(pid_t pid) {
#if defined(__x86_64__) || defined(__aarch64__)
    user_regs_struct regs{};
    iovec io{&regs, sizeof regs};
    if (ptrace(PTRACE_GETREGSET, pid, reinterpret_cast<void*>(NT_PRSTATUS), &io) != 0) return false;
#if defined(__x86_64__)
    regs.rip = 0;
#else
    regs.pc = 0;
#endif
    return ptrace(PTRACE_SETREGSET, pid, reinterpret_cast<void*>(NT_PRSTATUS), &io) == 0;
#else
    (void)pid;
    return false;
#endif
}

bool IsTerminalSet(const SyscallEntry& e) {
    return e.Number == SYS_ioctl && e.Args[0] == 0 &&
           (e.Args[1] == TCSETS || e.Args[1] == TCSETSW || e.Args[1] == TCSETSF);
}

// Reads the terminal's output while the program runs, so that it never waits
// on a full terminal, and kills the program at the time limit.
class Drain {
public:
    Drain(int master, pid_t pid, Clock::time_point deadline)
        : thread_([this, master, pid, deadline] { Run(master, pid, deadline); }) {}
    ~Drain() { Finish(); }
    void Finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool TimedOut() const { return timedOut_; }
    std::string Output; // complete after Finish

private:
    void Run(int master, pid_t pid, Clock::time_point deadline) {
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buf[8192];
                ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0) {
                    Output.append(buf, static_cast<std::size_t>(n));
                    continue;
                }
                if (n < 0 && errno != EINTR && errno != EAGAIN) {
                    if (stop_) return;
                    usleep(10'000);
                }
            }
            if (stop_) return;
            if (!timedOut_ && Clock::now() >= deadline) {
                timedOut_ = true;
                kill(pid, SIGKILL);
            }
        }
    }
    std::atomic<bool> stop_{false};
    std::atomic<bool> timedOut_{false};
    std::thread thread_;
};

} // namespace

std::string TracedRun::Ending() const {
    if (TimedOut) return "timed out";
    if (Exited) return "exit " + std::to_string(ExitCode);
    return "killed by " + SignalName(TermSignal);
}

TracedRun RunTraced(const TraceOptions& options) {
    TracedRun run;
    auto start = Clock::now();
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(options.Rows);
    ws.ws_col = static_cast<unsigned short>(options.Columns);
    // Runs may be started from several threads at once: no child may inherit
    // another run's terminal between its opening and its close-on-exec flags.
    static std::mutex startLock;
    std::unique_lock<std::mutex> starting(startLock);
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        run.StartFault = std::string("openpty: ") + std::strerror(errno);
        return run;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC); // the child's copies on 0-2 stay open

    std::vector<std::string> args{options.Program};
    std::vector<std::string> env = ChildEnvironment(options);
    std::vector<char*> argv = e2e::Pointers(args);
    std::vector<char*> envp = e2e::Pointers(env);

    pid_t pid = fork();
    if (pid == 0) StartChild(slave, options.Cwd, argv.data(), envp.data());
    starting.unlock();
    if (pid < 0) {
        run.StartFault = std::string("fork: ") + std::strerror(errno);
        ::close(master);
        ::close(slave);
        return run;
    }

    int status = 0;
    auto waitFor = [&] {
        pid_t r;
        do r = waitpid(pid, &status, 0);
        while (r < 0 && errno == EINTR);
        return r == pid;
    };
    // The child stops itself before the exec.
    if (!waitFor() || !WIFSTOPPED(status) ||
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) != 0) {
        run.StartFault = WIFEXITED(status)
                             ? "the child could not be traced (exit " + std::to_string(WEXITSTATUS(status)) + ")"
                             : std::string("PTRACE_SETOPTIONS: ") + std::strerror(errno);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ::close(master);
        ::close(slave);
        return run;
    }
    run.Started = true;
    Drain drain(master, pid, start + options.Timeout);

    bool execSeen = false;
    SyscallEntry last;
    long changes = 0;          // calls that changed the files so far
    bool changeBefore = false; // the call before this one was the chosen change
    ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
    while (waitFor()) {
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            run.Exited = WIFEXITED(status);
            run.ExitCode = run.Exited ? WEXITSTATUS(status) : -1;
            run.TermSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            break;
        }
        if (!WIFSTOPPED(status)) continue;
        int stopSignal = WSTOPSIG(status);
        int event = status >> 16;
        int inject = 0;
        if (stopSignal == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) > 0 && execSeen) {
                if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                    last.Number = static_cast<long>(info.entry.nr);
                    for (int i = 0; i < 6; ++i) last.Args[i] = info.entry.args[i];
                    run.Entries.push_back(last);
                    bool stopHere = false;
                    if (options.StopAt > 0) {
                        stopHere = static_cast<long>(run.Entries.size()) == options.StopAt;
                    } else if (options.StopAtChange > 0) {
                        bool theChange = ChangesFiles(last) && ++changes == options.StopAtChange;
                        stopHere = changeBefore || (theChange && !options.StopAfterChange);
                        changeBefore = theChange && options.StopAfterChange;
                    }
                    if (stopHere && !run.SignalSent) {
                        run.SignalSent = true;
                        run.SignalledAt = static_cast<long>(run.Entries.size());
                        if (options.AtStop) {
                            options.AtStop();
                        } else if (options.Fault) {
                            run.FaultMade = SendToAddressZero(pid);
                        } else {
                            kill(pid, options.Signal);
                            // SIGKILL ends the stop by itself, and the call is never made.
                            if (options.Signal == SIGKILL) continue;
                        }
                    }
                } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && !run.KeysTyped && IsTerminalSet(last) &&
                           !info.exit.is_error && !options.TypedKeys.empty()) {
                    e2e::WriteAll(master, options.TypedKeys);
                    run.KeysTyped = true;
                }
            }
        } else if (stopSignal == SIGTRAP && event == PTRACE_EVENT_EXEC) {
            execSeen = true;
        } else if (event == 0) {
            inject = stopSignal; // a signal on its way to the program: let it through
        }
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(inject))) != 0 &&
            errno == ESRCH) {
            // Killed meanwhile (the time limit): the end follows.
            continue;
        }
    }
    drain.Finish();
    run.TimedOut = drain.TimedOut();
    run.Output = std::move(drain.Output);
    tcgetattr(slave, &run.Modes);
    ::close(master);
    ::close(slave);
    run.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

std::string SyscallName(long number) {
#define NAME(n) \
    { SYS_##n, #n }
    static const std::map<long, const char*> names = {
        NAME(read),
        NAME(write),
        NAME(close),
        NAME(fstat),
        NAME(newfstatat),
        NAME(statx),
        NAME(ppoll),
        NAME(lseek),
        NAME(mmap),
        NAME(mprotect),
        NAME(munmap),
        NAME(brk),
        NAME(rt_sigaction),
        NAME(rt_sigprocmask),
        NAME(rt_sigreturn),
        NAME(ioctl),
        NAME(pread64),
        NAME(pwrite64),
        NAME(readv),
        NAME(writev),
        NAME(faccessat),
        NAME(faccessat2),
        NAME(pipe2),
        NAME(pselect6),
        NAME(sched_yield),
        NAME(mremap),
        NAME(madvise),
        NAME(dup),
        NAME(dup3),
        NAME(nanosleep),
        NAME(clock_nanosleep),
        NAME(getpid),
        NAME(clone),
        NAME(clone3),
        NAME(execve),
        NAME(exit),
        NAME(exit_group),
        NAME(wait4),
        NAME(kill),
        NAME(tgkill),
        NAME(uname),
        NAME(fcntl),
        NAME(flock),
        NAME(fsync),
        NAME(fdatasync),
        NAME(truncate),
        NAME(ftruncate),
        NAME(fallocate),
        NAME(getdents64),
        NAME(getcwd),
        NAME(chdir),
        NAME(fchdir),
        NAME(renameat),
        NAME(renameat2),
        NAME(mkdirat),
        NAME(linkat),
        NAME(unlinkat),
        NAME(symlinkat),
        NAME(readlinkat),
        NAME(fchmod),
        NAME(fchmodat),
        NAME(fchown),
        NAME(fchownat),
        NAME(umask),
        NAME(prlimit64),
        NAME(getuid),
        NAME(geteuid),
        NAME(getgid),
        NAME(getegid),
        NAME(set_tid_address),
        NAME(set_robust_list),
        NAME(rseq),
        NAME(futex),
        NAME(openat),
        NAME(openat2),
        NAME(getrandom),
        NAME(sync),
        NAME(syncfs),
        NAME(sync_file_range),
        NAME(copy_file_range),
        NAME(sendfile),
        NAME(utimensat),
        NAME(sigaltstack),
        NAME(fstatfs),
        NAME(statfs),
        NAME(gettid),
        NAME(clock_gettime),
        NAME(gettimeofday),
        NAME(sysinfo),
        NAME(membarrier),
        NAME(close_range),
#ifdef SYS_open // the older calls that some architectures do without
        NAME(open),
        NAME(stat),
        NAME(lstat),
        NAME(poll),
        NAME(access),
        NAME(pipe),
        NAME(select),
        NAME(dup2),
        NAME(fork),
        NAME(vfork),
        NAME(rename),
        NAME(mkdir),
        NAME(rmdir),
        NAME(creat),
        NAME(link),
        NAME(unlink),
        NAME(symlink),
        NAME(readlink),
        NAME(chmod),
        NAME(chown),
        NAME(getdents),
        NAME(arch_prctl),
        NAME(getrlimit),
        NAME(time),
#endif
    };
#undef NAME
    auto found = names.find(number);
    return found != names.end() ? found->second : "syscall " + std::to_string(number);
}

std::string SignalName(int sig) {
    const char* abbrev = sigabbrev_np(sig);
    return abbrev != nullptr ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

bool ChangesFiles(const SyscallEntry& entry) {
    constexpr std::uint64_t CreateOrTruncate = O_CREAT | O_TRUNC;
    switch (entry.Number) {
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat:
    case SYS_unlinkat:
    case SYS_symlinkat:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_sync:
    case SYS_syncfs:
    case SYS_sync_file_range:
    case SYS_truncate:
    case SYS_ftruncate:
    case SYS_fallocate:
    case SYS_copy_file_range:
    case SYS_openat2: // its flags sit in a structure; taken as one that may create
        return true;
    case SYS_openat:
        return (entry.Args[2] & CreateOrTruncate) != 0;
#ifdef SYS_open
    case SYS_rename:
    case SYS_link:
    case SYS_unlink:
    case SYS_symlink:
    case SYS_creat:
        return true;
    case SYS_open:
        return (entry.Args[1] & CreateOrTruncate) != 0;
#endif
    default:
        return false;
    }
}

} // namespace crash
