// The program on a real terminal, from start to the rename: where it finds
// MAKEWILD.DAT, what it refuses, the questions it asks, and that nothing on
// disk changes on any of these paths but the ones the operator asked for.

#include "e2e/pty_screen.h"
#include "e2e/test_board.h"
#include "e2e/screen_texts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "board_files.h"

namespace {

using e2e::Millis;
using e2e::PtyOptions;
using e2e::PtyScreen;
using Files = std::vector<std::pair<std::string, std::string>>;

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string DosForm(const std::string& hostPath) {
    std::string dos = "C:";
    for (char c : hostPath) dos += c == '/' ? '\\' : c;
    return dos;
}

void Write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Screen(const PtyScreen& s) { return s.ScreenText(); }

// A board in a directory with a lower-case name, and a separate working directory.
struct Board : e2e::TestBoard {
    std::string Work = Dir.Path() + "/home/sysop";

    explicit Board(const MakewildFields& fields = MakewildFields{})
        : TestBoard(std::vector<std::string>{"Sysop", "Guest", "Normal"}, fields, "srv/bbs/wc") {
        std::filesystem::create_directories(Work);
    }
    // Every regular file under the temporary directory, by path, with its bytes.
    Files All() const {
        Files files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Dir.Path())) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files.emplace_back(entry.path().string(),
                               std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        std::sort(files.begin(), files.end());
        return files;
    }
};

PtyOptions Program(const std::string& cwd, const std::string& path) {
    PtyOptions o;
    o.Program = LVLORDER_BINARY;
    o.Cwd = cwd;
    o.SetEnv = {{"PATH", path}};
    return o;
}

using ScreenText::Menu;

// Quits at the menu and waits for the end.
void QuitAtMenu(PtyScreen& s) {
    ASSERT_TRUE(s.WaitForText(17, Menu, Millis(10000))) << Screen(s);
    s.Send("q");
    ASSERT_TRUE(s.WaitForText(12, " ++ OPERATION CANCELLED BY USER -- NO CHANGES ++ ")) << Screen(s);
    s.Send(" ");
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.ExitCode(), 0);
}

TEST(MainSequence, FindsMakewildInTheCurrentDirectory) {
    Board b;
    PtyScreen s(Program(b.Path, "/nonexistent"));
    QuitAtMenu(s);
    // The list is written where the program runs, here the board's directory.
    EXPECT_TRUE(std::filesystem::exists(b.Path + "/SECLEVEL.LST"));
    std::ifstream old(b.Path + "/SECLEVEL.OLD", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), b.Original);
}

TEST(MainSequence, FindsMakewildThroughAColonSeparatedPath) {
    Board b;
    PtyScreen s(Program(b.Work, "/usr/local/nothing::" + b.Path + ":/bin"));
    QuitAtMenu(s);
    EXPECT_TRUE(std::filesystem::exists(b.Work + "/SECLEVEL.LST")) << "the list belongs to the working directory";
    EXPECT_FALSE(std::filesystem::exists(b.Path + "/SECLEVEL.LST"));
    EXPECT_TRUE(std::filesystem::exists(b.Path + "/SECLEVEL.OLD"));
    std::ifstream dat(b.Path + "/SECLEVEL.DAT", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(dat), {}), b.Original);
}

