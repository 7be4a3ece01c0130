// The DOS view of the host's files, on real temporary directories.

#include "platform/dosview/dos_platform.h"
#include "platform/result_codes.h"

#include "fakes/faulty_host_calls.h"
#include "fakes/test_support.h"
#include "platform/dosview/dos_files_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>

using namespace platform;

namespace {

struct DosFiles : DosFilesFixture {};

std::vector<std::string> ReadAllLines(const std::string& dosPath) {
    std::vector<std::string> lines;
    int channel = 0;
    EXPECT_EQ(RunTimeNumberOf(OpenTextFile(dosPath, channel)), 0);
    while (!TextFileAtEnd(channel)) {
        std::string line;
        EXPECT_EQ(RunTimeNumberOf(ReadTextLine(channel, line, 4096)), 0);
        lines.push_back(line);
    }
    std::string untouched = "untouched";
    EXPECT_EQ(RunTimeNumberOf(ReadTextLine(channel, untouched, 4096)), 62);
    EXPECT_EQ(untouched, "untouched");
    EXPECT_EQ(RunTimeNumberOf(CloseTextFile(channel)), 0);
    return lines;
}

} // namespace

TEST_F(DosFiles, PathComponentsMatchIgnoringCaseExactSpellingFirst) {
    T.Write("board/seclevel.dat", "");
    T.Write("board/ABC", "");
    T.Write("board/aBc", "");
    T.Write("board/abc", "");
    struct Case {
        std::string Dos, Host;
    } cases[] = {
        {"BOARD\\SECLEVEL.DAT", "board/seclevel.dat"}, // no exact spelling: the one there is
        {"Board\\abc", "board/abc"},                   // exact spelling wins
        {"BOARD\\SECLEVEL.OLD", "board/SECLEVEL.OLD"}, // a new name keeps its spelling
        {"BOARD\\", "board"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Dos);
        std::string host;
        EXPECT_EQ(WordOf(ResolveDosPath(T.Dos() + "\\" + c.Dos, host)), 0);
        EXPECT_EQ(host, T.File(c.Host));
    }
    // Several spellings and none exact: refused, with two of them named.
    ForgetRun();
    std::string host = "kept";
    const Failure twice = ResolveDosPath(T.Dos() + "\\BOARD\\aBC", host);
    EXPECT_EQ(WordOf(twice), ServiceWord::TwoSpellings);
    EXPECT_EQ(twice.Text(), "Two spellings of aBC: ABC and aBc");
    int handle = 0;
    EXPECT_EQ(WordOf(OpenFile(T.Dos() + "\\BOARD\\Abc", 0, handle)), ServiceWord::TwoSpellings);
}

TEST_F(DosFiles, ANameKeepsTheFileItNamedForTheRun) {
    T.Write("Board/seclevel.dat", "levels");
    T.MakeDir("board");
    ChangeDir here(T.File("Board"));
    std::string dir;
    ASSERT_EQ(WordOf(CurrentDirectory(dir)), 0);
    // The current directory in upper case is the one the run stands in, not
    // its other spelling beside it.
    std::string host;
    std::string dat = "C:\\" + dir + "\\SECLEVEL.DAT";
    for (char& c : dat) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(WordOf(ResolveDosPath(dat, host)), 0);
    EXPECT_EQ(host, T.File("Board/seclevel.dat"));
    // Gone and made again, it is made in the spelling it had; a new spelling
    // put beside it meanwhile does not take its place.
    ASSERT_EQ(RunTimeNumberOf(DeleteFile(dat)), 0);
    T.Write("Board/SECLEVEL.DAT", "planted");
    int handle = 0;
    ASSERT_EQ(WordOf(CreateFile(dat, 0, handle)), 0);
    EXPECT_EQ(WordOf(CloseFile(handle)), 0);
    EXPECT_EQ(T.Read("Board/seclevel.dat"), "");
    EXPECT_EQ(T.Read("Board/SECLEVEL.DAT"), "planted");
}

// A DOS path answered once gives, asked again, what it is bound to now: a
// name whose file went and that took another name's spelling is that
// spelling from then on, however the DOS path is spelt.
TEST_F(DosFiles, ANameAnsweredBeforeGivesItsNewSpelling) {
    T.Write("old.txt", "1");
    T.Write("KEY.DAT", "2");
    std::string host;
    ASSERT_EQ(WordOf(ResolveDosPath(T.Dos("OLD.TXT"), host)), 0);
    EXPECT_EQ(host, T.File("old.txt"));
    ASSERT_EQ(unlink(T.File("old.txt").c_str()), 0);
    ASSERT_EQ(RunTimeNumberOf(SpellLike(T.Dos("OLD.TXT"), T.Dos("KEY.DAT"))), 0);
    for (const char* dos : {"OLD.TXT", "old.txt"}) {
        ASSERT_EQ(WordOf(ResolveDosPath(T.Dos(dos), host)), 0);
        EXPECT_EQ(host, T.File("OLD.TXT")) << dos;
    }
}

