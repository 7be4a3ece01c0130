/* The floor of the job: the least a program can do to leave a board's
 * SECLEVEL.DAT rewritten durably with the original kept as SECLEVEL.OLD,
 * with nothing of lvlorder's own (no screen, no MAKEWILD.DAT, no names, no
 * lock, no checks). Run in the board's directory, built static.
 *
 *   floor copy              one durable copy: copy_file_range of the whole
 *                           file into SECLEVEL.$$$, fsync, link SECLEVEL.DAT
 *                           to SECLEVEL.OLD, rename, fsync of the directory
 *   floor reverse SIZE      the same with the records of SIZE bytes written
 *                           in reverse order: each record's pages spliced into
 *                           a pipe of 1 MiB, the pipe spliced into the new
 *                           file whenever it is full (its bytes or its slots:
 *                           a record takes a slot for each page it touches)
 *   floor sorted SIZE       what a sort cannot do without, for reference: the
 *                           records' names read (one pread of the count byte
 *                           and the 10 characters at the start of each), the
 *                           records written the same way in the names' order
 *                           (byte order, ties by place), and the original
 *                           kept in two steps: linked as SECLEVEL.OL$, the
 *                           new file renamed over SECLEVEL.DAT, fsync of the
 *                           directory, SECLEVEL.OL$ renamed to SECLEVEL.OLD,
 *                           fsync of the directory
 *
 * Exits 0 when done, 1 with a line on standard error when a call failed.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define PIPE_BYTES (1 << 20)

static void Fail(const char *what) {
    fprintf(stderr, "floor: %s: %s\n", what, strerror(errno));
    exit(1);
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
    if (!Names || !order) Fail("malloc");
    for (off_t i = 0; i < count; i++) {
        if (pread(in, Names[i], 11, i * (off_t)record) != 11) Fail("pread");
        for (int k = Names[i][0] < 10 ? Names[i][0] : 10; k < 10; k++) Names[i][1 + k] = ' ';
        order[i] = (int)i;
    }
    qsort(order, (size_t)count, sizeof *order, ByName);
    return order;
}

/* The records in reverse order, or in the order given. */
static void Reverse(int in, int out, off_t size, size_t record, const int *order) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_NONBLOCK) != 0) Fail("pipe");
    if (fcntl(pipeEnds[1], F_SETPIPE_SZ, PIPE_BYTES) < 0) Fail("F_SETPIPE_SZ");
    size_t held = 0;
    for (off_t n = size / (off_t)record; n > 0; --n) {
        if (held + record > PIPE_BYTES) {
            Drain(pipeEnds[0], out, held);
            held = 0;
        }
        loff_t at = (order ? order[size / (off_t)record - n] : n - 1) * (off_t)record;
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

static void Copy(int in, int out, off_t size) {
    for (off_t done = 0; done < size;) {
        ssize_t n = copy_file_range(in, NULL, out, NULL, (size_t)(size - done), 0);
        if (n <= 0) Fail("copy_file_range");
        done += n;
    }
}

int main(int argc, char **argv) {
    int sorted = argc == 3 && strcmp(argv[1], "sorted") == 0;
    int reverse = sorted || (argc == 3 && strcmp(argv[1], "reverse") == 0);
    if (!reverse && !(argc == 2 && strcmp(argv[1], "copy") == 0)) {
        fprintf(stderr, "usage: floor copy | floor reverse RECORD-SIZE | floor sorted RECORD-SIZE\n");
        return 2;
    }
    size_t record = reverse ? strtoul(argv[2], NULL, 10) : 0;
    if (reverse && (record == 0 || record > PIPE_BYTES)) {
        fprintf(stderr, "floor: a record size from 1 to %d bytes\n", PIPE_BYTES);
        return 2;
    }

    int in = open("SECLEVEL.DAT", O_RDONLY);
    if (in < 0) Fail("SECLEVEL.DAT");
    struct stat st;
    if (fstat(in, &st) != 0) Fail("fstat");
    int out = open("SECLEVEL.$$$", O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (out < 0) Fail("SECLEVEL.$$$");
    if (reverse)
        Reverse(in, out, st.st_size, record, sorted ? SortedOrder(in, st.st_size / (off_t)record, record) : NULL);
    else
        Copy(in, out, st.st_size);
    if (fsync(out) != 0) Fail("fsync");
    if (close(out) != 0) Fail("close");
    close(in);
    int dir = open(".", O_RDONLY | O_DIRECTORY);
    if (dir < 0) Fail("the directory");
    if (link("SECLEVEL.DAT", sorted ? "SECLEVEL.OL$" : "SECLEVEL.OLD") != 0) Fail("link");
    if (rename("SECLEVEL.$$$", "SECLEVEL.DAT") != 0) Fail("rename");
    if (fsync(dir) != 0) Fail("fsync of the directory");
    if (sorted && rename("SECLEVEL.OL$", "SECLEVEL.OLD") != 0) Fail("rename");
    if (sorted && fsync(dir) != 0) Fail("fsync of the directory");
    close(dir);
    return 0;
}
