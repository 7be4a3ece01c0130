// The POSIX terminal console: its pure parts (colours, code page 437, key
// decoding) directly, and its terminal behaviour in child processes on a
// pseudo-terminal (raw mode, keys, stop and fatal signals, tones).

#include "platform/console_platform.h"
#include "platform/posix_console_internal.h"
#include "platform/posix_console_terminfo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>

namespace pc = platform::posix_console;
using namespace std::chrono_literals;

namespace {

// ---------------------------------------------------------------- colours

TEST(PosixConsoleColors, PcColorsLandOnTheMatchingAnsiColors) {
    // PC: 0 black 1 blue 2 green 3 cyan 4 red 5 magenta 6 brown 7 grey, then bright.
    const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(pc::AnsiColorForPc(pc), ansi[pc]) << "PC colour " << pc;
}

TEST(PosixConsoleColors, SequencesForTheProgramsColorPairs) {
    struct Case {
        int Fore, Back;
        bool Color;
        const char* Sequence;
    } cases[] = {
        {11, 1, true, "\x1b[0;96;44m"},   // normal on a colour display: light cyan on blue
        {14, 1, true, "\x1b[0;93;44m"},   // bright: yellow on blue
        {30, 1, true, "\x1b[0;5;93;44m"}, // warning: blinking yellow on blue
        {7, 0, true, "\x1b[0;37;40m"},    // the exit's 7 on 0, set directly
        {4, 6, true, "\x1b[0;31;43m"},    // red on brown
        {7, 0, false, "\x1b[0m"},         // without colour: the terminal's own
        {15, 0, false, "\x1b[0;1m"},      {31, 0, false, "\x1b[0;1;5m"},
        {0, 7, false, "\x1b[0;7m"}, // black on white: reverse video
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::ColorSequence(c.Fore, c.Back, c.Color), c.Sequence)
            << c.Fore << " on " << c.Back << (c.Color ? " colour" : " plain");
}

// ---------------------------------------------------------------- the terminal's description

// A terminfo directory of its own, with one entry compiled into it by tic:
// the database of the system holds no hard-copy terminal.
class OwnTerminfo {
public:
    explicit OwnTerminfo(const std::string& source) {
        char dir[] = "/tmp/lvlorder-terminfo-XXXXXX";
        if (mkdtemp(dir) == nullptr) return;
        dir_ = dir;
        std::string file = dir_ + "/entry.src";
        if (FILE* f = std::fopen(file.c_str(), "w")) {
            std::fputs(source.c_str(), f);
            std::fclose(f);
        }
        std::string command = "tic -x -o " + dir_ + " " + file + " 2>/dev/null";
        compiled_ = std::system(command.c_str()) == 0;
        const char* before = std::getenv("TERMINFO");
        if (before != nullptr) before_ = before;
        hadBefore_ = before != nullptr;
        setenv("TERMINFO", dir_.c_str(), 1);
    }
    ~OwnTerminfo() {
        if (hadBefore_)
            setenv("TERMINFO", before_.c_str(), 1);
        else
            unsetenv("TERMINFO");
        if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
    }
    bool Compiled() const { return compiled_; }

private:
    std::string dir_, before_;
    bool hadBefore_ = false, compiled_ = false;
};

TEST(PosixConsoleTerminfo, TerminalsThatCannotDrawTheScreenAreNamed) {
    struct Case {
        const char* Term;
        const char* Fault;
    } cases[] = {
        {nullptr, "TERM is not set"},
        {"", "TERM is not set"},
        {"dumb", "TERM=dumb: not a screen"},
        {"no-such-terminal", "TERM=no-such-terminal: unknown type"},
        {"xterm", ""},
        {"vt100", ""},
        {"vt52", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::DescribeTerminal(c.Term).Fault, c.Fault) << (c.Term ? c.Term : "(unset)");

    OwnTerminfo own(
        "printer|a printing terminal,\n\tam, hc, cols#80, cr=\\r, ind=\\n,\n"
        "glass|a screen that cannot address its cursor,\n\tam, cols#80, lines#24, clear=^L, ind=\\n,\n");
    ASSERT_TRUE(own.Compiled()) << "tic";
    EXPECT_EQ(pc::DescribeTerminal("printer").Fault, "TERM=printer: not a screen");
    EXPECT_EQ(pc::DescribeTerminal("glass").Fault, "TERM=glass: not a screen");
}

// What the screen is drawn with on the terminals of the system's database:
// the description's own sequences (padding taken out), colours only where
// it has them, bright colours where it has 16 (or is an xterm), else bold.
TEST(PosixConsoleTerminfo, TheSequencesComeFromTheDescription) {
    const std::string xtermPlain = "\x1b(B\x1b[m";
    struct Case {
        const char* Term;
        bool Color;
        std::string Cursor;      // row 5, column 10
        std::string Normal;      // PC 11 on 1, colours on
        std::string Warning;     // PC 30 (blinking 14) on 1
        std::string Own;         // the terminal's own colours
        std::string Hide, Whole; // cursor hidden; region reset
    } cases[] = {
        {"xterm", true, "\x1b[5;10H", xtermPlain + "\x1b[96m\x1b[44m", xtermPlain + "\x1b[5m\x1b[93m\x1b[44m",
         xtermPlain + "\x1b[39;49m", "\x1b[?25l", "\x1b[r"},
        {"xterm-256color", true, "\x1b[5;10H", xtermPlain + "\x1b[96m\x1b[44m", xtermPlain + "\x1b[5m\x1b[93m\x1b[44m",
         xtermPlain + "\x1b[39;49m", "\x1b[?25l", "\x1b[r"},
        // 8 colours and no xterm: the bright ones bold.
        {"linux", true, "\x1b[5;10H", "\x1b[m\x0f\x1b[1m\x1b[36m\x1b[44m", "\x1b[m\x0f\x1b[1m\x1b[5m\x1b[33m\x1b[44m",
         "\x1b[m\x0f\x1b[39;49m", "\x1b[?25l\x1b[?1c", "\x1b[r"},
        // No colours: bold for bright, and no way to hide the cursor.
        {"vt100", false, "\x1b[5;10H", "\x1b[m\x0f\x1b[1m", "\x1b[m\x0f\x1b[1m\x1b[5m", "\x1b[m\x0f", "", "\x1b[r"},
        {"vt220", false, "\x1b[5;10H", "\x1b[m\x1b(B\x1b[1m", "\x1b[m\x1b(B\x1b[1m\x1b[5m", "\x1b[m\x1b(B", "\x1b[?25l",
         "\x1b[r"},
        // An xterm whose description lacks a sequence gets the xterm one.
        {"xterm-mono", false, "\x1b[5;10H", "\x1b[m\x1b[1m", "\x1b[m\x1b[1m\x1b[5m", "\x1b[m", "\x1b[?25l", "\x1b[r"},
        // Cursor addressing of its own, and no scroll region at all.
        {"vt52", false, "\x1bY$)", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Term);
        pc::TerminalCaps caps = pc::DescribeTerminal(c.Term);
        ASSERT_EQ(caps.Fault, "");
        EXPECT_EQ(caps.Color, c.Color);
        EXPECT_EQ(pc::CursorSequence(caps, 5, 10), c.Cursor);
        EXPECT_EQ(pc::PenSequence(caps, 11, 1, true), c.Normal);
        EXPECT_EQ(pc::PenSequence(caps, 30, 1, true), c.Warning);
        EXPECT_EQ(pc::OwnPenSequence(caps), c.Own);
        EXPECT_EQ(caps.Hide, c.Hide);
        EXPECT_EQ(pc::WholeRegionSequence(caps, 25), c.Whole);
    }
}

TEST(PosixConsoleTerminfo, WithoutColourThePairsBecomeAttributes) {
    pc::TerminalCaps xterm = pc::DescribeTerminal("xterm");
    const std::string plain = "\x1b(B\x1b[m", own = plain + "\x1b[39;49m";
    // NO_COLOR on a colour terminal: the PC's monochrome pairs.
    EXPECT_EQ(pc::PenSequence(xterm, 7, 0, false), own);
    EXPECT_EQ(pc::PenSequence(xterm, 15, 0, false), own + "\x1b[1m");
    EXPECT_EQ(pc::PenSequence(xterm, 31, 0, false), own + "\x1b[1m\x1b[5m");
    EXPECT_EQ(pc::PenSequence(xterm, 0, 7, false), own + "\x1b[7m");
    // A region of rows, counted from 1.
    EXPECT_EQ(pc::RegionSequence(xterm, 20, 23), "\x1b[20;23r");
    EXPECT_EQ(pc::RowSequence(xterm, 7), "\x1b[7d");
    EXPECT_EQ(pc::ColumnSequence(xterm, 40), "\x1b[40G");
    EXPECT_EQ(pc::RowSequence(pc::DescribeTerminal("vt100"), 7), "") << "vt100 has no row of its own";
}

// ---------------------------------------------------------------- code page 437

const std::string FrameBytes = "\xC9\xCD\xBB\xBA\xC8\xBC\xCC\xB9"; // ╔═╗║╚╝╠╣

// What the screen's code page 437 text becomes in each character set, and
// what its keyboard bytes come back as.
TEST(PosixConsoleCharset, EachCharsetShowsTheFrameAndTheLettersItHas) {
    struct Shown {
        std::string Cp437;
        std::string Shows;
    };
    struct Case {
        const char* Codeset;
        std::vector<Shown> Texts;
        bool OneAsciiCellEach; // every byte shown as one printable ASCII character
        std::string Typed;     // keyboard bytes of one character, "" for none to try
        int TypedCode;         // the code page 437 byte they come back as
    };
    const Case cases[] = {
        {"UTF-8",
         {{FrameBytes, "╔═╗║╚╝╠╣"},
          {" 0.51\xE1"
           "eta ",
           " 0.51ßeta "},
          {"\x82\x9B\xB0\xDB\x01\x7F", "é¢░█☺⌂"}},
         false,
         "",
         0},
        {"ANSI_X3.4-1968",
         {{FrameBytes, "+-+|++++"},
          {" LVLORDER version 0.51\xE1"
           "eta",
           " LVLORDER version 0.51Beta"},
          {"\x82\xB0\xC4\xB3", "e#-|"}},
         true,
         "",
         0},
        {"ISO-8859-1", {{"\xE1\x82\xC9\xCD", "\xDF\xE9+-"}}, false, "\xE9", 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Codeset);
        pc::Charset cs = pc::MakeCharset(c.Codeset);
        for (const Shown& t : c.Texts) EXPECT_EQ(pc::ToCharset(cs, t.Cp437), t.Shows);
        // Every character keeps to one printable cell, so the columns stay right.
        for (int b = 0; c.OneAsciiCellEach && b < 256; ++b) {
            const std::string& g = cs.Glyph[b];
            ASSERT_EQ(g.size(), 1u) << "byte " << b;
            EXPECT_TRUE(g[0] >= 0x20 && g[0] < 0x7F) << "byte " << b;
        }
        if (c.Typed.empty()) continue;
        pc::DecodedKey key = pc::DecodeKey(cs, c.Typed, false);
        EXPECT_TRUE(key.Complete);
        EXPECT_EQ(key.Code, c.TypedCode);
    }
}

// The UTF-8 glyphs come from the program's own table; the system's CP437
// converter must agree with it for every byte of the upper half.
TEST(PosixConsoleCharset, TheOwnTableAgreesWithIconvForTheUpperHalf) {
    pc::Charset cs = pc::MakeCharset("UTF-8");
    iconv_t cd = iconv_open("UTF-8", "CP437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "no CP437 converter";
    for (int b = 128; b < 256; ++b) {
        char in = static_cast<char>(b);
        char out[8] = {};
        char* inPtr = &in;
        char* outPtr = out;
        std::size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1)) << "byte " << b;
        EXPECT_EQ(cs.Glyph[b], std::string(out, sizeof out - outLeft)) << "byte " << b;
    }
    iconv_close(cd);
}

// Every glyph on the screen, typed back (pasted), is its code page 437 byte.
TEST(PosixConsoleCharset, EveryGlyphTypedComesBackAsItsByte) {
    pc::Charset cs = pc::MakeCharset("UTF-8");
    for (int b = 1; b < 256; ++b) {
        const std::string& glyph = cs.Glyph[b];
        ASSERT_FALSE(glyph.empty()) << "byte " << b;
        pc::DecodedKey key = pc::DecodeKey(cs, glyph, false);
        EXPECT_TRUE(key.Complete) << "byte " << b;
        EXPECT_EQ(key.Length, glyph.size()) << "byte " << b;
        EXPECT_EQ(key.Code, b) << "byte " << b;
    }
}

// UTF-8 read back as code page 437 (the shared way of both consoles): the
// glyphs as their bytes, ASCII and its controls as they stand; bytes that are
// no UTF-8 (a cut character, a broken or overlong one) and characters that
// code page 437 has not are refused, with nothing written.
TEST(PosixConsoleCharset, Utf8ComesBackAsCodePage437OrIsRefused) {
    const pc::Charset cs = pc::MakeCharset("UTF-8");
    std::string all, glyphs;
    for (int b = 1; b < 256; ++b) { // 0 shows as a blank, which reads back as one
        all += static_cast<char>(b);
        glyphs += b < 0x80 && b != 0x7F && b >= 0x20 ? std::string(1, static_cast<char>(b)) : cs.Glyph[b];
    }
    std::string back;
    ASSERT_TRUE(pc::Utf8ToCp437(glyphs, back));
    EXPECT_EQ(back, all);
    ASSERT_TRUE(pc::Utf8ToCp437("a\tb\x7f\r\n", back));
    EXPECT_EQ(back, "a\tb\x7f\r\n");
    for (const char* bad : {"\xC3", "\xC3\x29", "\xC0\xA9", "\xE2\x94", "\xF5\x80\x80\x80", "\x80", "\xE2\x82\xAC"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(bad)));
        std::string kept = "kept";
        EXPECT_FALSE(pc::Utf8ToCp437(std::string("ok ") + bad, kept));
        EXPECT_EQ(kept, "kept");
    }
}

