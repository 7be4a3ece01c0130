#include "run/main_sequence.h"

#include <new>
#include <string>
#include <vector>

#include "console/prompt.h"
#include "console/screen.h"
#include "dosservices/path_search.h"
#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/dosview/dos_platform.h"
#include "platform/visible_text.h"
#include "run/board_job.h"
#include "run/board_steps.h"
#include "run/exit.h"
#include "run/level_key.h"
#include "run/level_load.h"
#include "run/list_match.h"
#include "run/modes.h"
#include "run/reorder.h"
#include "run/startup.h"
#include "wildcat/makewild_reader.h"

namespace {

// The question on its row, and the answer: "Y", "N" or Escape.
std::string AskYesNo(int row, const std::string& question) {
    MessageOnRow(row, question);
    return AskKey("YN");
}

// The edited SECLEVEL.LST followed: the records rewritten in its order and
// the job committed, or, for a list that breaks its rules, the refusal and
// SECLEVEL.DAT kept as it is.
void FollowList() {
    RewriteFromList();
    if (Run.FormatError) {
        Run.ExitStatus = 1; // a refused list: nothing done
        ScreenColors(PcColor::White, PcColor::Black);
        MessageOnRow(ScreenRow::Middle,
                     std::string(ListFileName) + " file is NOT in the correct format - nothing done.");
        MessageOnRow(ScreenRow::Lower, platform::VisibleOnScreen(Run.FormatFault));
    }
    CloseRecordChannels(!Run.FormatError);
    // The list has been followed and the new file is on disk: the list has done its work.
    if (!Run.FormatError) CheckListOperation(platform::DeleteFile(ListFileName));
}

// Whether following SECLEVEL.LST would put back the order SECLEVEL.OLD keeps,
// as the list the menu's run wrote before a sort does: the list whole against
// SECLEVEL.DAT, another order than SECLEVEL.DAT's, and SECLEVEL.DAT's records
// in that order exactly SECLEVEL.OLD's. What cannot be read gives no hint:
// the run's own checks come after the question and say what is wrong.
bool ListUndoesTheLastRun() {
    if (!FileIsPresent(Board.OldPath)) return false;
    try {
        // The two files first: where they are the same (after [M] or [Q]) no
        // order can undo anything, and the list is not read.
        const std::vector<std::string> now = RecordsOf(Board.DatPath), old = RecordsOf(Board.OldPath);
        if (now.empty() || now.size() != old.size() || now == old) return false;
        std::vector<std::string> lines;
        bool more = false;
        if (platform::ReadTextLines(ListFileName, true, ListHeaderLimit, ListHeaderLines + MaxLevels + 1, lines,
                                    more) ||
            more || lines.size() < ListHeaderLines)
            return false;
        std::vector<std::string> names;
        std::vector<std::int32_t> records;
        for (const std::string& record : now) {
            names.push_back(PaddedName(ReadCountedText(record, 1, LevelNameLength)));
            records.push_back(static_cast<std::int32_t>(records.size()));
        }
        ListMatch match = StartListMatch(names, records);
        for (std::size_t n = 1; n <= lines.size(); ++n)
            if (n <= ListHeaderLines ? !MatchListHeader(match, n, lines[n - 1])
                                     : !MatchListLine(match, n, lines[n - 1]))
                return false;
        if (!ListComplete(match) || Moved(match.Sources) == 0) return false;
        for (std::size_t place = 0; place < old.size(); ++place)
            if (now[static_cast<std::size_t>(match.Sources[place])] != old[place]) return false;
        return true;
    } catch (const RunTimeError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The title screen, MAKEWILD.DAT read (a 4.x board only), the board's paths
// and its lock: nothing of the board has been looked at before.
void FindTheBoard() {
    SetTitleLines();
    DrawFrame();

    ReadWildcatConfig();

    if (Wildcat.ConfigVersion != 4) Warn("Unsupported Wildcat! version - works with Wildcat! 4.x ONLY!");

    SetBoardPaths();
    LockBoard();
    CheckNothingInTheWay();
}

// The two questions before anything is changed: whether to follow a
// SECLEVEL.LST that stands (N deletes it), and, for the menu's run, whether
// the previous SECLEVEL.OLD may be replaced once the new SECLEVEL.DAT stands
// (until then it stays as it is); SECLEVEL.DAT checked between them.
void AskBeforeTheJob() {
    if (FileIsPresent(ListFileName)) {
        // A row of its own under the question, before it, so that the cursor
        // waits at the question's end.
        if (ListUndoesTheLastRun())
            MessageOnRow(ScreenRow::Upper + 1, "Its order is the one SECLEVEL.OLD keeps: Y would undo the last sort.");
        if (AskYesNo(ScreenRow::Upper,
                     std::string(ListFileName) + " found ... Sort SECLEVEL.DAT to match it? [Y/N]: ") == "Y")
            Run.ListMode = true;
        else
            CheckListOperation(platform::DeleteFile(ListFileName));
    }

    // (A SECLEVEL.DAT a stopped run left under OutPath is put back by the check.)
    if (!FileIsPresent(Board.DatPath) && !FileIsPresent(Board.OutPath))
        Warn(TextWithPath("Unable to locate: ", Board.DatPath, " -- nothing done."));
    CheckLevelFile(BoardUse::LockedForWriting);

    if (FileIsPresent(Board.OldPath)) {
        NoteOldBeforeTheJob(true);
        if (!Run.ListMode) {
            ScreenColors(PcColor::White, PcColor::Black);
            if (AskYesNo(ScreenRow::Middle,
                         TextWithPath("", Board.OldPath, " already exists, OK to delete? [Y/N]: ")) != "Y")
                ExitProgram();
        }
    }
}

} // namespace

void SetTitleLines() {
    Console.TitleLine1 =
        std::string(" LVLORDER version 0.51") + static_cast<char>(225) + "eta, for Wildcat 4.x BBS data files ";
    Console.TitleLine2 = " Puts the security levels of SECLEVEL.DAT in the order you choose ";
    Console.TitleLine3 = " Written by the lvlorder developers";
}

void RunMainSequence() {
    FindTheBoard();
    AskBeforeTheJob();
    // The screen run begins its job before the load, the modes after it
    // (run/modes.cpp): every question has been answered here, and the load
    // writes the SECLEVEL.LST the operator then edits; a mode only knows
    // after the load and its checks (an order already as it is, a list with
    // faults) whether there is a job at all.
    BeginJob();
    // A list run follows the list it found; the menu's run writes a fresh one.
    LoadLevels(Run.ListMode ? FreshList::NotWritten : FreshList::Written);
    if (Run.ListMode)
        FollowList();
    else
        ChooseReorder();
    ExitProgram();
}