TEST(MainSequence, MissingEverywhereShowsTheNotFoundTextForFiveSeconds) {
    Board b;
    std::filesystem::remove(b.Path + "/MAKEWILD.DAT");
    Files before = b.All();
    PtyScreen s(Program(b.Work, b.Path + ":/bin"));
    ASSERT_TRUE(s.WaitForText(20, "Unable to locate MAKEWILD.DAT in the DOS path.", Millis(10000))) << Screen(s);
    EXPECT_TRUE(s.WaitForText(22, ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<"));
    EXPECT_TRUE(s.WaitForText(23, " Program will terminate in 5 seconds - or strike any key "));
    ASSERT_TRUE(s.WaitForExit(Millis(9000)));
    EXPECT_GE(s.SecondsToExit(), 4.5);
    EXPECT_LT(s.SecondsToExit(), 8.0);
    EXPECT_EQ(s.ExitCode(), 1);
    EXPECT_EQ(b.All(), before);
}

TEST(MainSequence, VersionThreeIsRefused) {
    MakewildFields v3;
    v3.VersionText = "3.00";
    v3.Layout = 3;
    Board b(v3);
    Files before = b.All();
    PtyScreen s(Program(b.Path, "/bin"));
    ASSERT_TRUE(s.WaitForText(12, "Unsupported Wildcat! version - works with Wildcat! 4.x ONLY!", Millis(10000)))
        << Screen(s);
    EXPECT_GE(s.Bells(), 3);
    ASSERT_TRUE(s.WaitForExit(Millis(6000)));
    EXPECT_EQ(s.ExitCode(), 1);
    EXPECT_EQ(b.All(), before);
}

TEST(MainSequence, MissingLevelFileNamesItInDosForm) {
    Board b;
    std::filesystem::remove(b.Path + "/SECLEVEL.DAT");
    PtyScreen s(Program(b.Work, b.Path));
    // A path too long for the message line gives way in its middle: the
    // drive and first directory, "...", the last directories and the file.
    std::string dos = Upper(DosForm(b.Path)) + "\\SECLEVEL.DAT";
    std::string want = "Unable to locate: " + dos + " -- nothing done.";
    if (want.size() > 76) {
        ASSERT_TRUE(s.WaitForText(12, "\\WC\\SECLEVEL.DAT -- nothing done.", Millis(10000))) << Screen(s);
        std::string first = dos.substr(0, dos.find('\\', 3) + 1);
        EXPECT_NE(s.RowText(12).find("Unable to locate: " + first + "...\\"), std::string::npos) << Screen(s);
    } else {
        ASSERT_TRUE(s.WaitForText(12, want, Millis(10000))) << want << "\n" << Screen(s);
    }
    ASSERT_TRUE(s.WaitForExit(Millis(6000)));
    EXPECT_EQ(s.ExitCode(), 1);
    EXPECT_FALSE(std::filesystem::exists(b.Path + "/SECLEVEL.OLD"));
}

TEST(MainSequence, AnOldCopyAndTheAnswerNoChangeNothing) {
    Board b;
    Write(b.Path + "/SECLEVEL.OLD", "the older copy");
    Files before = b.All();
    PtyScreen s(Program(b.Path, "/bin"));
    std::string question = Upper(DosForm(b.Path)) + "\\SECLEVEL.OLD already exists, OK to delete? [Y/N]: ";
    // A long path gives way in its middle; the whole question shows.
    ASSERT_TRUE(
        s.WaitForText(12, question.size() > 76 ? "\\WC\\SECLEVEL.OLD already exists, OK to delete? [Y/N]: " : question,
                      Millis(10000)))
        << Screen(s);
    s.Send("x");
    s.Send("n");
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.ExitCode(), 0);
    EXPECT_EQ(b.All(), before);
}

// Board directories on Linux are long: a question holding the path still
// shows whole, "[Y/N]: " included, with the path shortened in its middle.
TEST(MainSequence, QuestionsWithALongBoardPathShowWhole) {
    Board b;
    const std::string longDir = b.Dir.Path() + "/srv/boards/a_rather_long_directory_name/for_the_board/wildcat_data";
    std::filesystem::create_directories(longDir);
    for (const char* name : {"MAKEWILD.DAT", "SECLEVEL.DAT"})
        std::filesystem::copy_file(b.Path + "/" + name, longDir + "/" + name);
    Write(longDir + "/SECLEVEL.OLD", "the older copy");
    Files before = b.All();
    {
        PtyScreen s(Program(longDir, "/bin"));
        ASSERT_TRUE(s.WaitForText(12, " already exists, OK to delete? [Y/N]: ", Millis(10000))) << Screen(s);
        std::string row = s.RowTextTrimmed(12);
        EXPECT_NE(row.find("\\...\\"), std::string::npos) << row;
        EXPECT_NE(row.find("\\WILDCAT_DATA\\SECLEVEL.OLD already exists, OK to delete? [Y/N]:"), std::string::npos)
            << row;
        const std::string dos = Upper(DosForm(longDir));
        EXPECT_NE(row.find(dos.substr(0, dos.find('\\', 3) + 1) + "...\\"), std::string::npos)
            << "drive and first directory kept: " << row;
        s.Send("n");
        ASSERT_TRUE(s.WaitForExit());
        EXPECT_EQ(s.ExitCode(), 0);
        EXPECT_EQ(b.All(), before);
    }
    std::filesystem::remove(longDir + "/SECLEVEL.DAT");
    std::filesystem::remove(longDir + "/SECLEVEL.OLD");
    PtyScreen s(Program(longDir, "/bin"));
    ASSERT_TRUE(s.WaitForText(12, "\\WILDCAT_DATA\\SECLEVEL.DAT -- nothing done.", Millis(10000))) << Screen(s);
    EXPECT_NE(s.RowText(12).find("Unable to locate: C:\\"), std::string::npos) << Screen(s);
    s.Send(" ");
    ASSERT_TRUE(s.WaitForExit());
}

// A cursor key whose bytes come a few milliseconds apart is one keystroke
// (ignored at the menu), not the Escape key followed by two letters.
TEST(MainSequence, AnEscapeSequenceInPiecesIsOneKey) {
    Board b;
    PtyScreen s(Program(b.Path, "/bin"));
    ASSERT_TRUE(s.WaitForText(17, Menu, Millis(10000))) << Screen(s);
    s.Send("\x1b");
    s.Settle(Millis(10));
    s.Send("[A");
    s.Settle(Millis(200));
    EXPECT_EQ(s.RowText(12).find("OPERATION CANCELLED"), std::string::npos) << "taken as Escape\n" << Screen(s);
    s.Send("q");
    ASSERT_TRUE(s.WaitForText(17, Menu + "Q")) << "the answer after the cursor key\n" << Screen(s);
    ASSERT_TRUE(s.WaitForText(12, " ++ OPERATION CANCELLED BY USER -- NO CHANGES ++ ")) << Screen(s);
    s.Send(" ");
    ASSERT_TRUE(s.WaitForExit());
}

TEST(MainSequence, EndOfPipedInputIsNoAnswer) {
    Board b;
    Write(b.Work + "/SECLEVEL.LST", "an old list");
    Files before = b.All();
    PtyOptions o = Program(b.Work, b.Path);
    o.PipedInput = "";
    PtyScreen s(o);
    ASSERT_TRUE(s.WaitForText(21, " ++ TRACEBACK: 62", Millis(10000))) << Screen(s);
    EXPECT_TRUE(s.WaitForText(20, "End of input where a key was wanted")) << Screen(s);
    ASSERT_TRUE(s.WaitForExit(Millis(9000)));
    EXPECT_EQ(s.ExitCode(), 1);
    EXPECT_NE(s.Output().find("lvlorder: standard input: end of input where a key was wanted\r\n"), std::string::npos)
        << "said on standard error once the terminal is restored";
    EXPECT_EQ(b.All(), before);
}

// The failure screen of a run-time error of the order list: the list and the
// reason on row 20, the traceback on 21, then the request and the notice.
void ExpectListFailureScreen(PtyScreen& s, const std::string& row20, int number) {
    ASSERT_TRUE(s.WaitForText(21, " ++ TRACEBACK: " + std::to_string(number), Millis(10000))) << Screen(s);
    EXPECT_TRUE(s.WaitForText(20, row20)) << Screen(s);
    EXPECT_TRUE(s.WaitForText(22, ScreenText::WriteItDown)) << Screen(s);
    EXPECT_TRUE(s.WaitForText(23, " Program will terminate in 5 seconds - or strike any key ")) << Screen(s);
    s.Send(" ");
    ASSERT_TRUE(s.WaitForExit(Millis(9000)));
    EXPECT_EQ(s.ExitCode(), 1);
}

// An edited SECLEVEL.LST cut inside its header: input past its end, with the
// list's fault named on row 20; SECLEVEL.DAT and the list as they were.
TEST(MainSequence, AListCutInsideItsHeaderIsNamedOnTheFailureScreen) {
    Board b;
    Write(b.Path + "/SECLEVEL.LST", "| DO NOT DISTURB THESE HEADER LINES\r\n| \r\n| USE A TEXT EDITOR\r\n");
    Files before = b.All();
    PtyScreen s(Program(b.Path, "/nonexistent"));
    ASSERT_TRUE(s.WaitForText(10, "SECLEVEL.LST found ... Sort SECLEVEL.DAT to match it? [Y/N]:", Millis(10000)))
        << Screen(s);
    s.Send("y");
    ExpectListFailureScreen(s, "SECLEVEL.LST ends after 3 lines, inside its 11 header lines", 62);
    EXPECT_EQ(b.All(), before);
}

// No file may grow (ulimit -f 0): the fresh list cannot be written. Row 20
// names it and why; no SECLEVEL.LST is left behind, not even an empty one,
// so the next run, with room, is an ordinary one that offers the menu.
TEST(MainSequence, AListThatCannotBeWrittenIsNamedAndNotLeftBehind) {
    Board b;
    // A list longer than the limit below, which leaves room for the job note
    // the run writes first.
    b.Write("SECLEVEL.DAT", AsText(LevelFile(e2e::ManyNames(60), e2e::TestBoard::RecordSize)));
    Files before = b.All();
    PtyOptions o = Program(b.Work, b.Path);
    o.Program = "/bin/sh";
    // (512 bytes.)
    o.Args = {"-c", "ulimit -f 1 && exec \"$0\"", LVLORDER_BINARY};
    {
        PtyScreen s(o);
        ExpectListFailureScreen(s, "SECLEVEL.LST: File too large", 61);
    }
    EXPECT_EQ(b.All(), before);
    EXPECT_TRUE(std::filesystem::is_empty(b.Work)) << "nothing left in the working directory";
    PtyScreen again(Program(b.Work, b.Path));
    QuitAtMenu(again);
}

TEST(MainSequence, CtrlCAtAQuestionEndsTheRunWithNothingDeleted) {
    Board b;
    Write(b.Path + "/SECLEVEL.LST", "an old list");
    Files before = b.All();
    PtyScreen s(Program(b.Path, "/bin"));
    ASSERT_TRUE(s.WaitForText(10, "SECLEVEL.LST found ... Sort SECLEVEL.DAT to match it? [Y/N]:", Millis(10000)))
        << Screen(s);
    s.Send("\x03");
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.ExitCode(), 0);
    EXPECT_EQ(b.All(), before);
}

TEST(MainSequence, HelpAndVersionDrawNoScreen) {
    Board b;
    for (const char* arg : {"--help", "--version"}) {
        PtyOptions o = Program(b.Path, "/bin");
        o.Args = {arg};
        PtyScreen s(o);
        ASSERT_TRUE(s.WaitForExit()) << arg;
        EXPECT_EQ(s.ExitCode(), 0);
        EXPECT_EQ(s.Output().find("\xE2\x95\x94"), std::string::npos) << arg << " drew the frame";
        EXPECT_NE(s.Output().find("lvlorder"), std::string::npos) << arg;
    }
    EXPECT_FALSE(std::filesystem::exists(b.Path + "/SECLEVEL.OLD"));
}

} // namespace