namespace {

// One conversion by iconv; "" when it cannot be made.
std::string ByIconv(const std::string& from, const std::string& to, const std::string& in) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out(in.size() * 8 + 16, '\0');
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size(), outLeft = out.size();
    char* outPtr = out.data();
    bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
              iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok) return {};
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

// The program's own tables for the plain and the Western European code sets
// give what iconv gives them (transliterating by the C.UTF-8 locale's rules,
// one cell a character, the plain stand-ins for what it cannot show), and the
// keyboard's bytes come back as iconv reads them in code page 437.
TEST(PosixConsoleCharset, OwnTablesGiveWhatIconvGives) {
    const pc::Charset utf8 = pc::MakeCharset("UTF-8");
    const pc::Charset ascii = pc::MakeCharset("ANSI_X3.4-1968");
    locale_t rules = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    ASSERT_NE(rules, static_cast<locale_t>(nullptr)) << "no C.UTF-8 locale";
    locale_t before = uselocale(rules);
    for (const char* set : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15"}) {
        SCOPED_TRACE(set);
        const pc::Charset cs = pc::MakeCharset(set);
        for (int b = 0; b < 256; ++b) {
            std::string want = ByIconv("UTF-8", std::string(set) + "//TRANSLIT", utf8.Glyph[b]);
            if (want.size() > 1 && static_cast<unsigned char>(want[0]) < 0x80) want.resize(1);
            const bool plain = want.empty() || want == "?" ||
                               (b == 225 && want.size() == 1 && static_cast<unsigned char>(want[0]) < 0x80);
            if (plain) want = ascii.Glyph[b]; // the stand-in, as for ASCII
            EXPECT_EQ(cs.Glyph[b], want) << "byte " << b;
            if (b >= 128 && std::string(set) != "ANSI_X3.4-1968") {
                const std::string key = ByIconv(set, "CP437", std::string(1, static_cast<char>(b)));
                EXPECT_EQ(cs.KeyByte[b], key.size() == 1 ? static_cast<unsigned char>(key[0]) : 0) << "key " << b;
            }
        }
    }
    uselocale(before);
    freelocale(rules);
    // The stand-ins themselves.
    EXPECT_EQ(pc::ToCharset(ascii, "\xDA\xC4\xBF\xB3\xB0\xDB\xE1\xE0\x01"), "+-+|##B?:");
}

