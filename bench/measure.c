/* Runs a command on a pseudo-terminal of its own and reports what it cost.
 *
 *   measure [-k KEYS] [-o FILE]... -- COMMAND [ARG...]
 *
 * The command is executed directly (no shell in between) with the terminal's
 * slave side, 80x25, as standard input, output and error. With -o FILE its
 * standard output goes to FILE instead (created or truncated); each -o runs
 * the command once more, one run after the other, with its own FILE. KEYS are
 * typed into the terminal at the first output that comes once the terminal
 * is out of canonical mode, that is once the command has put it in raw mode:
 * a program that does so with TCSAFLUSH throws away anything typed before.
 * All output is read and dropped until the command has gone.
 *
 * Prints one line: user_s sys_s maxrss_kib wall_s exit_status, from wait4():
 * the CPU seconds and wall seconds summed over the runs, the highest peak
 * resident size, and the first exit status that is not 0 (128 + N for a
 * signal N). A run that is still going after 300 seconds is killed.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#define MAX_RUNS 16
#define TIME_LIMIT_S 300.0

static double Now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static double Seconds(struct timeval tv) { return (double)tv.tv_sec + (double)tv.tv_usec / 1e6; }

static void Fail(const char *what) {
    fprintf(stderr, "measure: %s: %s\n", what, strerror(errno));
    exit(125);
}

/* One run of the command; fills *usage and returns its exit status. */
static int RunOnce(char **command, const char *keys, const char *outFile, struct rusage *usage,
                   double *wall) {
    struct winsize size = {.ws_row = 25, .ws_col = 80};
    int master, slave;
    if (openpty(&master, &slave, NULL, NULL, &size) != 0) Fail("openpty");

    double start = Now();
    pid_t pid = fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        close(master);
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (slave > 2) close(slave);
        if (outFile) {
            int out = open(outFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || dup2(out, 1) < 0) _exit(126);
            close(out);
        }
        execvp(command[0], command);
        _exit(127);
    }
    close(slave);

    int keysSent = keys == NULL;
    char buffer[4096];
    for (;;) {
        if (Now() - start > TIME_LIMIT_S) {
            kill(pid, SIGKILL);
            fprintf(stderr, "measure: %s still running after %.0f s, killed\n", command[0], TIME_LIMIT_S);
            break;
        }
        struct pollfd p = {.fd = master, .events = POLLIN};
        int ready = poll(&p, 1, 1000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) Fail("poll");
        if (ready == 0) continue;
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; /* EIO: every slave descriptor is closed */
        struct termios mode;
        if (!keysSent && tcgetattr(master, &mode) == 0 && !(mode.c_lflag & ICANON)) {
            size_t left = strlen(keys);
            while (left > 0) {
                ssize_t w = write(master, keys, left);
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) Fail("typing the keys");
                keys += w;
                left -= (size_t)w;
            }
            keysSent = 1;
        }
    }

    int status = 0;
    while (wait4(pid, &status, 0, usage) < 0)
        if (errno != EINTR) Fail("wait4");
    *wall = Now() - start;
    close(master);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

int main(int argc, char **argv) {
    const char *keys = NULL;
    const char *outFiles[MAX_RUNS];
    int runs = 0;
    int option;
    while ((option = getopt(argc, argv, "+k:o:")) != -1) {
        if (option == 'k') {
            keys = optarg;
        } else if (option == 'o' && runs < MAX_RUNS) {
            outFiles[runs++] = optarg;
        } else {
            fprintf(stderr, "usage: measure [-k KEYS] [-o FILE]... -- COMMAND [ARG...]\n");
            return 125;
        }
    }
    if (optind >= argc) {
        fprintf(stderr, "usage: measure [-k KEYS] [-o FILE]... -- COMMAND [ARG...]\n");
        return 125;
    }
    if (runs == 0) outFiles[runs++] = NULL;

    double user = 0, sys = 0, wall = 0;
    long maxrss = 0;
    int exitStatus = 0;
    for (int r = 0; r < runs; ++r) {
        struct rusage usage;
        double runWall = 0;
        int status = RunOnce(argv + optind, keys, outFiles[r], &usage, &runWall);
        user += Seconds(usage.ru_utime);
        sys += Seconds(usage.ru_stime);
        wall += runWall;
        if (usage.ru_maxrss > maxrss) maxrss = usage.ru_maxrss;
        if (exitStatus == 0) exitStatus = status;
    }
    printf("%.6f %.6f %ld %.6f %d\n", user, sys, maxrss, wall, exitStatus);
    return 0;
}
