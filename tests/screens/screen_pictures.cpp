// Pictures of the program's screens for the documentation, taken from the
// real program on a pseudo-terminal over a sample board:
//
//   screen_pictures OUTDIR [LVLORDER]
//
// writes OUTDIR/menu.svg (the menu of a first run),
// OUTDIR/refused-list.svg (a second run whose edited list names a level
// twice) and OUTDIR/arrange.svg (lvlorder --arrange with two levels moved). Each screen is checked for the text it must show before it is
// written; exit status 1, with the screen printed, when one is not.

#include "e2e/pty_screen.h"
#include "e2e/screen_texts.h"
#include "screens/screen_svg.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "board_files.h"

namespace {

using e2e::Millis;
using e2e::PtyOptions;
using e2e::PtyScreen;

const Millis Wait(10000);
using ScreenText::Menu;
const std::string Cancelled = "OPERATION CANCELLED BY USER";
const std::string Closing = "Closing SECLEVEL.DAT file";
const std::string RunAgain = "then run LVLORDER a second time";
using ScreenText::ListQuestion;
using ScreenText::NotInFormat;
const std::string Fault = "Line 16 of SECLEVEL.LST, \"Guest\", lists a level a second time";

// The levels of make_sample_board's board.
const std::vector<std::string> SampleLevels = {"Sysop",   "New User", "Normal",  "Guest",  "Twit",  "Validated",
                                               "CoSysop", "Premium",  "Visitor", "Author", "sysop", "Expired"};

struct Failure {
    std::string What;
};

void Expect(PtyScreen& s, int row, const std::string& text) {
    if (!s.WaitForText(row, text, Wait))
        throw Failure{"row " + std::to_string(row) + " never showed \"" + text + "\"\n" + s.ScreenText()};
}

void ExpectExit(PtyScreen& s) {
    if (!s.WaitForExit(Wait)) throw Failure{"the program did not end\n" + s.ScreenText()};
}

struct SampleBoard {
    e2e::TempDir Dir;
    std::string Program;

    explicit SampleBoard(std::string program) : Program(std::move(program)) {
        MakewildFields fields;
        fields.BoardName = "Lvlorder Sample Board";
        int recordSize = LevelRecordSize(fields.MaxConference, fields.MaxFileArea);
        if (!WriteBytes(Dir.Path() + "/MAKEWILD.DAT", MakewildFile(fields)) ||
            !WriteBytes(Dir.Path() + "/SECLEVEL.DAT", LevelFile(SampleLevels, recordSize)))
            throw Failure{"cannot write the sample board into " + Dir.Path()};
    }
    PtyOptions Options(std::vector<std::string> args = {}) const {
        PtyOptions o;
        o.Program = Program;
        o.Args = std::move(args);
        o.Cwd = Dir.Path();
        o.SetEnv = {{"PATH", Dir.Path()}};
        return o;
    }
};

void WriteSvg(const std::string& path, const screens::ScreenPicture& picture, const std::string& title) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << screens::PictureSvg(picture, title);
    out.close();
    if (!out) throw Failure{"cannot write " + path};
    std::printf("wrote %s\n", path.c_str());
}

// A first run stopped at its menu; then quit, so that nothing is changed.
screens::ScreenPicture MenuScreen(const std::string& program) {
    SampleBoard board(program);
    PtyScreen s(board.Options());
    Expect(s, 17, Menu);
    s.Settle(Millis(200));
    screens::ScreenPicture picture = screens::CaptureScreen(s, 25);
    s.Send("Q");
    Expect(s, 12, Cancelled);
    s.Send(" ");
    ExpectExit(s);
    return picture;
}

// --arrange with CoSysop taken up under Sysop and Guest found with "/gu"
// and taken down; then left, so that nothing is changed.
screens::ScreenPicture ArrangeScreen(const std::string& program) {
    SampleBoard board(program);
    PtyScreen s(board.Options({"--arrange"}));
    Expect(s, 23, "j/k cursor  J/K move");
    s.Send("/cos\r");
    Expect(s, 14, "CoSysop");
    s.Send("KKKKK/gu\rJJ");
    Expect(s, 14, "Guest       (was 4)");
    s.Settle(Millis(200));
    screens::ScreenPicture picture = screens::CaptureScreen(s, 25);
    s.Send("q");
    Expect(s, 23, "Leave without applying the new order? [y/N]");
    s.Send("y");
    ExpectExit(s);
    return picture;
}