// ---------------------------------------------------------------- keys

TEST(PosixConsoleKeys, DecodesOneKeystrokeFromTheFront) {
    pc::Charset cs = pc::MakeCharset("UTF-8");
    struct Case {
        const char* Name;
        std::string Bytes;
        bool Final;
        bool Complete;
        int Code;
        std::size_t Length;
    } cases[] = {
        {"letter", "ab", false, true, 'a', 1},
        {"Ctrl-C is a key", "\x03", false, true, 3, 1},
        {"lone Escape, more may come", "\x1b", false, false, 0, 0},
        {"lone Escape, nothing came", "\x1b", true, true, 27, 1},
        {"cursor up", "\x1b[Ax", false, true, 0, 3},
        {"F1 as SS3", "\x1bOP", false, true, 0, 3},
        {"F5", "\x1b[15~", false, true, 0, 5},
        {"F5 still coming", "\x1b[15", false, false, 0, 0},
        {"cut sequence: Escape, then the rest", "\x1b[15", true, true, 27, 1},
        {"Linux console F1", "\x1b[[A", false, true, 0, 4},
        {"Escape then a letter", "\x1bx", false, true, 27, 1},
        {"Escape twice", "\x1b\x1b", false, true, 27, 1},
        {"e acute", "\xC3\xA9", false, true, 130, 2},
        {"box corner typed", "\xE2\x95\x94", false, true, 201, 3},
        {"euro sign: no code page 437 code", "\xE2\x82\xAC", false, true, 0, 3},
        {"half a character, more may come", "\xC3", false, false, 0, 0},
        {"half a character at the end", "\xC3", true, true, 0, 1},
        {"broken character",
         "\xC3"
         "a",
         false, true, 0, 1},
        {"stray byte", "\xFF", false, true, 0, 1},
    };
    for (const Case& c : cases) {
        pc::DecodedKey key = pc::DecodeKey(cs, c.Bytes, c.Final);
        EXPECT_EQ(key.Complete, c.Complete) << c.Name;
        if (!c.Complete) continue;
        EXPECT_EQ(key.Code, c.Code) << c.Name;
        EXPECT_EQ(key.Length, c.Length) << c.Name;
    }
    EXPECT_FALSE(pc::DecodeKey(cs, "", true).Complete);
}

