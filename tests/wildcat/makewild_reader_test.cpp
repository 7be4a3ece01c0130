#include <gtest/gtest.h>

#include <cmath>

#include "board_files.h"
#include "errors/error_trap.h"
#include "fakes/fake_console.h"
#include "fakes/program_run.h"
#include "fakes/test_support.h"
#include "wildcat/makewild_reader.h"

namespace {

class MakewildTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeConsoleReset();
        ResetProgramState();
    }
    // Reads the configuration; returns the error text when it failed, "" when it did not.
    static std::string Read() {
        try {
            ReadWildcatConfig();
            return "";
        } catch (const RunTimeError& e) {
            EXPECT_TRUE(e.Direct);
            return e.Text;
        }
    }
    TempDir Board;
    SetEnv NoPath{"PATH", "", true};
};

struct HeaderCase {
    const char* Label;
    MakewildFields Fields;
    std::string WantError; // "" : read without failure
    int WantVersion;
    std::int32_t WantConference, WantFileArea;
    std::int16_t WantRecordSize;
    std::string WantBoardName;
};

MakewildFields Fields(std::string version, unsigned conferences = 250, unsigned areas = 100, int layout = 4) {
    MakewildFields f;
    f.VersionText = std::move(version);
    f.MaxConference = conferences;
    f.MaxFileArea = areas;
    f.Layout = layout;
    f.BoardName = "Test Board";
    return f;
}

MakewildFields With(MakewildFields f, void (*change)(MakewildFields&)) {
    change(f);
    return f;
}

const std::string Unsupported = "Unsupported MAKEWILD version: ";
const std::string NoConference = "Unable to determine maximum conference number.";
const std::string NoFileArea = "Unable to determine maximum file areas number.";

class HeaderTest : public MakewildTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTest, ReadsTheHeaderFields) {
    const HeaderCase& c = GetParam();
    Board.Write("MAKEWILD.DAT", AsText(MakewildFile(c.Fields)));
    ChangeDir here(Board.Path);
    std::string error = Read();
    EXPECT_EQ(error, c.WantError);
    if (!c.WantError.empty() && c.WantVersion == 0) return;
    EXPECT_EQ(Wildcat.ConfigVersion, c.WantVersion);
    if (!c.WantError.empty()) return;
    EXPECT_EQ(Wildcat.MaxConference, c.WantConference);
    EXPECT_EQ(Wildcat.MaxFileArea, c.WantFileArea);
    EXPECT_EQ(Wildcat.RecordSize, c.WantRecordSize);
    EXPECT_EQ(Wildcat.BoardName, c.WantBoardName);
    EXPECT_EQ(Wildcat.MakewildHandle, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, HeaderTest,
    ::testing::Values(HeaderCase{"v410", Fields("4.10"), "", 4, 250, 100, 411, "Test Board"},
                      HeaderCase{"v300", Fields("3.00", 250, 100, 3), "", 3, 250, 100, 0, "Test Board"},
                      HeaderCase{"V32", Fields("V3.2", 1000, 1, 3), "", 3, 1000, 1, 0, "Test Board"},
                      HeaderCase{"v50", Fields("5.0"), Unsupported + "5.0", 0, 0, 0, 0, ""},
                      HeaderCase{"v14", Fields("14"), Unsupported + "14", 0, 0, 0, 0, ""},
                      HeaderCase{"empty", Fields(""), Unsupported, 0, 0, 0, 0, ""},
                      HeaderCase{"length6", With(Fields("4.10.1"), [](MakewildFields& f) { f.VersionLengthByte = 6; }),
                                 Unsupported, 0, 0, 0, 0, ""},
                      HeaderCase{"emptyfile", With(Fields("4.10"), [](MakewildFields& f) { f.FileBytes = 0; }),
                                 Unsupported, 0, 0, 0, 0, ""},
                      // The rest of a short file reads as blanks: both counts are 2020h.
                      HeaderCase{"short", With(Fields("4.10"), [](MakewildFields& f) { f.FileBytes = 200; }), "", 4,
                                 8224, 8224, static_cast<std::int16_t>(3083 + 281 + 3083), "Test Board"},
                      HeaderCase{"longname", With(Fields("4.10"), [](MakewildFields& f) { f.NameLengthByte = 31; }), "",
                                 4, 250, 100, 411, ""},
                      HeaderCase{"confFFFF", Fields("4.10", 0xFFFF, 100), NoConference, 4, 0, 0, 0, ""},
                      HeaderCase{"bothzero", Fields("4.10", 0, 0), NoConference, 4, 0, 0, 0, ""},
                      HeaderCase{"areazero", Fields("4.10", 5, 0), NoFileArea, 4, 0, 0, 0, ""},
                      HeaderCase{"v3count1001", Fields("3.00", 1001, 5, 3), NoConference, 3, 0, 0, 0, ""},
                      HeaderCase{"v3area1001", Fields("3.00", 5, 1001, 3), NoFileArea, 3, 0, 0, 0, ""},
                      HeaderCase{"eights", Fields("4.10", 8, 8), "", 4, 8, 8, 285, "Test Board"},
                      HeaderCase{"thousands", Fields("4.10", 1000, 1000), "", 4, 1000, 1000, 1029, "Test Board"},
                      HeaderCase{"max", Fields("4.10", 32760, 32760), "", 4, 32760, 32760, 24849, "Test Board"},
                      HeaderCase{"over", Fields("4.10", 32761, 5), NoConference, 4, 0, 0, 0, ""}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.Label); });