// The second run over an edited list that names Guest in Twit's place, left
// to end by itself.
void RefusedListRun(const std::string& program, const std::function<void(PtyScreen&)>& done) {
    SampleBoard board(program);
    {
        PtyScreen s(board.Options());
        Expect(s, 17, Menu);
        s.Send("M");
        Expect(s, 17, Menu + "M");
        s.Send(" ");
        Expect(s, 14, Closing);
        s.Send(" ");
        Expect(s, 20, RunAgain);
        s.Send(" ");
        ExpectExit(s);
    }
    const std::string listPath = board.Dir.Path() + "/SECLEVEL.LST";
    Bytes list;
    if (!ReadBytes(listPath, list)) throw Failure{"the first run left no SECLEVEL.LST"};
    std::string text(list.begin(), list.end());
    const std::string twit = "\r\nTwit      \r\n";
    std::size_t at = text.find(twit);
    if (at == std::string::npos) throw Failure{"SECLEVEL.LST does not list Twit"};
    text.replace(at, twit.size(), "\r\nGuest     \r\n");
    if (!WriteBytes(listPath, Bytes(text.begin(), text.end()))) throw Failure{"cannot write " + listPath};

    PtyScreen s(board.Options());
    Expect(s, 10, ListQuestion);
    s.Send("Y");
    ExpectExit(s);
    done(s);
}

// The program shows the refusal and ends at once, and the line end it writes
// on the last row at the exit scrolls the screen one row up. The picture is
// the screen as it stood right after the refusal's last line was written: the
// program's own output up to there, played back to the terminal. The screen
// the real run left must be that picture, one row up.
screens::ScreenPicture RefusedListScreen(const std::string& program) {
    std::string shown;
    screens::ScreenPicture scrolled;
    RefusedListRun(program, [&](PtyScreen& s) {
        // A refused list: nothing done, status 1.
        if (s.ExitCode() != 1) throw Failure{"exit status " + std::to_string(s.ExitCode())};
        if (s.RowTextTrimmed(11).find(NotInFormat) == std::string::npos ||
            s.RowTextTrimmed(13).find(Fault) == std::string::npos)
            throw Failure{"the last screen shows no refusal on rows 11 and 13\n" + s.ScreenText()};
        std::size_t at = s.Output().rfind(Fault);
        if (at == std::string::npos) throw Failure{"the output never held the fault line"};
        shown = s.Output().substr(0, at + Fault.size());
        scrolled = screens::CaptureScreen(s, 25);
    });
    // Played back through cat on a terminal in its normal modes, where a line
    // feed would also return the carriage: the program positions the cursor
    // instead, and that is checked.
    if (shown.find('\n') != std::string::npos) throw Failure{"the program's output holds a line feed"};
    e2e::TempDir dir;
    const std::string file = dir.Path() + "/output";
    if (!WriteBytes(file, Bytes(shown.begin(), shown.end()))) throw Failure{"cannot write " + file};
    PtyOptions o;
    o.Program = "/bin/cat";
    o.Args = {file};
    PtyScreen s(o);
    ExpectExit(s);
    if (s.RowTextTrimmed(12).find(NotInFormat) == std::string::npos ||
        s.RowTextTrimmed(14).find(Fault) == std::string::npos)
        throw Failure{"played back, the screen shows no refusal on rows 12 and 14\n" + s.ScreenText()};
    screens::ScreenPicture picture = screens::CaptureScreen(s, 25);
    for (int r = 1; r <= 24; ++r)
        for (int c = 1; c <= picture.Columns; ++c) {
            const screens::PictureCell &want = picture.At(r + 1, c), &got = scrolled.At(r, c);
            if (got.Text != want.Text || !(got.Foreground == want.Foreground) || !(got.Background == want.Background))
                throw Failure{"the run's last screen at row " + std::to_string(r) + " column " + std::to_string(c) +
                              " is not the picture's row " + std::to_string(r + 1) + "\n" + s.ScreenText()};
        }
    return picture;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: screen_pictures OUTDIR [LVLORDER]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string program = argc == 3 ? argv[2] : LVLORDER_BINARY;
    try {
        WriteSvg(dir + "/menu.svg", MenuScreen(program), "lvlorder: the menu of a first run");
        WriteSvg(dir + "/refused-list.svg", RefusedListScreen(program),
                 "lvlorder: a list that names a level twice is refused");
        WriteSvg(dir + "/arrange.svg", ArrangeScreen(program),
                 "lvlorder --arrange: the levels moved about on the screen");
    } catch (const Failure& f) {
        std::fprintf(stderr, "screen_pictures: %s\n", f.What.c_str());
        return 1;
    }
    return 0;
}