// The keys without a character that the program tells apart, in the forms
// the terminals send them (xterm, VT220, rxvt, the Linux console,
// application mode), with Shift where the sequence says so.
TEST(PosixConsoleKeys, TellsTheCursorAndEditingKeysApartWithShift) {
    namespace scan = platform::KeyScan;
    pc::Charset cs = pc::MakeCharset("UTF-8");
    struct Case {
        const char* Name;
        std::string Bytes;
        int Scan;
        bool Shift;
        std::size_t Length;
    } cases[] = {
        {"up", "\x1b[A", scan::Up, false, 3},
        {"down", "\x1b[B", scan::Down, false, 3},
        {"right", "\x1b[C", scan::Right, false, 3},
        {"left", "\x1b[D", scan::Left, false, 3},
        {"home", "\x1b[H", scan::Home, false, 3},
        {"end", "\x1b[F", scan::End, false, 3},
        {"up, application mode", "\x1bOA", scan::Up, false, 3},
        {"end, application mode", "\x1bOF", scan::End, false, 3},
        {"shift up", "\x1b[1;2A", scan::Up, true, 6},
        {"shift down", "\x1b[1;2B", scan::Down, true, 6},
        {"control down: no shift", "\x1b[1;5B", scan::Down, false, 6},
        {"shift control up", "\x1b[1;6A", scan::Up, true, 6},
        {"rxvt shift up", "\x1b[a", scan::Up, true, 3},
        {"rxvt shift down", "\x1b[b", scan::Down, true, 3},
        {"page up", "\x1b[5~", scan::PageUp, false, 4},
        {"page down", "\x1b[6~", scan::PageDown, false, 4},
        {"shift page down", "\x1b[6;2~", scan::PageDown, true, 6},
        {"home, VT220", "\x1b[1~", scan::Home, false, 4},
        {"end, VT220", "\x1b[4~", scan::End, false, 4},
        {"home, rxvt", "\x1b[7~", scan::Home, false, 4},
        {"end, rxvt", "\x1b[8~", scan::End, false, 4},
        {"insert", "\x1b[2~", scan::Insert, false, 4},
        {"delete", "\x1b[3~", scan::Delete, false, 4},
        {"F5: none of ours", "\x1b[15~", 0, false, 5},
        {"F1: none of ours", "\x1bOP", 0, false, 3},
        {"a private sequence", "\x1b[?1;2A", 0, false, 7},
        {"an intermediate byte", "\x1b[1 A", 0, false, 5},
        {"three parameters", "\x1b[1;2;3A", 0, false, 8},
    };
    for (const Case& c : cases) {
        pc::DecodedKey key = pc::DecodeKey(cs, c.Bytes, false);
        ASSERT_TRUE(key.Complete) << c.Name;
        EXPECT_EQ(key.Code, 0) << c.Name;
        EXPECT_EQ(key.Scan, c.Scan) << c.Name;
        EXPECT_EQ(key.Shift, c.Shift) << c.Name;
        EXPECT_EQ(key.Length, c.Length) << c.Name;
    }
}

// ---------------------------------------------------------------- standard descriptors

