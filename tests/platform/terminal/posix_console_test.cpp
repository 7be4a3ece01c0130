// The POSIX terminal console's pure parts, called directly: colours, the
// terminal's description, code page 437, key decoding, the words of a stop,
// the clock. Its behaviour on a terminal, in child processes, is in
// posix_console_terminal_test.cpp.

#include "platform/terminal/console_clock.h"
#include "platform/terminal/console_screen.h"
#include "platform/terminal/console_stops.h"
#include "platform/terminal/posix_console_internal.h"
#include "platform/terminal/posix_console_terminfo.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <locale.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace pc = platform::posix_console;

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

// A stop's words for the line about it: the signal's number and the C
// library's name for it, as the line said when it named signals itself.
TEST(PosixConsole, AStopIsNamedByItsSignal) {
    EXPECT_EQ(platform::StopText({platform::StopKind::Terminate, SIGTERM}), "signal 15 (Terminated)");
    EXPECT_EQ(platform::StopText({platform::StopKind::HangUp, SIGHUP}), "signal 1 (Hangup)");
    EXPECT_EQ(platform::StopText({platform::StopKind::Other, SIGRTMIN + 1}),
              "signal " + std::to_string(SIGRTMIN + 1) + " (" + strsignal(SIGRTMIN + 1) + ")");
    EXPECT_EQ(platform::StopStatus({platform::StopKind::Interrupt, SIGINT}), 130);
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