// A working directory whose name is longer than the first buffer the
// layer asks the host with is read whole.
TEST_F(DosFiles, AWorkingDirectoryOfMoreThan4095BytesIsReadWhole) {
    char* real = realpath(T.Path.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    std::string host = real;
    std::free(real);
    ChangeDir here(host);
    const std::string part(200, 'd');
    int depth = 0;
    while (host.size() <= 4096 + 200) {
        ASSERT_EQ(mkdir(part.c_str(), 0700), 0);
        ASSERT_EQ(chdir(part.c_str()), 0);
        host += "/" + part;
        ++depth;
    }
    std::string dir;
    const int rc = WordOf(CurrentDirectory(dir));
    // The way back, each directory taken away on it.
    for (; depth > 0; --depth) {
        ASSERT_EQ(chdir(".."), 0);
        ASSERT_EQ(rmdir(part.c_str()), 0);
    }
    ASSERT_EQ(rc, 0);
    std::string expected;
    for (std::size_t i = 1; i < host.size(); ++i) expected += host[i] == '/' ? '\\' : host[i];
    EXPECT_EQ(dir, expected);
}

// A name its bound directory's listing did not hold is looked up again once
// that listing has changed: here taken again under the lock, as the
// directory's times moved, with another program's file in it.
TEST_F(DosFiles, ANameFoundAbsentIsLookedUpAgainOnceTheListingChanged) {
    T.Write("board/MAKEWILD.DAT", "");
    const std::string board = T.Dos("board") + "\\";
    ASSERT_EQ(WordOf(FindFile(board + "MAKEWILD.DAT")), 0); // the directory bound for the run
    std::string host;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(WordOf(ResolveDosPath(board + "SECLEVEL.$$$", host)), 0);
        EXPECT_EQ(host, T.File("board/SECLEVEL.$$$"));
    }
    struct stat st;
    ASSERT_EQ(::stat(T.File("board").c_str(), &st), 0);
    T.Write("board/seclevel.$$$", "");
    const struct timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec - 10, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, T.File("board").c_str(), times, 0), 0);
    ASSERT_EQ(RunTimeNumberOf(LockDirectory(board + "MAKEWILD.DAT")), 0);
    ASSERT_EQ(WordOf(ResolveDosPath(board + "SECLEVEL.$$$", host)), 0);
    EXPECT_EQ(host, T.File("board/seclevel.$$$"));
    // One found absent and then given another name's spelling has it.
    ASSERT_EQ(WordOf(ResolveDosPath(board + "SECLEVEL.OLD", host)), 0);
    EXPECT_EQ(host, T.File("board/SECLEVEL.OLD"));
    ASSERT_EQ(RunTimeNumberOf(SpellLike(board + "SECLEVEL.OLD", board + "SECLEVEL.$$$")), 0);
    ASSERT_EQ(WordOf(ResolveDosPath(board + "SECLEVEL.OLD", host)), 0);
    EXPECT_EQ(host, T.File("board/seclevel.OLD"));
}