// In a child: closes the descriptors of the set (bit n: descriptor n), guards
// them, and then opens a file. The exit status names what went wrong, 0 for
// nothing.
int GuardInChild(unsigned closedSet, const std::string& file) {
    pid_t pid = fork();
    if (pid == 0) {
        struct stat null {
        }, before[3]{};
        if (stat("/dev/null", &null) != 0) _exit(90);
        for (int fd = 0; fd <= 2; ++fd) fstat(fd, &before[fd]);
        for (int fd = 0; fd <= 2; ++fd)
            if (closedSet & (1u << fd)) ::close(fd);
        platform::GuardStandardDescriptors();
        int opened = ::open(file.c_str(), O_RDONLY);
        if (opened <= 2) _exit(10 + opened); // the file took a standard descriptor
        for (int fd = 0; fd <= 2; ++fd) {
            struct stat now {};
            if (fstat(fd, &now) != 0) _exit(20 + fd); // still closed
            bool wasClosed = (closedSet & (1u << fd)) != 0;
            const struct stat& want = wasClosed ? null : before[fd];
            if (now.st_dev != want.st_dev || now.st_ino != want.st_ino) _exit(30 + fd); // not /dev/null, or replaced
            if (wasClosed && (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) _exit(40 + fd);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

TEST(PosixConsoleDescriptors, ClosedStandardDescriptorsGetDevNullAndNoFileTakesThem) {
    char path[] = "/tmp/lvlorder-guard-XXXXXX";
    int made = mkstemp(path);
    ASSERT_GE(made, 0);
    ::close(made);
    struct Case {
        const char* Name;
        unsigned Closed;
    } cases[] = {
        {"none closed", 0},      {"input", 1},     {"output", 2}, {"error", 4}, {"input and error", 5},
        {"output and error", 6}, {"all three", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(GuardInChild(c.Closed, path), 0) << c.Name;
    ::unlink(path);
}

// ---------------------------------------------------------------- on a terminal

// A child process that runs a piece of console code on a pseudo-terminal
// (or with a pipe as its standard input), as an xterm; the parent plays the
// keyboard.
class ConsoleChild {
public:
    ConsoleChild(void (*body)(), bool stdinPipe = false, const char* term = "xterm") {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
        int pipeFds[2] = {-1, -1};
        if (stdinPipe && pipe(pipeFds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            setenv("TERM", term, 1);
            dup2(stdinPipe ? pipeFds[0] : slave_, 0);
            dup2(slave_, 1);
            dup2(slave_, 2);
            ::close(master_);
            if (stdinPipe) {
                ::close(pipeFds[0]);
                ::close(pipeFds[1]);
            }
            body();
            _exit(99); // the body ends the process itself
        }
        if (stdinPipe) {
            ::close(pipeFds[0]);
            pipe_ = pipeFds[1];
        }
    }
    ~ConsoleChild() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {master_, slave_, pipe_})
            if (fd >= 0) ::close(fd);
    }

    // Keys on the terminal, or bytes into the pipe.
    void Type(const std::string& bytes) {
        if (::write(pipe_ >= 0 ? pipe_ : master_, bytes.data(), bytes.size()) < 0) ADD_FAILURE() << "write";
    }
    void ClosePipe() {
        ::close(pipe_);
        pipe_ = -1;
    }
    void Signal(int sig) { kill(pid_, sig); }
    // The terminal goes away, as when its window is closed.
    void CloseTerminal() {
        ::close(master_);
        master_ = -1;
    }

    // Reads output until it holds the text or the time is up.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout = 5000ms) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Output.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Pump(20);
        }
        return true;
    }
    // Waits for the end of the child; the exit status, -signal, or -1000 on a timeout.
    int WaitForExit(std::chrono::milliseconds timeout = 5000ms) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        for (;;) {
            Pump(10);
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) break;
            if (std::chrono::steady_clock::now() > deadline) return -1000;
        }
        exited_ = true;
        while (Pump(20)) {}
        if (WIFSIGNALED(status)) return -WTERMSIG(status);
        return WEXITSTATUS(status);
    }
    termios Modes() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    static bool Raw(const termios& t) { return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0; }
    static bool Cooked(const termios& t) { return (t.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG); }

    std::string Output;

private:
    bool Pump(int ms) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char buf[4096];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return false;
        Output.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    int master_ = -1, slave_ = -1, pipe_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
};

void Say(const std::string& text) { platform::WriteText(text, false); }

// The xterm description's sequences for the end of every attribute and for
// the terminal's own colours.
const std::string XtermPlain = "\x1b(B\x1b[m";
const std::string XtermOwnColors = "\x1b[39;49m";

// A stop's kind, as the reading child says it.
std::string KindName(platform::StopKind kind) {
    switch (kind) {
    case platform::StopKind::None:
        return "none";
    case platform::StopKind::Interrupt:
        return "interrupt";
    case platform::StopKind::Quit:
        return "quit";
    case platform::StopKind::Terminate:
        return "terminate";
    case platform::StopKind::HangUp:
        return "hang-up";
    case platform::StopKind::ReaderGone:
        return "reader-gone";
    case platform::StopKind::Other:
        return "other";
    }
    return "?";
}

// Reads keys and says what they were, until end of input, a stop or six keys.
void ReadKeysBody() {
    platform::ConsoleStart();
    Say("[ready]");
    for (int i = 0; i < 6; ++i) {
        platform::KeyResult k = platform::ReadKey();
        if (k.Status == platform::KeyStatus::Key) Say("<" + std::to_string(k.Code) + ">");
        if (k.Status == platform::KeyStatus::EndOfInput) {
            // And it stays so, for the blocking and the polling read alike.
            bool again = platform::ReadKey().Status == platform::KeyStatus::EndOfInput &&
                         platform::PollKey().Status == platform::KeyStatus::EndOfInput;
            Say(again ? "<end>" : "<end once>");
            break;
        }
        if (k.Status == platform::KeyStatus::Stopped)
            Say("<stopped " + std::to_string(k.StoppedBy.HostCode) + " pending " +
                std::to_string(platform::PendingStop().HostCode) + " " + KindName(k.StoppedBy.Kind) + " status " +
                std::to_string(platform::StopStatus(k.StoppedBy)) + ">");
        if (k.Status != platform::KeyStatus::Key) break;
    }
    Say("[done]");
    platform::EndProcess(7);
}

TEST(PosixConsoleTerminal, RawWhileRunningAndCookedAgainAfterTheExit) {
    ConsoleChild child(ReadKeysBody);
    ASSERT_TRUE(child.WaitForOutput("[ready]"));
    EXPECT_TRUE(ConsoleChild::Raw(child.Modes()));
    child.Type("\x04"); // Ctrl-D would end a cooked read; here it is just a key
    ASSERT_TRUE(child.WaitForOutput("<4>"));
    child.Signal(SIGHUP);
    EXPECT_EQ(child.WaitForExit(), 7);
    EXPECT_TRUE(ConsoleChild::Cooked(child.Modes()));
    std::string tail = child.Output.substr(child.Output.rfind("[done]"));
    EXPECT_NE(tail.find(XtermPlain + XtermOwnColors), std::string::npos) << "attributes and colours reset";
    EXPECT_NE(tail.find("\x1b[r"), std::string::npos) << "scroll region reset";
    EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos) << "cursor shown";
    EXPECT_EQ(child.Output.find("\x1b[?1049h"), std::string::npos) << "no alternate screen";
    EXPECT_EQ(child.Output.find("\x1b[2J"), std::string::npos) << "screen not cleared";
}

TEST(PosixConsoleTerminal, KeysOfSeveralBytesAreOneKeystrokeEach) {
    ConsoleChild child(ReadKeysBody);
    ASSERT_TRUE(child.WaitForOutput("[ready]"));
    child.Type("\x1b"); // Escape on its own: no more bytes follow
    ASSERT_TRUE(child.WaitForOutput("<27>", 1000ms));
    child.Type("\x1b[A\x1bOP\xC3\xA9\x03y");
    ASSERT_TRUE(child.WaitForOutput("[done]"));
    EXPECT_NE(child.Output.find("<27><0><0><130><3><121>"), std::string::npos) << child.Output;
    EXPECT_EQ(child.WaitForExit(), 7);
}

