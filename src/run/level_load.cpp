#include "run/level_load.h"

#include <cmath>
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

// Moves the record buffer to or from record recordNumber of a channel
// (action 0 reads, 1 writes); returns the bytes moved.
std::uint16_t TransferRecord(std::uint16_t channel, std::uint16_t action, std::int32_t recordNumber,
                             std::uint16_t& eCode) {
    const std::uint16_t recordSize = static_cast<std::uint16_t>(Wildcat.RecordSize);
    const std::int32_t offset = recordNumber * recordSize;
    eCode = 0;
    if (offset == 0) {
        // Offset 0 means "where the channel stands": put it at the start.
        std::int32_t unused = 0;
        ChannelLength(channel, unused, eCode);
        if (eCode != 0) EnterErrorTrap();
    }
    std::uint16_t count = recordSize;
    TransferBlock(channel, action, offset, RecordBytes(), count, eCode);
    return count;
}

} // namespace

std::uint16_t ReadOldRecord(std::int32_t recordNumber) {
    std::uint16_t eCode = 0;
    std::uint16_t count = TransferRecord(Run.OldChannel, 0, recordNumber, eCode);
    // A short read is the end of the records, whatever the result word says.
    if (count < Wildcat.RecordSize) return count;
    if (eCode != 0) EnterErrorTrap();
    return count;
}

void WriteNewRecord(std::int32_t recordNumber) {
    std::uint16_t eCode = 0;
    std::uint16_t count = TransferRecord(Run.DatChannel, 1, recordNumber, eCode);
    if (eCode != 0) EnterErrorTrap();
    // A write that moves less than the record is a full disk, not a copy.
    if (count < Wildcat.RecordSize) RaiseRunTimeError(61, "Disk full: a record could not be written to SECLEVEL.DAT");
}

void PutLevelKey(std::uint16_t entryNumber, const std::string& key) {
    if (key.size() > Run.MaxKeyLen) Run.MaxKeyLen = static_cast<std::uint16_t>(key.size());
    std::uint16_t eCode = 0;
    PutEntry(1, entryNumber, key, eCode);
    Run.KeyCount = entryNumber;
    if (eCode != 0) EnterErrorTrap();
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
    Run.RecordBuffer.assign(recordSize, ' ');

    if (Run.WriteList) {
        CheckFileOperation(platform::CreateTextFile(ListFileName, Run.ListChannel));
        WriteListHeader();
    }

    std::int32_t size = 0;
    std::uint16_t eCode = 0;
    ChannelLength(Run.OldChannel, size, eCode);
    if (eCode != 0) EnterErrorTrap();
    if (size % recordSize != 0) ShowSizeMismatch(size);

    for (std::uint16_t recNo = 0;; ++recNo) {
        CheckForStop();
        if (ReadOldRecord(recNo) < recordSize) return;
        // Without a new file the load only reads: the table is filled before
        // anything is written.
        if (Run.DatChannel != 0) WriteNewRecord(recNo);

        std::string key = MakeLevelKey(ReadCountedText(Run.RecordBuffer, 1, LevelNameLength), recNo);
        PutLevelKey(static_cast<std::uint16_t>(recNo + 1), key);
        if (Run.WriteList) WriteListLine(key.substr(0, LevelNameLength));
    }
}