TEST(RecordSizeRule, EachCountGivesThreeEighthsLessOneAtMultiplesOfEight) {
    for (std::int32_t count = 0; count <= 65535; ++count) {
        std::int32_t integerForm = 3 * count / 8 - ((count > 0 && count % 8 == 0) ? 1 : 0);
        ASSERT_EQ(RecordSizeFor(count, 0), integerForm + 281) << count;
    }
}

TEST(CountedText, LengthsOutsideTheFieldGiveNothing) {
    const std::string buffer = std::string("\x04") + "Name" + "rest";
    EXPECT_EQ(ReadCountedText(buffer, 1, 10), "Name");
    EXPECT_EQ(ReadCountedText(buffer, 1, 3), "");
    EXPECT_EQ(ReadCountedText(std::string("\x00Name", 5), 1, 10), "");
    EXPECT_EQ(ReadCountedText(std::string("\x0Bxx", 3), 1, 10), "");
    EXPECT_EQ(ReadCountedText(std::string("\x09xx", 3), 1, 10), ""); // would run past the buffer
    EXPECT_EQ(ReadCountedText(std::string("\x03"
                                          "abc",
                                          4),
                              1, -1),
              ""); // every length is above a negative maximum
}

TEST_F(MakewildTest, TheCurrentDirectoryComesBeforePath) {
    Board.Write("here/MAKEWILD.DAT", AsText(MakewildFile(Fields("4.10", 250, 100))));
    Board.Write("there/MAKEWILD.DAT", AsText(MakewildFile(Fields("4.10", 8, 8))));
    SetEnv path("PATH", Board.File("there"));
    ChangeDir here(Board.File("here"));
    EXPECT_EQ(Read(), "");
    EXPECT_EQ(Wildcat.RecordSize, 411);
    std::string upper = Board.Dos("here") + "\\";
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(Wildcat.DataDir, upper);
    EXPECT_EQ(Wildcat.MakewildPath, upper + "MAKEWILD.DAT");
    EXPECT_EQ(Errors.ErrorText, "") << "a read that succeeds leaves no failure's words behind";
}

TEST_F(MakewildTest, PathEntriesOfEveryFormNameTheirRealDirectory) {
    Board.Write("wc/MAKEWILD.DAT", AsText(MakewildFile(Fields("4.10"))));
    Board.MakeDir("empty");
    std::string hostBoard = Board.File("wc");
    std::string rooted = Board.Dos("wc").substr(2); // \tmp\...\wc
    struct Case {
        std::string Path;
        std::string Cwd;
    };
    const Case cases[] = {
        {"C:\\NOWHERE;" + rooted, Board.File("empty")},
        {"C:\\NOWHERE;wc", Board.Path},
        {"C:\\NOWHERE;C:wc", Board.Path},
        {hostBoard, Board.File("empty")},
    };
    std::string want = Board.Dos("wc") + "\\";
    for (char& c : want) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Case& c : cases) {
        ResetProgramState();
        SetEnv path("PATH", c.Path);
        ChangeDir here(c.Cwd);
        EXPECT_EQ(Read(), "") << c.Path;
        EXPECT_EQ(Wildcat.DataDir, want) << c.Path;
    }
}

TEST_F(MakewildTest, NotFoundAnywhere) {
    SetEnv path("PATH", Board.File("nowhere") + ":" + Board.Path);
    ChangeDir here(Board.Path);
    EXPECT_EQ(Read(), "Unable to locate MAKEWILD.DAT in the DOS path.");
}

} // namespace
