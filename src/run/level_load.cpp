#include "run/level_load.h"

#include <algorithm>
#include <cstdio>

#include "console/prompt.h"
#include "console/screen.h"
#include "dosservices/key_table.h"
#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/terminal/console_clock.h"
#include "platform/dosview/dos_platform.h"
#include "run/board_steps.h"
#include "run/exit.h"
#include "run/level_key.h"
#include "run/startup.h"
#include "run/board_job.h"
#include "wildcat/makewild_reader.h"

namespace {

std::string Number(long long value) { return " " + std::to_string(value); }

// "MM-DD-YYYY" and "HH:MM:SS", the time rounded to the nearest second.
std::string ListDate(const platform::DateTime& now) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", now.Month, now.Day, now.Year);
    return text;
}

std::string ListTime(const platform::DateTime& now) {
    int seconds = now.Hour * 3600 + now.Minute * 60 + now.Second + (now.Hundredths >= 50 ? 1 : 0);
    if (seconds >= 86400) seconds = 86399; // the date has been taken already
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

void WriteListLine(const std::string& line) { CheckListOperation(platform::WriteTextLine(Run.ListChannel, line)); }

void WriteListHeader() {
    platform::DateTime now = platform::LocalDateTime();
    WriteListLine(ListFirstHeaderLine);
    WriteListLine("| ");
    WriteListLine("| USE A TEXT EDITOR TO PLACE THE SECURITY LEVELS");
    WriteListLine("| IN THE ORDER YOU'D LIKE TO HAVE THEM DISPLAYED.");
    WriteListLine("| ");
    WriteListLine("| DO NOT REMOVE OR RENAME ANY OF THEM, AND");
    WriteListLine("| DO NOT ADD ANY NEW SECURITY LEVELS.");
    WriteListLine("| ");
    WriteListLine("| " + Wildcat.BoardName + " SECURITY LEVELS as of " + ListDate(now) + " at " + ListTime(now));
    WriteListLine("| ");
    WriteListLine("|" + std::string(74, '='));
}

// A record's name: its count byte and the name's room. The load reads only
// the names: the records themselves go into the new file in the order chosen,
// or in their own order when the run keeps a copy (see KeepLoadedCopy).
constexpr std::uint16_t NameBytes = 1 + LevelNameLength;

// The length of SECLEVEL.OLD is asked again before each block of records
// this long: a record is in the load only when the file held it whole at the
// last asking, so a file cut under the load ends at its last whole record.
constexpr std::int32_t LengthCheckBytes = 1 << 20;

struct LoadEnd {
    std::int64_t Length = 0;    // SECLEVEL.OLD's length when last asked
    std::int64_t CheckedTo = 0; // the records that end by here are judged by it
};

std::int64_t LevelFileLength() {
    std::int32_t size = 0;
    std::uint16_t eCode = 0;
    platform::Failure why;
    ChannelLength(Board.OldChannel, size, eCode, why);
    CheckResult(eCode, why);
    return static_cast<std::uint32_t>(size);
}

// Takes the name of record recNo of SECLEVEL.OLD into the record buffer:
// false when the record is not there whole. Record 0 is read at offset 0,
// which means "where the channel stands": the start, where the asking of the
// length that always comes before it leaves the channel.
bool TakeRecord(std::uint16_t recNo, LoadEnd& end) {
    const std::int64_t recordSize = Wildcat.RecordSize;
    const std::int64_t start = recNo * recordSize;
    if (start + recordSize > end.CheckedTo) {
        end.Length = LevelFileLength();
        end.CheckedTo = start + std::max<std::int64_t>(1, LengthCheckBytes / recordSize) * recordSize;
    }
    if (start + recordSize > end.Length) return false;
    std::uint16_t count = NameBytes;
    std::uint16_t eCode = 0;
    platform::Failure why;
    TransferBlock(Board.OldChannel, ReadBlock, static_cast<std::int32_t>(start),
                  reinterpret_cast<unsigned char*>(Run.RecordBuffer.data()), count, eCode, why);
    // A short read is the end of the records, whatever the result word says.
    if (count < NameBytes) return false;
    CheckResult(eCode, why);
    return true;
}

// The key put as entry entryNumber of the table, which then holds that many.
void PutLevelKey(std::uint16_t entryNumber, const std::string& key) {
    if (key.size() > Run.MaxKeyLen) Run.MaxKeyLen = static_cast<std::uint16_t>(key.size());
    std::uint16_t eCode = 0;
    PutEntry(Run.TableNumber, entryNumber, key, eCode);
    Run.KeyCount = entryNumber;
    CheckResult(eCode);
}

// The screen for a SECLEVEL.DAT that is not a whole number of records of
// the size MAKEWILD.DAT gives: the numbers to report, the original kept, the exit.
[[noreturn]] void ShowSizeMismatch(std::int64_t fileBytes) {
    Run.ExitStatus = 1;
    ThreeToneWarning();
    ClearRows(ScreenRow::WorkTop, ScreenRow::WorkBottom);
    ScreenColors(PcColor::White + PcColor::Blinking, PcColor::Black);
    MessageOnRow(ScreenRow::Upper, "OOPS!  I'VE MISCALCULATED THE SIZE OF SECLEVEL.DAT");
    ScreenColors(PcColor::White, PcColor::Black);
    MessageOnRow(ScreenRow::Middle, "I figured the record size at" + Number(Wildcat.RecordSize) + " bytes.");
    MessageOnRow(ScreenRow::Lower,
                 "Please notify TADLOW that you have" + Number(Wildcat.MaxConference) + " conferences");
    MessageOnRow(15, "and" + Number(Wildcat.MaxFileArea) + " file areas defined in MAKEWILD.DAT.");
    MessageOnRow(17, "Also tell him that your SECLEVEL.DAT file is" + Number(fileBytes) + " bytes.");
    MessageOnRow(22, "Please NOTE these numbers.  The program will exit in 10 seconds.");
    RestoreOriginalLevels();
    // The list as far as it was written is on the disk while the numbers are read.
    if (Run.ListChannel != 0) PutListInPlace();
    PauseSeconds(10);
    ExitProgram();
}

} // namespace

