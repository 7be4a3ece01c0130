// File presence, the current directory and the PATH search, on real
// temporary directories.

#include "dosservices/path_search.h"

#include "fakes/faulty_host_calls.h"
#include "fakes/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

const std::string Blanks(67, ' ');
const std::string MakewildName = std::string("MAKEWILD.DAT") + '\0';

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The text before the first NUL of a buffer that a service wrote.
std::string TextOf(const std::string& buffer) { return buffer.substr(0, buffer.find('\0')); }

struct PathSearchTest : ::testing::Test {
    void SetUp() override { HostCallsReset(); }
    TempDir T;
    platform::Failure why; // what GetCurrentDirectory hands back with its ECode
};

} // namespace

TEST_F(PathSearchTest, CountMatchesCountsEveryKindOfEntry) {
    for (const char* name : {"SECLEVEL.DAT", ".hidden", "LVL1.TXT", "LVL2.TXT", "lvl3.txt", "makewild.dat"})
        T.Write(name, "");
    T.MakeDir("SECLEVEL.OLD");
    struct Case {
        std::string Name;
        std::uint16_t Count;
    } cases[] = {
        {"SECLEVEL.LST", 0}, {"NODIR\\SECLEVEL.DAT", 0}, {".hidden", 1},      {"SECLEVEL.OLD", 1},
        {"LVL?.TXT", 3},     {"MAKEWILD.DAT", 1},        {"SECLEVEL.DAT", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::uint16_t count = 99;
        CountMatches(T.Dos(c.Name) + '\0', count);
        EXPECT_EQ(count, c.Count);
    }
    ChangeDir here(T.Path);
    std::uint16_t count = 99;
    CountMatches("SECLEVEL.DAT" + std::string(1, '\0'), count); // the bare name, in the current directory
    EXPECT_EQ(count, 1);
    CountMatches("A:\\SECLEVEL.DAT" + std::string(1, '\0'), count);
    EXPECT_EQ(count, 0);
}

TEST_F(PathSearchTest, CurrentDirectoryInASubdirectoryAndAtTheRoot) {
    T.MakeDir("WC/SUB");
    std::uint16_t drive = 0x1200, eCode = 99;
    std::string buffer = Blanks;
    {
        ChangeDir here(T.File("WC/SUB"));
        GetCurrentDirectory(1, drive, buffer, eCode, why);
    }
    std::string dir = T.Dos("WC\\SUB").substr(3);
    EXPECT_EQ(eCode, 0);
    EXPECT_EQ(drive, 0x1203); // C:, high byte left as it was
    EXPECT_EQ(buffer, dir + '\0' + Blanks.substr(dir.size() + 1));

    ChangeDir root("/");
    buffer = Blanks;
    drive = 0;
    GetCurrentDirectory(1, drive, buffer, eCode, why);
    EXPECT_EQ(eCode, 0);
    EXPECT_EQ(drive, 3);
    EXPECT_EQ(buffer, '\0' + Blanks.substr(1));

    std::string empty;
    drive = 0;
    eCode = 99;
    GetCurrentDirectory(1, drive, empty, eCode, why);
    EXPECT_EQ(eCode, 0);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(drive, 3);

    buffer = Blanks;
    drive = 4; // D: does not exist
    GetCurrentDirectory(1, drive, buffer, eCode, why);
    EXPECT_EQ(eCode, 271);
    EXPECT_EQ(buffer, Blanks);
    EXPECT_EQ(drive, 3);
}

TEST_F(PathSearchTest, DeepDirectoriesWidenTheBuffer) {
    std::string deep = "a-directory-name-of-forty-characters-xx/and-another-one-just-as-long-as-that-one";
    T.MakeDir(deep);
    ChangeDir here(T.File(deep));
    std::uint16_t drive = 0, eCode = 99;
    std::string buffer = Blanks;
    GetCurrentDirectory(1, drive, buffer, eCode, why);
    std::string dir = T.Dos(deep).substr(3);
    ASSERT_GT(dir.size(), 66u);
    EXPECT_EQ(eCode, 0);
    EXPECT_EQ(buffer, dir + '\0');
}

TEST_F(PathSearchTest, FoundAsNamedBeforeAnyPathEntry) {
    T.Write("board/MAKEWILD.DAT", "here");
    T.Write("wc/MAKEWILD.DAT", "there");
    ChangeDir here(T.File("board"));
    SetEnv path("PATH", T.Dos("wc"));
    std::string buffer = Blanks;
    std::uint16_t eCode = 99;
    PathSearch(MakewildName, 0, buffer, eCode, why);
    EXPECT_EQ(eCode, 0);
    EXPECT_EQ(buffer, '\0' + Blanks.substr(1));
}

TEST_F(PathSearchTest, PathEntriesLeftToRightUntilAnEmptyOne) {
    T.MakeDir("DOS");
    T.Write("WC/MAKEWILD.DAT", "config");
    T.Write("boards/wc/makewild.dat", "config");
    T.MakeDir("DIRONLY/MAKEWILD.DAT"); // a directory of that name is not the file
    T.MakeDir("cwd");
    ChangeDir here(T.File("cwd"));
    const std::string dos = T.Dos("DOS"), wc = T.Dos("WC");
    struct Case {
        std::string Path;
        std::string Found; // "" when not found (258)
    } cases[] = {
        {dos + ";" + wc, wc},
        {dos + ";" + wc + "\\", wc + "\\"},
        {Lower(dos) + ";" + Lower(wc), Lower(wc)}, // written back as written
        {"D:\\;" + T.Dos("NODIR") + ";" + wc, wc}, // a drive and a directory that are not there
        {T.Dos("DIRONLY") + ";" + wc, wc},
        {T.Dos("DIRONLY"), ""},
        {";" + wc, ""},
        {dos + ";;" + wc, ""},
        {dos + ";", ""},
        {"", ""},
        {"/nonexistent:" + T.File("boards/wc"), T.Dos("boards\\wc")}, // the host's own form
        {T.File("boards/wc/"), T.Dos("boards\\wc\\")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("PATH=" + c.Path);
        SetEnv path("PATH", c.Path);
        std::string buffer = Blanks;
        std::uint16_t eCode = 99;
        PathSearch(MakewildName, 0, buffer, eCode, why);
        if (c.Found.empty()) {
            EXPECT_EQ(eCode, 258);
            EXPECT_EQ(why.Text(), "searching for MAKEWILD.DAT: Not found as named or along PATH");
            EXPECT_EQ(buffer, Blanks);
        } else {
            EXPECT_EQ(eCode, 0);
            EXPECT_FALSE(why) << "a search that finds hands back no failure: " << why.Text();
            ASSERT_LT(c.Found.size(), 67u);
            EXPECT_EQ(buffer, c.Found + '\0' + Blanks.substr(c.Found.size() + 1));
        }
    }
}

TEST_F(PathSearchTest, NotFoundWithoutPathOrName) {
    T.Write("WC/MAKEWILD.DAT", "config");
    ChangeDir here(T.Path);
    std::string buffer = Blanks;
    std::uint16_t eCode = 99;
    {
        SetEnv none("PATH", "", true);
        PathSearch(MakewildName, 0, buffer, eCode, why);
        EXPECT_EQ(eCode, 258);
    }
    SetEnv path("PATH", T.Dos("WC"));
    eCode = 99;
    PathSearch(std::string(1, '\0'), 0, buffer, eCode, why);
    EXPECT_EQ(eCode, 258);
    EXPECT_EQ(buffer, Blanks);
}

TEST_F(PathSearchTest, LongPathEntryWidensTheBuffer) {
    std::string deep = "a-directory-name-of-forty-characters-xx/and-another-one";
    T.Write(deep + "/MAKEWILD.DAT", "config");
    ChangeDir here(T.Path);
    SetEnv path("PATH", T.File(deep));
    std::string buffer = Blanks;
    std::uint16_t eCode = 99;
    PathSearch(MakewildName, 0, buffer, eCode, why);
    EXPECT_EQ(eCode, 0);
    ASSERT_GT(T.Dos(deep).size(), 66u);
    EXPECT_EQ(TextOf(buffer), T.Dos(deep));
    EXPECT_EQ(buffer.size(), T.Dos(deep).size() + 1);
}
