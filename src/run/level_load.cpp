#include "run/level_load.h"

#include <algorithm>
#include <cstdio>

#include "console/prompt.h"
#include "console/screen.h"
#include "dosservices/key_table.h"
#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/console_platform.h"
#include "platform/dos_platform.h"
#include "run/exit.h"
#include "run/level_key.h"
#include "run/startup.h"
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

void WriteListLine(const std::string& line) { CheckFileOperation(platform::WriteTextLine(Run.ListChannel, line)); }

void WriteListHeader() {
    platform::DateTime now = platform::LocalDateTime();
    WriteListLine("| DO NOT DISTURB THESE HEADER LINES");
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

unsigned char* RecordBytes() { return reinterpret_cast<unsigned char*>(Run.RecordBuffer.data()); }

// Moves the first count bytes of the record buffer to or from record
// recordNumber of a channel (action 0 reads, 1 writes; writing 0 bytes cuts
// the file there); returns the bytes moved.
std::uint16_t TransferRecord(std::uint16_t channel, std::uint16_t action, std::int32_t recordNumber,
                             std::uint16_t count, std::uint16_t& eCode) {
    const std::uint16_t recordSize = static_cast<std::uint16_t>(Wildcat.RecordSize);
    const std::int32_t offset = recordNumber * recordSize;
    eCode = 0;
    if (offset == 0) {
        // Offset 0 means "where the channel stands": put it at the start.
        std::int32_t unused = 0;
        ChannelLength(channel, unused, eCode);
        CheckResult(eCode);
    }
    TransferBlock(channel, action, offset, RecordBytes(), count, eCode);
    return count;
}

// A record's name: its count byte and the name's room.
constexpr std::uint16_t NameBytes = 1 + LevelNameLength;

// The load's copy of the records into the new file: a block of whole records
// at a time, in the host where it can be made there.
constexpr std::int32_t LoadBlockBytes = 1 << 20;

struct LoadCopy {
    std::int64_t Bytes = 0;   // copied into the new file so far
    bool SourceEnded = false; // a block came back short: SECLEVEL.OLD has no more
};

void CopyRecordBlock(LoadCopy& copy) {
    const std::int32_t recordSize = Wildcat.RecordSize;
    const std::int32_t asked = std::max<std::int32_t>(1, LoadBlockBytes / recordSize) * recordSize;
    std::int32_t count = asked;
    std::uint16_t eCode = 0;
    const auto at = static_cast<std::int32_t>(copy.Bytes);
    CopyBlock(Run.OldChannel, at, Run.DatChannel, at, count, false, eCode);
    CheckNewFileWrite(eCode);
    copy.Bytes += count;
    if (count < asked) copy.SourceEnded = true;
}

// Takes record recNo of SECLEVEL.OLD into the load: false when it is not
// there whole. Without a new file the record is read whole; with one, the
// records are copied into it a block at a time and only the name is read,
// into the record buffer. A short block or a short name is the end.
bool TakeRecord(std::uint16_t recNo, LoadCopy& copy) {
    const std::int32_t recordSize = Wildcat.RecordSize;
    if (Run.DatChannel == 0) return ReadOldRecord(recNo) == recordSize;
    const std::int64_t end = std::int64_t(recNo + 1) * recordSize;
    if (end > copy.Bytes && !copy.SourceEnded) CopyRecordBlock(copy);
    if (end > copy.Bytes) return false;
    std::uint16_t eCode = 0;
    std::uint16_t count = TransferRecord(Run.OldChannel, ReadBlock, recNo, NameBytes, eCode);
    if (count < NameBytes) return false;
    CheckResult(eCode);
    return true;
}

// The new file holds the loaded records and nothing after them: a piece of a
// record the copy took in past the end is cut off.
void EndLoadCopy(const LoadCopy& copy, std::uint16_t loaded) {
    if (copy.Bytes <= std::int64_t(loaded) * Wildcat.RecordSize) return;
    std::uint16_t eCode = 0;
    TransferRecord(Run.DatChannel, WriteBlock, loaded, 0, eCode);
    CheckNewFileWrite(eCode);
}

} // namespace

std::uint16_t ReadOldRecord(std::int32_t recordNumber) {
    std::uint16_t eCode = 0;
    std::uint16_t count =
        TransferRecord(Run.OldChannel, ReadBlock, recordNumber, static_cast<std::uint16_t>(Wildcat.RecordSize), eCode);
    // A short read is the end of the records, whatever the result word says.
    if (count < Wildcat.RecordSize) return count;
    CheckResult(eCode);
    return count;
}

void CheckNewFileWrite(std::uint16_t eCode) {
    if (eCode == DiskFullCode) RaiseRunTimeError(61, "Disk full: a record could not be written to SECLEVEL.DAT");
    CheckResult(eCode);
}

void PutLevelKey(std::uint16_t entryNumber, const std::string& key) {
    if (key.size() > Run.MaxKeyLen) Run.MaxKeyLen = static_cast<std::uint16_t>(key.size());
    std::uint16_t eCode = 0;
    PutEntry(Run.TableNumber, entryNumber, key, eCode);
    Run.KeyCount = entryNumber;
    CheckResult(eCode);
}

void ShowSizeMismatch(std::int32_t fileBytes) {
    ThreeToneWarning();
    ClearRows(7, 23);
    ScreenColors(31, 0);
    MessageOnRow(10, "OOPS!  I'VE MISCALCULATED THE SIZE OF SECLEVEL.DAT");
    ScreenColors(15, 0);
    MessageOnRow(12, "I figured the record size at" + Number(Wildcat.RecordSize) + " bytes.");
    MessageOnRow(14, "Please notify TADLOW that you have" + Number(Wildcat.MaxConference) + " conferences");
    MessageOnRow(15, "and" + Number(Wildcat.MaxFileArea) + " file areas defined in MAKEWILD.DAT.");
    MessageOnRow(17, "Also tell him that your SECLEVEL.DAT file is" + Number(fileBytes) + " bytes.");
    MessageOnRow(22, "Please NOTE these numbers.  The program will exit in 10 seconds.");
    RestoreOriginalLevels();
    // The list as far as it was written is on the disk while the numbers are read.
    platform::CloseAllTextFiles();
    Run.ListChannel = 0;
    PauseSeconds(10);
    ExitProgram();
}

void LoadLevels() {
    const std::uint16_t recordSize = static_cast<std::uint16_t>(Wildcat.RecordSize);
    // A load that copies reads only the names.
    Run.RecordBuffer.assign(Run.DatChannel != 0 ? NameBytes : recordSize, ' ');

    if (Run.WriteList) {
        CheckFileOperation(platform::CreateTextFile(ListFileName, Run.ListChannel));
        WriteListHeader();
    }

    std::int32_t size = 0;
    std::uint16_t eCode = 0;
    ChannelLength(Run.OldChannel, size, eCode);
    CheckResult(eCode);
    if (size % recordSize != 0) ShowSizeMismatch(size);

    // Without a new file the load only reads: the table is filled before
    // anything is written.
    LoadCopy copy;
    for (std::uint16_t recNo = 0;; ++recNo) {
        CheckForStop();
        if (!TakeRecord(recNo, copy)) {
            if (Run.DatChannel != 0) EndLoadCopy(copy, recNo);
            return;
        }

        std::string key = MakeLevelKey(ReadCountedText(Run.RecordBuffer, 1, LevelNameLength), recNo);
        PutLevelKey(static_cast<std::uint16_t>(recNo + 1), key);
        if (Run.WriteList) WriteListLine(key.substr(0, LevelNameLength));
    }
}
