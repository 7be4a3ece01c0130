/* The floor of the job: the least a program can do to leave a board's
 * SECLEVEL.DAT sorted by level name, durably, with the original kept as
 * SECLEVEL.OLD, and nothing of lvlorder's own (no screen, no MAKEWILD.DAT, no
 * lock, no checks). Run in the board's directory; built as the program is,
 * against the shared C library.
 *
 *   floor RECORD-SIZE
 *
 *   1. the directory listed once, SECLEVEL.DAT found in the listing whatever
 *      the case of its name;
 *   2. each record's name read with one pread (the count byte and the 10
 *      characters at the record's start), the names sorted (byte order,
 *      blank-padded, ties by place);
 *   3. the records in that order spliced into SECLEVEL.$$$: each record's
 *      pages into a pipe of 1 MiB, the pipe into the new file whenever it is
 *      full (its bytes or its slots: a record takes a slot for each page it
 *      touches); fsync;
 *   4. the original kept in two steps until the new file stands: linked as
 *      SECLEVEL.OL$, the new file renamed over SECLEVEL.DAT, fsync of the
 *      directory, SECLEVEL.OL$ renamed to SECLEVEL.OLD, fsync of the
 *      directory.
 *
 * Exits 0 when done, 1 with a line on standard error when a call failed.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#define PIPE_BYTES (1 << 20)

static void Fail(const char *what) {
    fprintf(stderr, "floor: %s: %s\n", what, strerror(errno));
    exit(1);
}

/* The spelling of SECLEVEL.DAT the directory holds, from one listing of it. */
static char *FindLevelFile(void) {
    DIR *dir = opendir(".");
    if (!dir) Fail("the directory");
    char *found = NULL;
    struct dirent *entry;
    errno = 0;
    while ((entry = readdir(dir)) != NULL)
        if (!found && strcasecmp(entry->d_name, "SECLEVEL.DAT") == 0) found = strdup(entry->d_name);
    if (errno != 0) Fail("listing the directory");
    closedir(dir);
    if (!found) {
        errno = ENOENT;
        Fail("SECLEVEL.DAT");
    }
    return found;
}

/* Moves everything the pipe holds into the file. */
static void Drain(int pipeIn, int out, size_t held) {
    while (held > 0) {
        ssize_t n = splice(pipeIn, NULL, out, NULL, held, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (n <= 0) Fail("splice out of the pipe");
        held -= (size_t)n;
    }
}

/* The names of the records, blank-padded, and the order to write them in. */
static unsigned char (*Names)[11];
static int ByName(const void *a, const void *b) {
    int x = *(const int *)a, y = *(const int *)b;
    int c = memcmp(Names[x] + 1, Names[y] + 1, 10);
    return c ? c : x - y;
}

static int *SortedOrder(int in, off_t count, size_t record) {
    Names = malloc((size_t)count * sizeof *Names);
    int *order = malloc((size_t)count * sizeof *order);
    if ((!Names || !order) && count > 0) Fail("malloc");
    for (off_t i = 0; i < count; i++) {
        if (pread(in, Names[i], 11, i * (off_t)record) != 11) Fail("pread");
        for (int k = Names[i][0] < 10 ? Names[i][0] : 10; k < 10; k++) Names[i][1 + k] = ' ';
        order[i] = (int)i;
    }
    qsort(order, (size_t)count, sizeof *order, ByName);
    return order;
}

/* The records in the order given. */
static void Splice(int in, int out, off_t count, size_t record, const int *order) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_NONBLOCK) != 0) Fail("pipe");
    if (fcntl(pipeEnds[1], F_SETPIPE_SZ, PIPE_BYTES) < 0) Fail("F_SETPIPE_SZ");
    size_t held = 0;
    for (off_t n = 0; n < count; ++n) {
        if (held + record > PIPE_BYTES) {
            Drain(pipeEnds[0], out, held);
            held = 0;
        }
        loff_t at = order[n] * (off_t)record;
        size_t left = record;
        while (left > 0) {
            ssize_t got = splice(in, &at, pipeEnds[1], NULL, left, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
            if (got < 0 && errno == EAGAIN && held > 0) { /* out of slots */
                Drain(pipeEnds[0], out, held);
                held = 0;
                continue;
            }
            if (got <= 0) Fail("splice into the pipe");
            left -= (size_t)got;
            held += (size_t)got;
        }
    }
    Drain(pipeEnds[0], out, held);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: floor RECORD-SIZE\n");
        return 2;
    }
    size_t record = strtoul(argv[1], NULL, 10);
    if (record < 11 || record > PIPE_BYTES) {
        fprintf(stderr, "floor: a record size from 11 to %d bytes\n", PIPE_BYTES);
        return 2;
    }

    char *name = FindLevelFile();
    int in = open(name, O_RDONLY);
    if (in < 0) Fail(name);
    struct stat st;
    if (fstat(in, &st) != 0) Fail("fstat");
    int out = open("SECLEVEL.$$$", O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (out < 0) Fail("SECLEVEL.$$$");
    const off_t count = st.st_size / (off_t)record;
    Splice(in, out, count, record, SortedOrder(in, count, record));
    if (fsync(out) != 0) Fail("fsync");
    if (close(out) != 0) Fail("close");
    close(in);
    int dir = open(".", O_RDONLY | O_DIRECTORY);
    if (dir < 0) Fail("the directory");
    if (link(name, "SECLEVEL.OL$") != 0) Fail("link");
    if (rename("SECLEVEL.$$$", name) != 0) Fail("rename");
    if (fsync(dir) != 0) Fail("fsync of the directory");
    if (rename("SECLEVEL.OL$", "SECLEVEL.OLD") != 0) Fail("rename");
    if (fsync(dir) != 0) Fail("fsync of the directory");
    close(dir);
    return 0;
}
