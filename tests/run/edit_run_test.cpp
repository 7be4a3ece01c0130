// --edit on the fake console: each way the operator's editor can end, and
// what the run does with the board and the buffer after it.

#include "run/run_fixture.h"

#include <fstream>
#include <sstream>

namespace {

using platform::EditorEnd;
using platform::EditorEnding;

class EditRun : public BoardRun {
protected:
    TempDir Buffers; // TMPDIR: where the run makes its buffer
    SetEnv Tmp{"TMPDIR", Buffers.Path};

    // The buffers a run left in TMPDIR.
    std::vector<std::string> LeftBuffers() const { return Entries(Buffers.Path); }
};

// The editor's lines reversed, the comments kept on top.
void ReverseLevels(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> comments, levels;
    for (std::string line; std::getline(in, line);) (line.rfind('#', 0) == 0 ? comments : levels).push_back(line);
    in.close();
    std::ofstream out(path, std::ios::trunc);
    for (const std::string& line : comments) out << line << "\n";
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) out << *it << "\n";
}

struct EditorCase {
    const char* Label;
    EditorEnd End;
    bool Edits;       // the editor saves a changed order before it ends
    int Status;       // the run's exit status
    const char* Said; // on standard error or output
    bool BufferKept;  // the buffer stays in TMPDIR, named with the command that applies it
};

void PrintTo(const EditorCase& c, std::ostream* os) { *os << c.Label; }

class EditorEnds : public EditRun, public ::testing::WithParamInterface<EditorCase> {};

// Only an editor that exited with status 0 lets its order be applied; one
// that could not be started is a refusal, not an unchanged order; what an
// editor a signal ended left is kept as it stands, even unchanged.
TEST_P(EditorEnds, OnlyACleanExitAppliesTheOrder) {
    const EditorCase& c = GetParam();
    Levels({"Twit", "Sysop", "Guest"});
    FakeConsoleReset();
    std::string given;
    Fake.Editor = [&](const std::string& path) {
        given = path;
        if (c.Edits) ReverseLevels(path);
        return c.End;
    };
    ChangeDir here(Board.Path);
    EXPECT_EQ(RunProgramWith({"--edit"}), c.Status);
    EXPECT_NE(given.find(Buffers.Path), std::string::npos) << "the editor is given the buffer: " << given;
    const std::string said = Fake.PrintedErrors + Fake.Printed;
    EXPECT_NE(said.find(c.Said), std::string::npos) << said;
    const bool applied = c.Status == 0 && c.Edits;
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), applied ? Records({2, 1, 0}) : Original));
    const std::vector<std::string> applyingEntries{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"};
    const std::vector<std::string> untouchedEntries{"MAKEWILD.DAT", "SECLEVEL.DAT"};
    EXPECT_EQ(Entries(Board.Path), applied ? applyingEntries : untouchedEntries);
    EXPECT_EQ(LeftBuffers().size(), c.BufferKept ? 1U : 0U);
    EXPECT_EQ(Fake.PrintedErrors.find("--apply") != std::string::npos, c.BufferKept) << Fake.PrintedErrors;
}

INSTANTIATE_TEST_SUITE_P(
    Edit, EditorEnds,
    ::testing::Values(
        EditorCase{"SavedAndExited", {EditorEnding::Exited, 0, 0}, true, 0, "SECLEVEL.DAT", false},
        EditorCase{"ExitedUnchanged", {EditorEnding::Exited, 0, 0}, false, 0, "left as it was", false},
        EditorCase{"NotStarted", {EditorEnding::NotStarted, 0, 0}, false, 1, "could not be started", false},
        EditorCase{"NoSuchCommand", {EditorEnding::Exited, 127, 0}, false, 1, "exit status 127", false},
        EditorCase{"FailedAfterSaving", {EditorEnding::Exited, 1, 0}, true, 1, "exit status 1", true},
        EditorCase{"KilledUnchanged", {EditorEnding::Killed, 0, 9}, false, 1, "ended by signal 9", true},
        EditorCase{"KilledAfterSaving", {EditorEnding::Killed, 0, 15}, true, 1, "ended by signal 15", true}),
    [](const ::testing::TestParamInfo<EditorCase>& info) { return std::string(info.param.Label); });

} // namespace