TEST(PosixConsoleTerminal, StopSignalEndsAWaitingReadAtOnce) {
    ConsoleChild child(ReadKeysBody);
    ASSERT_TRUE(child.WaitForOutput("[ready]"));
    std::this_thread::sleep_for(100ms); // let it block in the read
    auto start = std::chrono::steady_clock::now();
    child.Signal(SIGTERM);
    ASSERT_TRUE(child.WaitForOutput("<stopped 15 pending 15 terminate status 143>", 2000ms)) << child.Output;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_EQ(child.WaitForExit(), 7);
}

// Every signal whose default action would end the process ends the wait as
// a stop instead, of its kind and with the status a shell gives for the
// signal, and the child still ends through its own exit.
TEST(PosixConsoleTerminal, EverySignalThatWouldEndTheProcessIsAStop) {
    struct Case {
        const char* Name;
        int Signal;
        const char* Kind;
    } cases[] = {
        {"SIGHUP", SIGHUP, "hang-up"},       {"SIGINT", SIGINT, "interrupt"},
        {"SIGQUIT", SIGQUIT, "quit"},        {"SIGTERM", SIGTERM, "terminate"},
        {"SIGPIPE", SIGPIPE, "reader-gone"}, {"SIGALRM", SIGALRM, "other"},
        {"SIGUSR1", SIGUSR1, "other"},       {"SIGUSR2", SIGUSR2, "other"},
        {"SIGXCPU", SIGXCPU, "other"},       {"SIGXFSZ", SIGXFSZ, "other"},
        {"SIGVTALRM", SIGVTALRM, "other"},   {"SIGPROF", SIGPROF, "other"},
        {"SIGIO", SIGIO, "other"},           {"SIGPWR", SIGPWR, "other"},
        {"SIGRTMIN", SIGRTMIN, "other"},     {"SIGRTMIN+7", SIGRTMIN + 7, "other"},
        {"SIGRTMAX", SIGRTMAX, "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ConsoleChild child(ReadKeysBody);
        ASSERT_TRUE(child.WaitForOutput("[ready]"));
        child.Signal(c.Signal);
        std::string said = "<stopped " + std::to_string(c.Signal) + " pending " + std::to_string(c.Signal) + " " +
                           c.Kind + " status " + std::to_string(128 + c.Signal) + ">";
        EXPECT_TRUE(child.WaitForOutput(said, 2000ms)) << child.Output;
        EXPECT_EQ(child.WaitForExit(), 7);
        EXPECT_TRUE(ConsoleChild::Cooked(child.Modes()));
    }
}

// A stop's words for the line about it: the signal's number and the C
// library's name for it, as the line said when it named signals itself.
TEST(PosixConsole, AStopIsNamedByItsSignal) {
    EXPECT_EQ(platform::StopText({platform::StopKind::Terminate, SIGTERM}), "signal 15 (Terminated)");
    EXPECT_EQ(platform::StopText({platform::StopKind::HangUp, SIGHUP}), "signal 1 (Hangup)");
    EXPECT_EQ(platform::StopText({platform::StopKind::Other, SIGRTMIN + 1}),
              "signal " + std::to_string(SIGRTMIN + 1) + " (" + strsignal(SIGRTMIN + 1) + ")");
    EXPECT_EQ(platform::StopStatus({platform::StopKind::Interrupt, SIGINT}), 130);
}

// The same, with SIGUSR1 ignored from the start, as nohup leaves SIGHUP.
void IgnoredSignalBody() {
    signal(SIGUSR1, SIG_IGN);
    ReadKeysBody();
}

TEST(PosixConsoleTerminal, ASignalIgnoredFromTheStartStaysIgnored) {
    ConsoleChild child(IgnoredSignalBody);
    ASSERT_TRUE(child.WaitForOutput("[ready]"));
    child.Signal(SIGUSR1);
    child.Type("k");
    ASSERT_TRUE(child.WaitForOutput("<107>")) << child.Output;
    child.Signal(SIGTERM);
    EXPECT_TRUE(child.WaitForOutput("<stopped 15 pending 15 terminate status 143>")) << child.Output;
    EXPECT_EQ(child.WaitForExit(), 7);
}

// Standard output a pipe whose reader has gone; the result is told by the
// exit status: 100 + the stop signal, 50 for no stop.
template <bool IgnoreSigpipe>
void ReaderGoneBody() {
    if (IgnoreSigpipe) signal(SIGPIPE, SIG_IGN);
    platform::ConsoleStart();
    int fds[2];
    if (pipe(fds) != 0) _exit(98);
    ::close(fds[0]);
    dup2(fds[1], 1);
    ::close(fds[1]);
    Say("lost");
    platform::KeyResult first = platform::ReadKey();
    // It stays so, and the next output is not tried again.
    Say("lost too");
    platform::KeyResult again = platform::PollKey();
    bool same = again.Status == first.Status && again.StoppedBy.HostCode == first.StoppedBy.HostCode &&
                platform::PendingStop().HostCode == first.StoppedBy.HostCode &&
                first.StoppedBy.Kind == platform::StopKind::ReaderGone;
    if (first.Status != platform::KeyStatus::Stopped || !same) platform::EndProcess(50);
    platform::EndProcess(100 + first.StoppedBy.HostCode);
}

TEST(PosixConsoleTerminal, AWriteToAPipeWithoutReaderIsAStopNotADeath) {
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE default");
        ConsoleChild child(ignored ? ReaderGoneBody<true> : ReaderGoneBody<false>);
        EXPECT_EQ(child.WaitForExit(), 100 + SIGPIPE);
        EXPECT_TRUE(ConsoleChild::Cooked(child.Modes()));
    }
}