// The board's lock is one host call on the board's directory, naming the
// board's file in it as it is spelt there (the host may carry the lock on
// that file); on POSIX it is the directory's flock, held until the run lets
// go of the directory, and a dry run's look takes it and lets it go at once.
TEST_F(DosFiles, TheBoardLockIsTheDirectorysAndNamesItsFileAsItIsSpelt) {
    T.Write("board/makewild.dat", "");
    const std::string board = T.Dos("board") + "\\";
    const int other = ::open(T.File("board").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    HostCallsReset();
    ASSERT_EQ(RunTimeNumberOf(ProbeDirectoryLock(board + "MAKEWILD.DAT")), 0);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the look let go of it";
    ASSERT_EQ(::flock(other, LOCK_UN), 0);
    ASSERT_EQ(RunTimeNumberOf(LockDirectory(board + "MAKEWILD.DAT")), 0);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ASSERT_EQ(RunTimeNumberOf(LockDirectory(board + "MAKEWILD.DAT")), 0); // held once
    std::vector<std::string> locks;
    for (const HostLogEntry& e : HostLog)
        if (e.Call == HostCall::Lock || e.Call == HostCall::Unlock)
            locks.push_back(std::string(HostCallName(e.Call)) + " " + e.Path + (e.Failed ? " failed" : ""));
    EXPECT_EQ(locks, (std::vector<std::string>{"Lock " + T.File("board"), "Unlock " + T.File("board"),
                                               "Lock " + T.File("board")}));
    ForgetRun();
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "let go with the directory";
    ::close(other);
}

TEST_F(DosFiles, OnlyRegularFilesOpenAndNothingIsWrittenThroughALink) {
    T.Write("target", "keep");
    ASSERT_EQ(symlink(T.File("target").c_str(), T.File("LINK.LST").c_str()), 0);
    ASSERT_EQ(link(T.File("target").c_str(), T.File("HARD.LST").c_str()), 0);
    ASSERT_EQ(mkfifo(T.File("FIFO.DAT").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", T.File("ZERO.LST").c_str()), 0);
    int handle = 0, channel = 0;
    // Opened at once, never blocking; refused for what they are.
    const Failure fifo = OpenFile(T.Dos("FIFO.DAT"), 0, handle);
    EXPECT_EQ(WordOf(fifo), 261);
    EXPECT_NE(fifo.Text().find("a FIFO"), std::string::npos) << fifo.Text();
    EXPECT_EQ(RunTimeNumberOf(OpenTextFile(T.Dos("FIFO.DAT"), channel)), 75);
    const Failure zero = OpenTextFile(T.Dos("ZERO.LST"), channel);
    EXPECT_EQ(RunTimeNumberOf(zero), 75);
    EXPECT_NE(zero.Text().find("a character device"), std::string::npos) << zero.Text();
    // Created or written only where it is a file of its own name.
    EXPECT_EQ(RunTimeNumberOf(CreateTextFile(T.Dos("LINK.LST"), channel)), 75);
    EXPECT_EQ(RunTimeNumberOf(CreateTextFile(T.Dos("HARD.LST"), channel)), 75);
    EXPECT_EQ(WordOf(CreateFile(T.Dos("LINK.LST"), 0, handle)), 261);
    EXPECT_EQ(WordOf(CreateFile(T.Dos("HARD.LST"), 0, handle)), 261);
    EXPECT_EQ(T.Read("target"), "keep");
    // Read through a link to a regular file, though.
    ASSERT_EQ(RunTimeNumberOf(OpenTextFile(T.Dos("LINK.LST"), channel)), 0);
    EXPECT_EQ(RunTimeNumberOf(CloseTextFile(channel)), 0);
}

TEST_F(DosFiles, ALongLineIsReadOnlyToItsLimit) {
    T.Write("SECLEVEL.LST", std::string(100000, 'x') + "\r\nnext\r\n");
    int channel = 0;
    ASSERT_EQ(RunTimeNumberOf(OpenTextFile(T.Dos("SECLEVEL.LST"), channel)), 0);
    std::string line;
    EXPECT_EQ(RunTimeNumberOf(ReadTextLine(channel, line, 10)), 0);
    EXPECT_EQ(line, std::string(11, 'x'));
    std::size_t reads = 0;
    for (const HostLogEntry& e : HostLog) reads += e.Call == HostCall::Read;
    EXPECT_EQ(reads, 1u) << "no more than a block was read";
    EXPECT_EQ(RunTimeNumberOf(CloseTextFile(channel)), 0);
}

TEST_F(DosFiles, PathFormsDrivesAndMissingDirectories) {
    T.Write("wc/makewild.dat", "x");
    ChangeDir here(T.Path);
    std::string host = "kept";
    EXPECT_EQ(WordOf(ResolveDosPath("D:\\WC\\MAKEWILD.DAT", host)), 271);
    EXPECT_EQ(WordOf(ResolveDosPath(T.Dos("NOSUCH\\MAKEWILD.DAT"), host)), 259);
    EXPECT_EQ(host, "kept");
    EXPECT_EQ(WordOf(FindFile(T.Dos("NOSUCH\\MAKEWILD.DAT"))), 259);
    EXPECT_EQ(WordOf(FindFile(T.Dos("WC\\MAKEWILD.DAT\\X"))), 259); // a file on the way
    EXPECT_EQ(WordOf(FindFile(T.Dos("WC\\SECLEVEL.DAT"))), 258);
    // Relative forms, a rooted one and a path with slashes all name the same file.
    for (std::string path : {std::string("WC\\MAKEWILD.DAT"), std::string("c:wc\\makewild.dat"),
                             T.Dos("WC\\MAKEWILD.DAT").substr(2), T.File("WC/MAKEWILD.DAT")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(WordOf(FindFile(path)), 0);
    }
    EXPECT_EQ(WordOf(FindFile(T.Dos("WC"))), 258); // a directory is not a file
}

TEST_F(DosFiles, PathVariableInDosForm) {
    struct Case {
        const char* Host;
        const char* Dos;
    } cases[] = {
        {"C:\\DOS;C:\\WC", "C:\\DOS;C:\\WC"}, // already DOS form
        {"/a;b", "/a;b"},                     // a ';' means DOS form, as it stands
        {"/usr/bin:/srv/bbs/wc", "C:\\usr\\bin;C:\\srv\\bbs\\wc"},
        {"/srv/Wc/", "C:\\srv\\Wc\\"},
        {"::/a::bin/local:", "C:\\a;bin\\local"},
        {"/", "C:\\"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Host);
        SetEnv path("PATH", c.Host);
        std::string value = "old";
        EXPECT_TRUE(GetPathVariable(value));
        EXPECT_EQ(value, c.Dos);
    }
    SetEnv none("PATH", "", true);
    std::string value = "old";
    EXPECT_FALSE(GetPathVariable(value));
}

TEST_F(DosFiles, PathVariableEntryFindsTheHostDirectory) {
    T.Write("boards/wc/makewild.dat", "x");
    SetEnv path("PATH", "/nonexistent:" + T.File("boards/wc/"));
    std::string value;
    ASSERT_TRUE(GetPathVariable(value));
    std::string entry = value.substr(value.find(';') + 1);
    EXPECT_EQ(entry, T.Dos("boards\\wc\\"));
    EXPECT_EQ(WordOf(FindFile(entry + "MAKEWILD.DAT")), 0);
}

TEST_F(DosFiles, TextLinesEndInCrLfLfOrCrAndStopAtCtrlZ) {
    struct Case {
        std::string Bytes;
        std::vector<std::string> Lines;
    } cases[] = {
        {"A\r\nB\r\n", {"A", "B"}},
        {"A\nB", {"A", "B"}}, // a last line without its end is a line
        {"A\rB\r", {"A", "B"}},
        {"A\r\n\r\nB\n", {"A", "", "B"}},
        {"A\r\r\nB", {"A", "", "B"}},
        {"A\r\nB\x1A"
         "C\r\n",
         {"A", "B"}},
        {"A\r\n\x1A", {"A"}},
        {"\x1A"
         "A",
         {}},
        {"", {}},
        {"\r\n", {""}},
        {std::string(4095, 'x') + "\r\nB", {std::string(4095, 'x'), "B"}}, // CR and LF read apart
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Bytes.substr(0, 12)));
        T.Write("SECLEVEL.LST", c.Bytes);
        EXPECT_EQ(ReadAllLines(T.Dos("seclevel.lst")), c.Lines);
    }
}

TEST_F(DosFiles, TextFileIsCreatedAnewWithCrLfLines) {
    T.Write("SECLEVEL.LST", "an older and longer list\r\n");
    int channel = 0;
    ASSERT_EQ(RunTimeNumberOf(CreateTextFile(T.Dos("SECLEVEL.LST"), channel)), 0);
    EXPECT_EQ(RunTimeNumberOf(WriteTextLine(channel, "SYSOP     ")), 0);
    EXPECT_EQ(RunTimeNumberOf(WriteTextLine(channel, "")), 0);
    std::string line;
    EXPECT_EQ(RunTimeNumberOf(ReadTextLine(channel, line, 4096)), 54); // written, not read
    EXPECT_EQ(RunTimeNumberOf(CloseTextFile(channel)), 0);
    EXPECT_EQ(RunTimeNumberOf(CloseTextFile(channel)), 52);
    EXPECT_EQ(T.Read("SECLEVEL.LST"), "SYSOP     \r\n\r\n");
}

TEST_F(DosFiles, AReplacingRenameKeepsTheSpellingTheNameHad) {
    T.Write("SECLEVEL.$$$", "new");
    T.Write("seclevel.dat", "old");
    EXPECT_EQ(RunTimeNumberOf(ReplaceFile(T.Dos("SECLEVEL.$$$"), T.Dos("SECLEVEL.DAT"))), 0);
    EXPECT_EQ(T.Read("seclevel.dat"), "new");
    EXPECT_FALSE(T.Exists("SECLEVEL.DAT"));
    EXPECT_FALSE(T.Exists("SECLEVEL.$$$"));
    // Gone and given again, the name keeps the spelling it had.
    EXPECT_EQ(RunTimeNumberOf(DeleteFile(T.Dos("SECLEVEL.DAT"))), 0);
    T.Write("SECLEVEL.$$$", "newer");
    EXPECT_EQ(RunTimeNumberOf(ReplaceFile(T.Dos("SECLEVEL.$$$"), T.Dos("SECLEVEL.DAT"))), 0);
    EXPECT_EQ(T.Read("seclevel.dat"), "newer");
}

TEST_F(DosFiles, MissingFilesAndDirectories) {
    int handle = 77, channel = 77;
    EXPECT_EQ(WordOf(OpenFile(T.Dos("NONE.DAT"), 0, handle)), 258);
    EXPECT_EQ(WordOf(OpenFile(T.Dos("NODIR\\NONE.DAT"), 0, handle)), 259);
    EXPECT_EQ(WordOf(CreateFile(T.Dos("NODIR\\NEW.DAT"), 0, handle)), 259);
    EXPECT_EQ(handle, 77);
    EXPECT_EQ(RunTimeNumberOf(OpenTextFile(T.Dos("NONE.LST"), channel)), 53);
    EXPECT_EQ(RunTimeNumberOf(CreateTextFile(T.Dos("NODIR\\NEW.LST"), channel)), 76);
    EXPECT_EQ(channel, 77);
    EXPECT_EQ(RunTimeNumberOf(DeleteFile(T.Dos("NONE.DAT"))), 53);
    EXPECT_EQ(RunTimeNumberOf(ReplaceFile(T.Dos("NONE.DAT"), T.Dos("OTHER.DAT"))), 53);
    EXPECT_EQ(RunTimeNumberOf(ReplaceFile(T.Dos("NODIR\\NONE.DAT"), T.Dos("OTHER.DAT"))), 76);
    T.MakeDir("SUB");
    EXPECT_EQ(WordOf(OpenFile(T.Dos("SUB"), 0, handle)), 261); // a directory does not open as a file
    EXPECT_EQ(RunTimeNumberOf(OpenTextFile(T.Dos("SUB"), channel)), 75);
}

// The host errors the program can meet, each forced on the call that meets it
// (root, which runs the tests in CI, passes every permission check, so a
// read-only directory cannot refuse it for real).
TEST_F(DosFiles, HostErrorsBecomeServiceWordsAndRunTimeNumbers) {
    struct Case {
        int Errno, Service, RunTime;
    } cases[] = {
        {EACCES, 261, 70}, {EPERM, 261, 70},  {EROFS, 261, 70},        {ENOENT, 258, 53},
        {EMFILE, 260, 67}, {ENFILE, 260, 67}, {ENAMETOOLONG, 259, 64}, {EIO, 12, 57},
        {ENOSPC, 295, 61}, {EBADF, 262, 75},  {EISDIR, 261, 75},       {EXDEV, 12, 74},
    };
    T.Write("FILE.DAT", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Errno);
        HostFaults = {{HostCall::Open, "FILE.DAT", 1, c.Errno}, {HostCall::Open, "FILE.LST", 1, c.Errno}};
        int handle = 9, channel = 9;
        EXPECT_EQ(WordOf(OpenFile(T.Dos("FILE.DAT"), 2, handle)), c.Service);
        EXPECT_EQ(RunTimeNumberOf(CreateTextFile(T.Dos("FILE.LST"), channel)), c.RunTime);
        EXPECT_EQ(handle, 9);
        EXPECT_EQ(channel, 9);
    }
    HostFaults = {{HostCall::RenameReplace, "FILE.DAT", 1, EXDEV}};
    const Failure across = ReplaceFile(T.Dos("FILE.DAT"), T.Dos("FILE.OLD"));
    EXPECT_EQ(RunTimeNumberOf(across), 74);
    EXPECT_EQ(across.Text(),
              "renaming " + T.File("FILE.DAT") + " to " + T.File("FILE.OLD") + ": Invalid cross-device link");
}

TEST_F(DosFiles, ShortAndFailedWritesThroughTheFaultLayer) {
    int handle = 0, channel = 0;
    ASSERT_EQ(WordOf(CreateFile(T.Dos("SECLEVEL.DAT"), 0, handle)), 0);
    ASSERT_EQ(RunTimeNumberOf(CreateTextFile(T.Dos("SECLEVEL.LST"), channel)), 0);
    HostFaults = {{HostCall::Write, "SECLEVEL.DAT", 2, 0, true}, {HostCall::Write, "SECLEVEL.LST", 1, 0, true}};
    const unsigned char bytes[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    unsigned count = 10;
    EXPECT_EQ(WordOf(WriteFile(handle, bytes, count)), 0);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(WordOf(WriteFile(handle, bytes, count)), 0); // the second write is cut short
    EXPECT_EQ(count, 5u);
    // A text file's lines are held back: the close writes them and reports the full disk.
    EXPECT_EQ(RunTimeNumberOf(WriteTextLine(channel, "ABCDEFGH")), 0);
    const Failure closed = CloseTextFile(channel);
    EXPECT_EQ(RunTimeNumberOf(closed), 61);
    EXPECT_EQ(closed.Text(), T.File("SECLEVEL.LST") + ": No space left on device (only 5 of 10 bytes written)");

    HostFaults = {{HostCall::Write, "SECLEVEL.DAT", 1, ENOSPC}, {HostCall::Read, "SECLEVEL.DAT", 1, EIO}};
    count = 10;
    const Failure full = WriteFile(handle, bytes, count);
    EXPECT_EQ(WordOf(full), 295);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(full.Text(), T.File("SECLEVEL.DAT") + ": No space left on device");
    unsigned char back[10];
    EXPECT_EQ(WordOf(ReadFile(handle, back, count)), 12);
    EXPECT_EQ(WordOf(CloseFile(handle)), 0);
    EXPECT_EQ(T.Read("SECLEVEL.DAT"), "012345678901234");
    EXPECT_EQ(T.Read("SECLEVEL.LST"), "ABCDE");

    std::vector<std::string> written;
    for (const HostLogEntry& e : HostLog)
        if (e.Call == HostCall::Write || e.Call == HostCall::Read)
            written.push_back(std::string(HostCallName(e.Call)) + (e.Failed ? " failed" : ""));
    // Each short write is followed by one more offer of the rest, which the
    // full disk refuses: that refusal gives the reason.
    EXPECT_EQ(written, (std::vector<std::string>{"Write", "Write failed", "Write failed", "Write failed",
                                                 "Write failed", "Write failed", "Read failed"}));
}

TEST_F(DosFiles, HandlesStartAtFiveAndAreReused) {
    T.Write("A.DAT", "a");
    int a = 0, b = 0, c = 0;
    ASSERT_EQ(WordOf(OpenFile(T.Dos("A.DAT"), 0, a)), 0);
    ASSERT_EQ(WordOf(OpenFile(T.Dos("A.DAT"), 64 + 2, b)), 0); // sharing bits are accepted
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(WordOf(CloseFile(a)), 0);
    EXPECT_EQ(WordOf(CloseFile(a)), 262);
    EXPECT_EQ(WordOf(CloseFile(0)), 262);
    ASSERT_EQ(WordOf(CreateFile(T.Dos("B.DAT"), 0, c)), 0);
    EXPECT_EQ(c, 5);
    EXPECT_EQ(WordOf(OpenFile(T.Dos("A.DAT"), 3, a)), 268);
    EXPECT_EQ(WordOf(CloseFile(b)), 0);
    EXPECT_EQ(WordOf(CloseFile(c)), 0);
}

TEST_F(DosFiles, NewFileTakesThePermissionsAndAttributesOfTheOriginalButNoSetIdBits) {
    T.Write("SECLEVEL.OLD", "x");
    const bool attributes = ::setxattr(T.File("SECLEVEL.OLD").c_str(), "user.board", "bbs", 3, 0) == 0;
    ASSERT_EQ(::chmod(T.File("SECLEVEL.OLD").c_str(), 06640), 0);
    int model = 0, handle = 0;
    ASSERT_EQ(WordOf(OpenFile(T.Dos("SECLEVEL.OLD"), 0, model)), 0);
    ASSERT_EQ(WordOf(CreateNewFile(T.Dos("SECLEVEL.DAT"), handle)), 0);
    EXPECT_EQ(WordOf(CopyOwnership(model, handle)), 0);
    EXPECT_EQ(WordOf(SyncFile(handle)), 0);
    EXPECT_EQ(WordOf(CloseFile(handle)), 0);
    EXPECT_EQ(WordOf(CloseFile(model)), 0);
    EXPECT_EQ(RunTimeNumberOf(SyncDirectory(T.Dos("SECLEVEL.DAT"))), 0);
    struct stat st;
    ASSERT_EQ(::stat(T.File("SECLEVEL.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (attributes) {
        char value[16] = {};
        EXPECT_EQ(::getxattr(T.File("SECLEVEL.DAT").c_str(), "user.board", value, sizeof value), 3);
        EXPECT_STREQ(value, "bbs");
    }
    int again = 0;
    EXPECT_EQ(WordOf(CreateNewFile(T.Dos("SECLEVEL.DAT"), again)), ServiceWord::FileExists)
        << "a new file is never one that stands";
}

TEST_F(DosFiles, EntriesCountedByDosWildcards) {
    for (const char* name :
         {"SECLEVEL.DAT", "Seclevel.dat", "seclevel.old", "SECLEVEL", ".hidden", "A1.TXT", "a22.txt"})
        T.Write(name, "");
    T.MakeDir("SUBDIR");
    struct Case {
        const char* Pattern;
        int Count;
    } cases[] = {
        {"*.*", 8},        {"*", 8},      {"SECLEVEL.*", 4}, {"seclevel.???", 3}, {"A?.TXT", 1}, {"A*.TXT", 2},
        {".*", 1},         {"subdir", 1}, {"NONE.*", 0},     {"seclevel.dat", 1}, // a plain name names one file, however many spellings it has
        {"NODIR\\*.*", 0}, {"", 0},       {"?", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pattern);
        EXPECT_EQ(CountEntries(T.Dos() + "\\" + c.Pattern), c.Count);
    }
    EXPECT_EQ(CountEntries("D:\\*.*"), 0);
}

// MAKEWILD.DAT's lookup lists the board's directory before the lock can be
// taken on it; once the lock is held, that listing stands where the
// directory has not changed since (no second listing), and is taken again
// where it has (its times moved: set here, whatever the times' granularity).
TEST_F(DosFiles, AListingTakenBeforeTheLockIsTakenAgainUnderItWhereTheDirectoryChanged) {
    T.Write("board/MAKEWILD.DAT", "");
    const std::string board = T.Dos("board") + "\\";
    struct stat st;
    ASSERT_EQ(::stat(T.File("board").c_str(), &st), 0);
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed before the lock" : "unchanged");
        ForgetRun();
        HostCallsReset();
        EXPECT_EQ(CountEntries(board + "makewild.dat"), 1);
        EXPECT_EQ(CountEntries(board + "SECLEVEL.$$$"), 0);
        if (changed) {
            T.Write("board/seclevel.$$$", "");
            const struct timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec - 10, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, T.File("board").c_str(), times, 0), 0);
        }
        ASSERT_EQ(RunTimeNumberOf(LockDirectory(board + "MAKEWILD.DAT")), 0);
        EXPECT_EQ(CountEntries(board + "SECLEVEL.$$$"), changed ? 1 : 0);
        EXPECT_EQ(ListingsByDirectory()[id], changed ? 2 : 1);
    }
    ForgetRun();
}

// A lookup finds its name through the listing's map by the name in small
// letters, which every spelling of a name shares: only the ASCII letters
// have a case, so bytes that differ in that bit alone elsewhere (0x40 and
// 0x60, 0xC9 and 0xE9) are other names, and a long name is matched to its
// last byte.
TEST_F(DosFiles, ALookupThroughTheListingsIndexIgnoresTheCaseOfAsciiLettersOnly) {
    for (const char* name : {"X@.DAT", "\xC9T\xC9.TXT", "A Longer Name Than Sixteen.txt", "Dup.txt", "DUP.TXT"})
        T.Write(std::string("board/") + name, "");
    for (int n = 0; n < 300; ++n) T.Write("board/FILE" + std::to_string(n) + ".TXT", "");
    const std::string board = T.Dos("board") + "\\";
    struct Case {
        const char* Name;
        int Count;
    } cases[] = {
        {"x@.dat", 1},
        {"X`.DAT", 0},
        {"\xC9t\xC9.txt", 1},
        {"\xE9T\xE9.TXT", 0},
        {"a longer name than sixteen.TXT", 1},
        {"A LONGER NAME THAN SIXTEEN.TX", 0},
        {"A LONGER NAME THAN SIXTEEN.TXTS", 0},
        {"file299.txt", 1},
        {"FILE300.TXT", 0},
        {"dup.txt", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CountEntries(board + c.Name), c.Count);
    }
    std::string host;
    const Failure twice = ResolveDosPath(board + "dup.TXT", host);
    EXPECT_EQ(WordOf(twice), ServiceWord::TwoSpellings);
    EXPECT_EQ(twice.Text(), "Two spellings of dup.TXT: DUP.TXT and Dup.txt");
    EXPECT_EQ(WordOf(ResolveDosPath(board + "Dup.txt", host)), 0); // the exact spelling
    EXPECT_EQ(host, T.File("board/Dup.txt"));
    EXPECT_EQ(CountEntries(board + "*.TXT"), 304);

    // Many names of a byte or two: each is found, and only it.
    for (int n = 0; n < 100; ++n) T.Write("short/" + std::to_string(n), "");
    for (int n = 0; n <= 100; ++n) EXPECT_EQ(CountEntries(T.Dos("short") + "\\" + std::to_string(n)), n < 100) << n;
    EXPECT_EQ(CountEntries(T.Dos("short") + "\\*"), 100);
}

// The run's own names, many more than the small directory held, are found
// as the host's names are; a removed name is gone from the lookups and the
// patterns, and found once when it is made again.
TEST_F(DosFiles, TheListingsIndexFollowsManyNamesTheRunMakesAndRemoves) {
    T.Write("board/OTHER.DAT", "");
    const std::string board = T.Dos("board") + "\\";
    EXPECT_EQ(CountEntries(board + "NEW0.DAT"), 0); // listed now
    auto make = [&](const std::string& name) {
        int handle = 0;
        ASSERT_EQ(WordOf(CreateFile(board + name, 0, handle)), 0);
        ASSERT_EQ(WordOf(CloseFile(handle)), 0);
    };
    for (int n = 0; n < 40; ++n) make("New" + std::to_string(n) + ".dat");
    for (int n = 0; n < 40; n += 2)
        ASSERT_EQ(RunTimeNumberOf(DeleteFile(board + "New" + std::to_string(n) + ".dat")), 0);
    for (int n = 0; n < 40; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(CountEntries(board + "NEW" + std::to_string(n) + ".DAT"), n % 2);
    }
    EXPECT_EQ(CountEntries(board + "NEW*.DAT"), 20);
    make("New0.dat");
    EXPECT_EQ(CountEntries(board + "new0.DAT"), 1);
    EXPECT_EQ(CountEntries(board + "*.DAT"), 22);
    EXPECT_EQ(WordOf(FindFile(board + "NEW0.*")), 0);
    const std::map<std::pair<dev_t, ino_t>, int> listings = ListingsByDirectory();
    EXPECT_EQ(listings.size(), 1u);
}

TEST_F(DosFiles, CurrentDirectoryWithoutDriveOrLeadingBackslash) {
    T.MakeDir("wc/Sub");
    std::string dir;
    {
        ChangeDir here(T.File("wc/Sub"));
        EXPECT_EQ(WordOf(CurrentDirectory(dir)), 0);
        EXPECT_EQ(dir, T.Dos("wc\\Sub").substr(3));
    }
    ChangeDir root("/");
    EXPECT_EQ(WordOf(CurrentDirectory(dir)), 0);
    EXPECT_EQ(dir, "");
    EXPECT_EQ(CurrentDrive(), 3);
    EXPECT_EQ(DosVersion(), 500);
}

namespace {

// The copies in the host (copy_file_range) and the gathering of copies in a
// pipe (splice) are Linux's. With the portable host calls (LVLORDER_FALLBACKS)
// the host refuses both, and every copy goes through a buffer: the tests of
// the Linux ways stand aside there, and PortableHostCallsCopyThroughABuffer
// checks that way instead.
#ifdef LVLORDER_FALLBACKS
constexpr bool HostCopies = false;
#else
constexpr bool HostCopies = true;
#endif
#define SKIP_WITHOUT_HOST_COPIES() \
    if (!HostCopies) GTEST_SKIP() << "the portable host calls have no copy_file_range or splice"

// Two files open as handles: A.DAT with the bytes given, B.DAT made anew.
struct Copies : DosFiles {
    void Open(const std::string& source) {
        T.Write("A.DAT", source);
        ASSERT_EQ(WordOf(OpenFile(T.Dos("A.DAT"), 2, From)), 0);
        ASSERT_EQ(WordOf(CreateFile(T.Dos("B.DAT"), 0, To)), 0);
        HostCallsReset();
    }
    int Copy(long long from, long long to, long long count, long long& moved, CopyMode mode = CopyMode::AtOnce) {
        return WordOf(CopyFileBytes(From, from, To, to, count, moved, mode));
    }
    Failure CopyFailure(long long from, long long to, long long count, long long& moved, CopyMode mode) {
        return CopyFileBytes(From, from, To, to, count, moved, mode);
    }
    int Logged(HostCall call, bool failed = false) const {
        int n = 0;
        for (const HostLogEntry& e : HostLog) n += e.Call == call && e.Failed == failed;
        return n;
    }
    int From = 0, To = 0;
};

} // namespace

TEST_F(Copies, GoThroughABufferWhereTheHostWillNotCopy) {
    // 0: the copy gives up at once, before the end of the source.
    for (int refusal : {EXDEV, EOPNOTSUPP, ENOSYS, EINVAL, 0}) {
        SCOPED_TRACE(refusal);
        Open("0123456789abcdefghij");
        HostFaults = {{HostCall::Copy, "A.DAT", 1, refusal}};
        long long moved = -1;
        EXPECT_EQ(Copy(2, 4, 10, moved), 0);
        EXPECT_EQ(moved, 10);
        EXPECT_EQ(Copy(12, 0, 4, moved), 0); // and goes on so, without asking again
        EXPECT_EQ(moved, 4);
        EXPECT_EQ(Logged(HostCall::Copy, true), 1);
        EXPECT_EQ(Logged(HostCall::Copy), 0);
        EXPECT_EQ(WordOf(CloseFile(From)), 0);
        EXPECT_EQ(WordOf(CloseFile(To)), 0);
        EXPECT_EQ(T.Read("B.DAT"), std::string("cdef") + "23456789ab");
    }
}

TEST_F(Copies, EndWhereTheSourceEndsAndFailWhereTheHostFails) {
    struct Case {
        const char* Label;
        std::vector<HostFault> Faults;
        long long Count;
        int Result;
        long long Moved;
        std::string Written;
        bool ByTheHost = false; // a copy the host makes itself
    } cases[] = {
        {"the end of the source", {}, 50, 0, 6, "klmnop"},
        {"through a buffer too", {{HostCall::Copy, "A.DAT", 1, EXDEV}}, 50, 0, 6, "klmnop"},
        {"a read that fails", {{HostCall::Copy, "A.DAT", 1, EIO}}, 6, 12, -1, ""},
        {"a full disk", {{HostCall::Write, "B.DAT", 1, ENOSPC}}, 6, 295, -1, ""},
        // Half the bytes, and the disk full from then on.
        {"a copy cut short", {{HostCall::Write, "B.DAT", 1, 0, true}}, 6, 295, -1, "klm", true},
        // The refused copy counts as the first write into B.DAT.
        {"a buffer write cut short",
         {{HostCall::Copy, "", 1, EXDEV}, {HostCall::Write, "B.DAT", 2, 0, true}},
         6,
         295,
         -1,
         "klm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        if (c.ByTheHost && !HostCopies) continue;
        Open("0123456789klmnop");
        HostFaults = c.Faults;
        long long moved = -1;
        EXPECT_EQ(Copy(10, 0, c.Count, moved), c.Result);
        EXPECT_EQ(moved, c.Moved);
        CloseFile(From);
        CloseFile(To);
        EXPECT_EQ(T.Read("B.DAT"), c.Written);
    }
}

TEST_F(Copies, GatheredOnesAreWrittenTogetherWhenTheFileIsUsedOtherwise) {
    SKIP_WITHOUT_HOST_COPIES();
    Open("AAAABBBBCCCCDDDD");
    long long moved = 0;
    // Places 0, 4 and 8 follow one another: nothing is written yet.
    EXPECT_EQ(Copy(12, 0, 4, moved, CopyMode::Gathered), 0);
    EXPECT_EQ(Copy(0, 4, 4, moved, CopyMode::Gathered), 0);
    EXPECT_EQ(Copy(8, 8, 4, moved, CopyMode::Gathered), 0);
    EXPECT_EQ(moved, 4);
    EXPECT_EQ(Logged(HostCall::Write), 0);
    EXPECT_EQ(T.Read("B.DAT"), "");
    // A copy to a place that does not follow writes them, in one write.
    EXPECT_EQ(Copy(4, 16, 4, moved, CopyMode::Gathered), 0);
    EXPECT_EQ(Logged(HostCall::Write), 1);
    EXPECT_EQ(T.Read("B.DAT"), "DDDDAAAACCCC");
    // A read of the file sees what was held back.
    unsigned char back[4] = {};
    unsigned count = 4;
    EXPECT_EQ(WordOf(ReadFileAt(To, 16, back, count)), 0);
    EXPECT_EQ(std::string(back, back + count), "BBBB");
    // A gathered copy past the end of the source takes what there is.
    EXPECT_EQ(Copy(14, 20, 4, moved, CopyMode::Gathered), 0);
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(WordOf(SyncFile(To)), 0);
    EXPECT_EQ(T.Read("B.DAT"), std::string("DDDDAAAACCCC") + std::string(4, '\0') + "BBBBDD");
    EXPECT_EQ(WordOf(CloseFile(From)), 0);
    EXPECT_EQ(WordOf(CloseFile(To)), 0);
}

TEST_F(Copies, AGatheredCopyThatCannotBeWrittenIsReportedWhereItIsWritten) {
    SKIP_WITHOUT_HOST_COPIES();
    struct Case {
        const char* Label;
        HostFault Fault;
        Failure (*Then)(Copies&); // the call that writes the held copies
        std::string Written;
    } cases[] = {
        {"a full disk at the sync",
         {HostCall::Write, "B.DAT", 1, ENOSPC},
         [](Copies& c) { return SyncFile(c.To); },
         ""},
        {"half of it at the close",
         {HostCall::Write, "B.DAT", 1, 0, true},
         [](Copies& c) { return CloseFile(c.To); },
         "BBBBAA"},
        {"at the next copy",
         {HostCall::Write, "B.DAT", 1, 0, true},
         [](Copies& c) {
             long long moved = 0;
             return c.CopyFailure(0, 40, 4, moved, CopyMode::Gathered);
         },
         "BBBBAA"},
        {"at a move",
         {HostCall::Write, "B.DAT", 1, EIO},
         [](Copies& c) {
             long long at = 0;
             return SeekFile(c.To, 0, 2, at);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        Open("AAAABBBBCCCC");
        long long moved = 0;
        EXPECT_EQ(Copy(4, 0, 4, moved, CopyMode::Gathered), 0);
        EXPECT_EQ(Copy(0, 4, 8, moved, CopyMode::Gathered), 0);
        HostFaults = {c.Fault};
        int expected = c.Fault.Errno == EIO ? 12 : 295;
        const Failure then = c.Then(*this);
        EXPECT_EQ(WordOf(then), expected);
        if (c.Fault.ShortWrite) {
            EXPECT_EQ(then.Text(), T.File("B.DAT") + ": No space left on device (only 6 of 12 bytes written)");
        }
        // What was held back is gone: nothing more comes of it.
        CloseFile(From);
        CloseFile(To);
        EXPECT_EQ(T.Read("B.DAT"), c.Written);
    }
}

TEST_F(Copies, GoStraightThroughWithoutAPipeOrWhereTheSourceCannotSplice) {
    SKIP_WITHOUT_HOST_COPIES();
    for (HostFault fault : {HostFault{HostCall::Pipe, "", 1, EMFILE}, HostFault{HostCall::Read, "A.DAT", 1, EINVAL}}) {
        SCOPED_TRACE(HostCallName(fault.Call));
        Open("AAAABBBB");
        HostFaults = {fault};
        long long moved = 0;
        EXPECT_EQ(Copy(4, 0, 4, moved, CopyMode::Gathered), 0);
        EXPECT_EQ(Copy(0, 4, 4, moved, CopyMode::Gathered), 0);
        EXPECT_EQ(moved, 4);
        EXPECT_EQ(T.Read("B.DAT"), "BBBBAAAA"); // written as they came
        EXPECT_EQ(Logged(HostCall::Copy), 2);
        EXPECT_EQ(WordOf(CloseFile(From)), 0);
        EXPECT_EQ(WordOf(CloseFile(To)), 0);
    }
}

TEST_F(Copies, WhereTheFileCannotTakeASpliceWhatIsHeldIsWrittenAndGatheringStops) {
    SKIP_WITHOUT_HOST_COPIES();
    Open("AAAABBBBCCCC");
    long long moved = 0;
    EXPECT_EQ(Copy(8, 0, 4, moved, CopyMode::Gathered), 0);
    EXPECT_EQ(Copy(0, 4, 4, moved, CopyMode::Gathered), 0);
    HostFaults = {{HostCall::Write, "B.DAT", 1, EINVAL}};
    EXPECT_EQ(WordOf(SyncFile(To)), 0);
    EXPECT_EQ(T.Read("B.DAT"), "CCCCAAAA");
    EXPECT_EQ(Copy(4, 8, 4, moved, CopyMode::Gathered), 0); // straight through now
    EXPECT_EQ(T.Read("B.DAT"), "CCCCAAAABBBB");
    EXPECT_EQ(WordOf(CloseFile(From)), 0);
    EXPECT_EQ(WordOf(CloseFile(To)), 0);
}

// The portable host calls: the host refuses the first copy (ENOSYS), and
// from then on the copies into the file go through a buffer, gathered or
// not, each written as it comes; nothing is held back, and the pipe made
// for gathering is let go at the first refused splice.
TEST_F(Copies, PortableHostCallsCopyThroughABuffer) {
    if (HostCopies) GTEST_SKIP() << "the Linux host calls copy in the host (the tests above)";
    for (CopyMode gather : {CopyMode::AtOnce, CopyMode::Gathered}) {
        SCOPED_TRACE(gather == CopyMode::Gathered ? "gathered" : "direct");
        Open("AAAABBBBCCCC");
        long long moved = 0;
        EXPECT_EQ(Copy(8, 0, 4, moved, gather), 0);
        EXPECT_EQ(T.Read("B.DAT"), "CCCC");
        EXPECT_EQ(Copy(0, 4, 4, moved, gather), 0);
        EXPECT_EQ(Copy(4, 8, 8, moved, gather), 0);
        EXPECT_EQ(moved, 8); // to the end of the source
        EXPECT_EQ(T.Read("B.DAT"), "CCCCAAAABBBBCCCC");
        EXPECT_EQ(Logged(HostCall::Copy, true), 1);
        EXPECT_EQ(Logged(HostCall::Copy), 0);
        EXPECT_EQ(Logged(HostCall::Pipe), gather == CopyMode::Gathered ? 1 : 0);
        EXPECT_EQ(Logged(HostCall::Write), 3);
        EXPECT_EQ(WordOf(CloseFile(From)), 0);
        EXPECT_EQ(WordOf(CloseFile(To)), 0);
    }
}

TEST_F(DosFiles, WritingNothingCutsTheFileAtThePosition) {
    T.Write("A.DAT", "0123456789");
    int handle = 0;
    ASSERT_EQ(WordOf(OpenFile(T.Dos("A.DAT"), 2, handle)), 0);
    unsigned count = 0;
    EXPECT_EQ(WordOf(WriteFileAt(handle, 7, nullptr, count)), 0);
    EXPECT_EQ(T.Read("A.DAT"), "0123456");
    long long at = 0;
    EXPECT_EQ(WordOf(SeekFile(handle, 4, 0, at)), 0);
    EXPECT_EQ(WordOf(WriteFile(handle, nullptr, count)), 0);
    EXPECT_EQ(T.Read("A.DAT"), "0123");
    EXPECT_EQ(WordOf(CloseFile(handle)), 0);
}

TEST_F(DosFiles, ATextFileIsWrittenAPageAtATimeAndAFailureToldWhereItHappens) {
    int channel = 0;
    ASSERT_EQ(RunTimeNumberOf(CreateTextFile(T.Dos("SECLEVEL.LST"), channel)), 0);
    HostCallsReset();
    HostFaults = {{HostCall::Write, "SECLEVEL.LST", 2, ENOSPC}};
    const std::string line(98, 'x'); // 100 bytes with its end
    int first = 0, failed = 0;
    Failure full;
    for (int n = 1; n <= 100 && failed == 0; ++n) {
        full = WriteTextLine(channel, line);
        if (full) failed = n;
        if (first == 0 && !HostLog.empty()) first = n;
    }
    EXPECT_EQ(first, 41);  // 4100 bytes held: the first write
    EXPECT_EQ(failed, 82); // the second one meets the full disk, and says so
    EXPECT_EQ(full.Text(), T.File("SECLEVEL.LST") + ": No space left on device");
    std::string lines;
    for (int n = 0; n < 41; ++n) lines += line + "\r\n";
    EXPECT_EQ(T.Read("SECLEVEL.LST"), lines);
    EXPECT_EQ(RunTimeNumberOf(CloseTextFile(channel)), 0);
}

// Every lookup of a run is answered from one listing of its directory, which
// follows what the run itself makes, links, renames and removes; a name put
// there from outside shows only in the next run's listing.
TEST_F(DosFiles, ADirectoryIsListedOnceARunAndFollowsTheRunsOwnChanges) {
    T.Write("board/Other.TXT", "");
    const std::string board = T.Dos("board");
    auto count = [&](const std::string& pattern) { return CountEntries(board + "\\" + pattern); };
    EXPECT_EQ(count("*.TXT"), 1);
    EXPECT_EQ(count("MADE.TXT"), 0);

    int handle = 0;
    ASSERT_EQ(WordOf(CreateFile(board + "\\Made.txt", 0, handle)), 0);
    ASSERT_EQ(WordOf(CloseFile(handle)), 0);
    EXPECT_EQ(count("MADE.TXT"), 1);
    EXPECT_EQ(count("*.TXT"), 2);
    ASSERT_EQ(RunTimeNumberOf(ReplaceFile(board + "\\Made.txt", board + "\\Moved.txt")), 0);
    EXPECT_EQ(count("MADE.TXT"), 0);
    EXPECT_EQ(count("MOVED.TXT"), 1);
    ASSERT_EQ(WordOf(OpenFile(board + "\\Moved.txt", 0, handle)), 0);
    ASSERT_EQ(
        RunTimeNumberOf(LinkOrCopyFile(handle, board + "\\Moved.txt", board + "\\Second.txt", board + "\\Via.txt")), 0);
    ASSERT_EQ(WordOf(CloseFile(handle)), 0);
    EXPECT_EQ(count("SECOND.TXT"), 1);
    EXPECT_EQ(count("*.TXT"), 3);
    ASSERT_EQ(RunTimeNumberOf(DeleteFile(board + "\\Moved.txt")), 0);
    EXPECT_EQ(count("MOVED.TXT"), 0);
    EXPECT_EQ(WordOf(FindFile(board + "\\S*.TXT")), 0);
    EXPECT_EQ(WordOf(FindFile(board + "\\M*.TXT")), 258); // file not found
    std::string host;
    EXPECT_EQ(WordOf(ResolveDosPath(board + "\\OTHER.TXT", host)), 0);
    EXPECT_EQ(host, T.File("board/Other.TXT"));

    const std::map<std::pair<dev_t, ino_t>, int> listings = ListingsByDirectory();
    struct stat st;
    ASSERT_EQ(::stat(T.File("board").c_str(), &st), 0);
    EXPECT_EQ(listings.size(), 1u);
    EXPECT_EQ(listings.count({st.st_dev, st.st_ino}) ? listings.at({st.st_dev, st.st_ino}) : 0, 1);

    T.Write("board/Outside.TXT", "");
    EXPECT_EQ(count("OUTSIDE.TXT"), 0);
    ForgetRun();
    EXPECT_EQ(count("OUTSIDE.TXT"), 1);
}