void CheckListOperation(const platform::Failure& why) {
    if (!why) return;
    // The reason alone: the failure's words without the file the layer names
    // (the list itself, or the name it is written under).
    platform::Failure reason = why;
    reason.Doing.clear();
    reason.Path.clear();
    const std::string words = reason.Text();
    if (Console.Silent || words.empty()) Fail(why);
    Fail(why, std::string(ListFileName) + ": " + words);
}

void PutListInPlace() {
    CheckListOperation(platform::SyncTextFile(Run.ListChannel));
    const int channel = Run.ListChannel;
    Run.ListChannel = 0;
    CheckListOperation(platform::CloseTextFile(channel));
    CheckListOperation(platform::ReplaceFile(ListWorkName, ListFileName));
    Run.ListUnfinished = false;
}

void LoadLevels(FreshList list) {
    const std::uint16_t recordSize = static_cast<std::uint16_t>(Wildcat.RecordSize);
    Run.RecordBuffer.assign(NameBytes, ' ');

    const bool writeList = list == FreshList::Written;
    if (writeList) {
        // Written under a name of its own until it is whole (PutListInPlace).
        Run.ListUnfinished = true;
        CheckListOperation(platform::CreateTextFile(ListWorkName, Run.ListChannel));
        WriteListHeader();
    }

    std::int32_t length = 0;
    std::uint16_t eCode = 0;
    platform::Failure why;
    ChannelLength(Board.OldChannel, length, eCode, why);
    CheckResult(eCode, why);
    // The size in 64 bits, from the open file: it must be the size the check
    // found, or another program is writing it.
    platform::FileFacts now;
    CheckResult(platform::HandleFacts(Board.OldChannel, now));
    if (now.Bytes != Board.LevelFacts.Bytes) WarnChanged();
    const std::int64_t size = now.Bytes;
    if (size % recordSize != 0) ShowSizeMismatch(size);

    // The load only reads: nothing is written to the new file before the
    // table is filled and the order chosen.
    LoadEnd end;
    for (std::uint16_t recNo = 0;; ++recNo) {
        CheckForStop();
        if (!TakeRecord(recNo, end)) {
            // A record more or fewer than the check found: another program's.
            if (std::int64_t{recNo} * recordSize != Board.LevelFacts.Bytes) WarnChanged();
            return;
        }

        std::string key = MakeLevelKey(ReadCountedText(Run.RecordBuffer, 1, LevelNameLength), recNo);
        PutLevelKey(static_cast<std::uint16_t>(recNo + 1), key);
        if (writeList) WriteListLine(key.substr(0, LevelNameLength));
    }
}