// The terminal hangs up under the program (SIGHUP held back, so only the
// failing write can tell).
void TerminalGoneBody() {
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    sigprocmask(SIG_BLOCK, &hup, nullptr);
    platform::ConsoleStart();
    Say("[ready]");
    platform::PollKey();
    for (int i = 0; i < 500; ++i) {
        Say("x");
        platform::KeyResult k = platform::PollKey();
        if (k.Status == platform::KeyStatus::Stopped && k.StoppedBy.Kind == platform::StopKind::HangUp)
            platform::EndProcess(100 + k.StoppedBy.HostCode);
        std::this_thread::sleep_for(10ms);
    }
    platform::EndProcess(50);
}

TEST(PosixConsoleTerminal, AWriteToATerminalThatHasGoneIsAHangUp) {
    ConsoleChild child(TerminalGoneBody);
    ASSERT_TRUE(child.WaitForOutput("[ready]"));
    child.CloseTerminal();
    EXPECT_EQ(child.WaitForExit(), 100 + SIGHUP);
}

TEST(PosixConsoleTerminal, PipedInputGivesItsBytesAsKeysThenTheEnd) {
    ConsoleChild child(ReadKeysBody, true);
    child.Type("ab\x1b[B\x1b");
    child.ClosePipe();
    ASSERT_TRUE(child.WaitForOutput("[done]"));
    EXPECT_NE(child.Output.find("<97><98><0><27><end>"), std::string::npos) << child.Output;
    EXPECT_EQ(child.WaitForExit(), 7);
}

void AbortBody() {
    platform::ConsoleStart();
    platform::SetCursorVisible(false);
    platform::SetColors(14, 1);
    Say("[ready]");
    platform::PollKey(); // flushes
    std::this_thread::sleep_for(200ms);
    std::abort();
}

TEST(PosixConsoleTerminal, FatalSignalStillRestoresTheTerminal) {
    ConsoleChild child(AbortBody);
    ASSERT_TRUE(child.WaitForOutput("[ready]"));
    EXPECT_TRUE(ConsoleChild::Raw(child.Modes()));
    EXPECT_EQ(child.WaitForExit(), -SIGABRT);
    EXPECT_TRUE(ConsoleChild::Cooked(child.Modes()));
    std::string tail = child.Output.substr(child.Output.rfind("[ready]"));
    EXPECT_NE(tail.find(XtermPlain + XtermOwnColors), std::string::npos);
    EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos);
}

void ScreenCallsBody() {
    platform::ConsoleStart();
    std::string said;
    auto say = [&](const char* what, int rc) { said += std::string(what) + "=" + std::to_string(rc) + " "; };
    say("window 5-10", platform::SetTextWindow(5, 10));
    say("row 4", platform::MoveCursor(4, 1));
    say("row 11", platform::MoveCursor(11, 1));
    say("column 81", platform::MoveCursor(5, 81));
    say("row 10 column 80", platform::MoveCursor(10, 80));
    say("window 20-26", platform::SetTextWindow(20, 26));
    say("window 9-8", platform::SetTextWindow(9, 8));
    say("whole", platform::SetTextWindow(0, 0));
    say("row 25", platform::MoveCursor(25, 1));
    platform::MoveCursor(1, 1);
    Say(said);
    platform::EndProcess(0);
}

TEST(PosixConsoleTerminal, CursorAndWindowStayOnTheScreen) {
    ConsoleChild child(ScreenCallsBody);
    ASSERT_EQ(child.WaitForExit(), 0);
    std::string said = child.Output; // joined again where the line wrapped
    std::erase(said, '\r');
    std::erase(said, '\n');
    for (const char* expected : {"window 5-10=0", "row 4=5", "row 11=5", "column 81=5", "row 10 column 80=0",
                                 "window 20-26=5", "window 9-8=5", "whole=0", "row 25=0"})
        EXPECT_NE(said.find(expected), std::string::npos) << expected;
    EXPECT_NE(child.Output.find("\x1b[5;10r"), std::string::npos);
}

// Draws a screen with a scrolled text window and a line that runs on, then
// waits for a key; a resize meanwhile draws the screen again from the copy.
void RedrawBody() {
    platform::ConsoleStart();
    platform::SetColors(14, 1);
    platform::SetTextWindow(0, 0);
    platform::ClearTextWindow();
    platform::MoveCursor(1, 1);
    Say("top line");
    platform::MoveCursor(3, 75);
    Say("runs on to the next row");
    platform::SetTextWindow(20, 22);
    platform::SetColors(11, 1);
    platform::ClearTextWindow();
    for (int n = 1; n <= 5; ++n) platform::WriteText("line " + std::to_string(n), true);
    Say("[drawn]");
    platform::SetCursorVisible(false);
    platform::ReadKey();
    platform::EndProcess(0);
}

// The rows of the last full repaint in the output: each row's text with the
// colour sequences taken out.
std::map<int, std::string> RepaintedRows(const std::string& output) {
    std::map<int, std::string> rows;
    std::size_t start = output.rfind("\x1b[2J");
    if (start == std::string::npos) return rows;
    static const std::regex rowStart("\x1b\\[(\\d+);1H");
    std::string rest = output.substr(start);
    std::sregex_iterator it(rest.begin(), rest.end(), rowStart), end;
    for (; it != end; ++it) {
        int row = std::stoi((*it)[1]);
        std::size_t at = static_cast<std::size_t>(it->position() + it->length());
        std::string text;
        while (at < rest.size()) {
            if (rest[at] != '\x1b') {
                text += rest[at++];
                continue;
            }
            if (rest.compare(at, 3, "\x1b(B") == 0) { // the character set, part of xterm's sgr0
                at += 3;
                continue;
            }
            std::size_t fin = rest.find_first_not_of("[0123456789;", at + 1);
            if (fin == std::string::npos || rest[fin] != 'm') break; // the row has ended
            at = fin + 1;
        }
        rows[row] = text;
    }
    return rows;
}

TEST(PosixConsoleTerminal, AResizeDrawsTheScreenAgainFromItsCopy) {
    ConsoleChild child(RedrawBody);
    ASSERT_TRUE(child.WaitForOutput("[drawn]"));
    std::this_thread::sleep_for(100ms); // let it wait for the key
    std::size_t before = child.Output.size();
    child.Signal(SIGWINCH);
    ASSERT_TRUE(child.WaitForOutput("\x1b[?25l\x1b[H\x1b[2J")) << "no repaint";
    child.WaitForOutput("\x1b[20;22r\x1b[22;8H", 1000ms);
    std::map<int, std::string> rows = RepaintedRows(child.Output.substr(before));
    ASSERT_EQ(rows.size(), 25u);
    auto trimmed = [](std::string t) { return t.erase(t.find_last_not_of(' ') + 1); };
    for (auto& [row, text] : rows) EXPECT_EQ(text.size(), 80u) << "row " << row;
    EXPECT_EQ(trimmed(rows[1]), "top line");
    EXPECT_EQ(rows[3].substr(74), "runs o");
    EXPECT_EQ(trimmed(rows[4]), "n to the next row");
    // Five lines through a window of three rows: the last two, and the blank
    // row the last line end scrolled in, with the marker written on it.
    EXPECT_EQ(trimmed(rows[20]), "line 4");
    EXPECT_EQ(trimmed(rows[21]), "line 5");
    EXPECT_EQ(trimmed(rows[22]), "[drawn]");
    for (int row : {2, 5, 19, 23, 25}) EXPECT_EQ(trimmed(rows[row]), "") << "row " << row;
    // Then the window, the cursor after the marker, the colours in force, and
    // the cursor left hidden.
    std::string tail = child.Output.substr(child.Output.rfind("\x1b[2J"));
    EXPECT_NE(tail.find("\x1b[20;22r\x1b[22;8H" + XtermPlain + "\x1b[96m\x1b[44m"), std::string::npos);
    EXPECT_EQ(tail.find("\x1b[?25h"), std::string::npos);
    child.Type("x");
    EXPECT_EQ(child.WaitForExit(), 0);
}

// The screen as a VT52 shows it: the cursor addressed by ESC Y, rows erased
// by ESC K and ESC J, and no scroll region.
std::vector<std::string> Vt52Screen(const std::string& output, int rows = 25) {
    std::vector<std::string> screen(static_cast<std::size_t>(rows), std::string(80, ' '));
    int row = 0, column = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        char ch = output[i];
        if (ch == '\x1b' && i + 1 < output.size()) {
            char op = output[++i];
            if (op == 'Y' && i + 2 < output.size()) {
                row = output[i + 1] - 32;
                column = output[i + 2] - 32;
                i += 2;
            } else if (op == 'H') {
                row = column = 0;
            } else if (op == 'K' || op == 'J') {
                for (int r = row; r < (op == 'J' ? rows : row + 1); ++r)
                    for (int c = (r == row ? column : 0); c < 80; ++c)
                        screen[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = ' ';
            }
        } else if (ch == '\r') {
            column = 0;
        } else if (ch == '\n') {
            if (row < rows - 1) {
                ++row;
            } else {
                screen.erase(screen.begin());
                screen.push_back(std::string(80, ' '));
            }
        } else if (ch >= ' ' && ch < 0x7F) {
            screen[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = ch;
            if (column < 79) ++column;
        }
    }
    return screen;
}

// A terminal without a scroll region (a VT52): a window that scrolls is
// drawn again one row up, in the terminal's own sequences only.
TEST(PosixConsoleTerminal, AWindowScrollsOnATerminalWithoutAScrollRegion) {
    ConsoleChild child(RedrawBody, false, "vt52");
    ASSERT_TRUE(child.WaitForOutput("[drawn]"));
    child.Type("x");
    ASSERT_EQ(child.WaitForExit(), 0);
    EXPECT_EQ(child.Output.find("\x1b["), std::string::npos) << "an ANSI sequence on a VT52";
    std::vector<std::string> screen = Vt52Screen(child.Output);
    auto trimmed = [](std::string t) { return t.erase(t.find_last_not_of(' ') + 1); };
    EXPECT_EQ(trimmed(screen[0]), "top line");
    EXPECT_EQ(trimmed(screen[3]), "n to the next row");
    EXPECT_EQ(trimmed(screen[18]), "");
    EXPECT_EQ(trimmed(screen[19]), "line 4");
    EXPECT_EQ(trimmed(screen[20]), "line 5");
    EXPECT_EQ(trimmed(screen[21]), "[drawn]");
    EXPECT_EQ(trimmed(screen[22]), "");
}

void TonesBody() {
    platform::ConsoleStart();
    auto start = std::chrono::steady_clock::now();
    platform::PlayTone(660, 2);
    platform::PlayTone(550, 2);
    platform::PlayTone(440, 2);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    Say("[tones " + std::to_string(ms.count()) + "]");
    platform::EndProcess(0);
}

TEST(PosixConsoleTerminal, EachToneWaitsForTheOneBefore) {
    ConsoleChild child(TonesBody);
    ASSERT_EQ(child.WaitForExit(), 0);
    auto at = child.Output.find("[tones ");
    ASSERT_NE(at, std::string::npos);
    int ms = std::atoi(child.Output.c_str() + at + 7);
    // The third starts when two tones of 2 ticks (2/18.2 s each) are over, and
    // returns while it sounds.
    EXPECT_GE(ms, 215);
    EXPECT_LT(ms, 400);
    EXPECT_EQ(std::count(child.Output.begin(), child.Output.end(), '\a'), 3);
}

TEST(PosixConsoleClock, ClockSecondsIsTheLocalTimeOfDay) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    double expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    double got = platform::ClockSeconds();
    double diff = got - expected;
    if (diff < -43200) diff += 86400; // across midnight
    EXPECT_GE(diff, 0.0);
    EXPECT_LT(diff, 2.0);
    platform::DateTime dt = platform::LocalDateTime();
    EXPECT_EQ(dt.Year, local.tm_year + 1900);
    EXPECT_GE(dt.Hundredths, 0);
    EXPECT_LT(dt.Hundredths, 100);
}

} // namespace
