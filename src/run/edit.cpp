#include "run/edit.h"

#include <cstdio>
#include <exception>

#include "console/screen.h"
#include "errors/error_trap.h"
#include "platform/dosview/dos_platform.h"
#include "platform/terminal/console_charsets.h"
#include "platform/terminal/console_editor.h"
#include "platform/terminal/console_streams.h"
#include "platform/visible_text.h"
#include "run/board_steps.h"
#include "run/level_key.h"
#include "run/modes.h"
#include "run/reorder.h"
#include "run/startup.h"
#include "run/board_job.h"
#include "wildcat/makewild_reader.h"

namespace {

// The mark of the fault notes at the buffer's top, which the next read passes over.
const std::string FaultMark = "#!";

std::string Hex(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    return text;
}

// The one character a code page 437 byte is in the terminal's set, when the
// set has it and it reads back as that byte.
bool LocalCharacter(unsigned char byte, std::string& local) {
    const std::string one(1, static_cast<char>(byte));
    std::string back;
    return platform::Cp437ToLocal(one, local) && platform::LocalToCp437(local, back) && back == one;
}

bool Printable(unsigned char byte) { return byte >= 0x20 && byte != 0x7F; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Trimmed(const std::string& text) {
    const std::size_t end = text.find_last_not_of(" \t");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string Padded(const std::string& text) {
    return text.size() >= LevelNameLength ? text : text + std::string(LevelNameLength - text.size(), ' ');
}

// The stored names of the loaded levels, in SECLEVEL.DAT's order, as their
// records hold them (not padded).
std::vector<std::string> StoredNames() {
    std::vector<std::string> names;
    for (const std::string& record : RecordsOf(Board.DatPath))
        names.push_back(ReadCountedText(record, 1, LevelNameLength));
    return names;
}

std::string ShownName(const std::string& name) { return platform::ShownText(name); }

// The comment lines that head the buffer and --list's order: the board, the
// file and its levels, how a line says a name.
std::string OrderHeader(const char* mode, const std::vector<std::string>& names) {
    std::string text;
    auto line = [&](const std::string& l) { text += l + "\n"; };
    line(std::string("# lvlorder ") + mode + ": the security levels of " + ShownName(Wildcat.BoardName));
    std::string dat;
    if (platform::ResolveDosPath(Board.DatPath, dat)) dat = Board.DatPath;
    line("# in " + dat + " (" + std::to_string(names.size()) + (names.size() == 1 ? " level" : " levels") +
         "), one a line, first to last.");
    line("#");
    return text;
}

const char* const QuotingLines =
    "# A name in double quotes is taken exactly as written, blanks included:\n"
    "# \\\" is a quote, \\\\ a backslash, \\xHH the code page 437 byte HH (a\n"
    "# character this terminal cannot show, or a control code).\n";

std::string BufferText(const std::vector<std::string>& names) {
    std::string text = OrderHeader("--edit", names);
    auto line = [&](const std::string& l) { text += l + "\n"; };
    line("# Move the lines into the order you want, save, and quit the editor.");
    line("# Every level must stay, exactly once: deleting, adding or renaming a");
    line("# level is a fault, and you are asked to edit again. Quitting without");
    line("# saving, saving the order as it is, or an editor that fails changes");
    line("# nothing. Lines that begin with # are comments; blank lines do not count.");
    text += QuotingLines;
    for (const std::string& name : names) line(EditLineFor(name));
    return text;
}

std::string ListText(const std::vector<std::string>& names) {
    std::string text = OrderHeader("--list", names);
    auto line = [&](const std::string& l) { text += l + "\n"; };
    line("# Put the lines in the order you want and give the file to");
    line("# lvlorder --apply FILE. Every level must stay, exactly once. Lines that");
    line("# begin with # are comments; blank lines do not count.");
    text += QuotingLines;
    for (const std::string& name : names) line(EditLineFor(name));
    return text;
}

// The fault notes that head the buffer the operator is given back.
std::string FaultNotes(const ListMatch& match) {
    std::string text = FaultMark + " lvlorder could not use this order:\n";
    for (const ListFault& fault : match.Faults)
        text += FaultMark + "   " + (fault.Line > 0 ? "line " + std::to_string(fault.Line) + ": " : "") +
                ShownName(fault.Text) + "\n";
    return text + FaultMark + "\n";
}

// The buffer as saved, without the fault notes at its top.
std::vector<std::string> WithoutNotes(const std::vector<std::string>& lines, std::size_t& notes) {
    notes = 0;
    while (notes < lines.size() && lines[notes].rfind(FaultMark, 0) == 0) ++notes;
    return std::vector<std::string>(lines.begin() + static_cast<long>(notes), lines.end());
}

// A question on the terminal; the first letter of the answer, upper case
// ("" at end of input or for an empty answer).
std::string Ask(const std::string& question) {
    platform::PrintOutput(question);
    std::string answer;
    bool typed = platform::ReadTypedLine(answer);
    CheckForStop();
    if (!typed) {
        platform::PrintOutput("\n");
        return "\x04"; // end of input
    }
    std::size_t first = answer.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    char c = answer[first];
    return std::string(1, c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
}

} // namespace

std::string EditLineFor(const std::string& name) {
    bool plain =
        !name.empty() && name.front() != ' ' && name.back() != ' ' && name.front() != '#' && name.front() != '"';
    std::string shown;
    for (std::size_t n = 0; n < name.size() && plain; ++n) {
        const auto byte = static_cast<unsigned char>(name[n]);
        std::string local;
        if (byte < 0x80 && Printable(byte))
            shown += name[n];
        else if (byte >= 0x80 && LocalCharacter(byte, local))
            shown += local;
        else
            plain = false;
    }
    if (plain) return shown;
    std::string quoted = "\"";
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        std::string local;
        if (c == '"' || c == '\\')
            quoted += std::string("\\") + c;
        else if (byte < 0x80 && Printable(byte))
            quoted += c;
        else if (byte >= 0x80 && LocalCharacter(byte, local))
            quoted += local;
        else
            quoted += Hex(byte);
    }
    return quoted + "\"";
}

bool ReadEditLine(const std::string& line, EditLine& read, std::string& fault) {
    read = EditLine{};
    const std::string text = Trimmed(line);
    if (text.empty() || text.front() == '#') return true;
    if (text.front() != '"') {
        read.Name = true;
        if (!platform::LocalToCp437(text, read.Text)) read.Text = text; // no text of the set: its bytes
        return true;
    }
    // A quoted name: its characters up to the closing quote, the escapes read.
    std::string name, chunk;
    auto flush = [&]() {
        std::string cp437;
        if (!platform::LocalToCp437(chunk, cp437)) return false;
        name += cp437;
        chunk.clear();
        return true;
    };
    std::size_t at = 1;
    bool closed = false;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            closed = true;
            ++at;
            break;
        }
        if (c != '\\') {
            chunk += c;
            ++at;
            continue;
        }
        if (!flush()) return fault = "the name is no text of the terminal's character set", false;
        const char next = at + 1 < text.size() ? text[at + 1] : '\0';
        if (next == '"' || next == '\\') {
            name += next;
            at += 2;
        } else if (next == 'x' && at + 3 < text.size() + 0 && HexDigit(text[at + 2]) >= 0 &&
                   HexDigit(text[at + 3]) >= 0) {
            name += static_cast<char>(HexDigit(text[at + 2]) * 16 + HexDigit(text[at + 3]));
            at += 4;
        } else {
            return fault = "the quoted name has an escape that is not \\\", \\\\ or \\xHH", false;
        }
    }
    if (!flush()) return fault = "the name is no text of the terminal's character set", false;
    if (!closed) return fault = "the quoted name has no closing \"", false;
    if (at != text.size()) return fault = "there is more after the quoted name", false;
    read.Name = true;
    read.Text = Padded(name);
    return true;
}

ListMatch MatchEditedLines(const std::vector<std::string>& lines, const std::vector<std::string>& names,
                           const std::vector<std::int32_t>& records, std::size_t lineOffset,
                           const std::string& listName) {
    ListMatch match = StartListMatch(names, records, listName);
    std::size_t notes = 0;
    const std::vector<std::string> body = WithoutNotes(lines, notes);
    for (std::size_t n = 0; n < body.size(); ++n) {
        EditLine read;
        std::string fault;
        const std::size_t number = n + 1 + lineOffset;
        if (!ReadEditLine(body[n], read, fault))
            NoteListFault(match, number, fault);
        else if (read.Name)
            MatchListLine(match, number, read.Text);
    }
    ListComplete(match);
    return match;
}

namespace {

// The buffer of an edit, and what is known of it for its end.
struct EditSession {
    platform::PrivateBuffer Buffer;
    std::string First;       // the text it was given first
    bool KeepAlways = false; // the editor was ended by a signal: what it left is kept as it is
};

// A word as a POSIX shell takes it back: as it is where it is plain, else in
// single quotes.
std::string ShellWord(const std::string& text) {
    const bool plain = !text.empty() && text.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789_./-+=:,@%") == std::string::npos;
    if (plain) return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The buffer holds text, and nothing else, as far as it can be read.
bool BufferHoldsOnly(const platform::PrivateBuffer& buffer, const std::string& text) {
    std::vector<std::string> lines;
    bool more = false;
    if (platform::ReadPrivateBuffer(buffer, EditLineLimit, EditMostLines, lines, more) || more) return false;
    std::string saved;
    for (const std::string& line : lines) saved += line + "\n";
    return saved == text;
}

// The end of an edit whose order was not applied: a buffer that holds more
// than it was given is kept for the operator, and named with the command
// that applies it; one left as it was goes.
void EndUnapplied(EditSession& edit) {
    if (!edit.Buffer.Held()) return;
    if (!edit.KeepAlways && BufferHoldsOnly(edit.Buffer, edit.First)) return platform::RemovePrivateBuffer(edit.Buffer);
    platform::KeepPrivateBuffer(edit.Buffer);
    std::string apply = "lvlorder ";
    if (!Wildcat.BoardDirectory.empty()) apply += "--board " + ShellWord(Wildcat.BoardDirectory) + " ";
    apply += "--apply " + ShellWord(edit.Buffer.Path);
    Run.ClosingNote =
        platform::VisibleText("lvlorder: the edit is kept in " + edit.Buffer.Path + "; " + apply + " applies it") +
        "\n";
}

// The editor on the buffer; one that fails ends the run with nothing changed.
void EditBuffer(EditSession& edit) {
    const platform::EditorEnd end = platform::RunEditor(edit.Buffer.Path);
    CheckForStop();
    if (end.How == platform::EditorEnding::Killed) {
        edit.KeepAlways = true;
        Refuse("the editor was ended by signal " + std::to_string(end.Signal) + " -- nothing done.");
    }
    if (end.How == platform::EditorEnding::NotStarted) Refuse("the editor could not be started -- nothing done.");
    if (end.Status != 0)
        Refuse("the editor ended with exit status " + std::to_string(end.Status) + " -- nothing done.");
}

void ReportFaults(const ListMatch& match) {
    platform::PrintError("lvlorder: the edited order cannot be used:\n");
    for (const ListFault& fault : match.Faults)
        platform::PrintError(std::string("  ") + (fault.Line > 0 ? "line " + std::to_string(fault.Line) + ": " : "") +
                             ShownName(platform::VisibleOnScreen(fault.Text)) + "\n");
}

// The operator's own buffer again, under the faults, numbered as it will stand.
std::string NextBuffer(const std::vector<std::string>& lines, const TableLevels& levels, std::size_t faults) {
    const ListMatch again = MatchEditedLines(lines, levels.Names, levels.Records, faults + 2);
    std::string text = FaultNotes(again);
    std::size_t notes = 0;
    for (const std::string& line : WithoutNotes(lines, notes)) text += line + "\n";
    return text;
}

// After a fault: true to edit again (e, or Enter), false to stop (q,
// Escape, the end of input); anything else is asked again.
bool EditAgain() {
    for (;;) {
        const std::string answer = Ask("Edit again? [E/q] ");
        if (answer.empty() || answer == "E") return true;
        if (answer == "Q" || answer == "\x1b" || answer == "\x04") return false;
        platform::PrintOutput("Please answer e to edit the order again, or q to stop (your edit is kept).\n");
    }
}

// Edits until the buffer is whole (true, sources in its order) or was left
// as it was (false); a fault the operator does not go back to ends the run.
bool EditUntilWhole(EditSession& edit, const TableLevels& levels, std::vector<std::int32_t>& sources) {
    for (;;) {
        EditBuffer(edit);
        std::vector<std::string> lines;
        bool more = false;
        Check(platform::ReadPrivateBuffer(edit.Buffer, EditLineLimit, EditMostLines, lines, more));
        std::string saved;
        for (const std::string& line : lines) saved += line + "\n";
        if (saved == edit.First) return false;
        std::size_t notes = 0;
        WithoutNotes(lines, notes);
        ListMatch match = MatchEditedLines(lines, levels.Names, levels.Records, notes);
        if (more) NoteListFault(match, lines.size() + 1, "the buffer is too long; the rest is not read");
        if (match.Faults.empty()) {
            sources = match.Sources;
            return true;
        }
        ReportFaults(match);
        if (!EditAgain()) Refuse("the edited order was not applied -- nothing done.");
        Check(platform::RefillPrivateBuffer(edit.Buffer, NextBuffer(lines, levels, match.Faults.size())));
    }
}

// The order chosen in the edit applied (or, in a dry run, shown); false when
// the operator keeps SECLEVEL.OLD and nothing is applied.
bool ApplyEdited(const std::vector<std::int32_t>& sources, bool replaceOld, bool dryRun) {
    // A dry run asks nothing: it says the backup would be replaced.
    if (dryRun) replaceOld = true;
    if (Moved(sources) != 0 && !replaceOld && FileIsPresent(Board.OldPath) && !OldIsACopyOfTheLevels()) {
        const std::string answer = Ask("Replace the backup SECLEVEL.OLD? [y/N] ");
        // The end of input is no answer: the edit is refused, as at "Edit again?".
        if (answer == "\x04") Refuse("SECLEVEL.OLD was kept -- nothing done.");
        // N, Enter, Escape or anything but y: the operator's no.
        if (answer != "Y") {
            platform::PrintOutput("SECLEVEL.OLD was kept: the edited order was not applied, nothing changed\n");
            return false;
        }
        replaceOld = true;
    }
    ApplyOrder(sources, replaceOld, dryRun, "the edit");
    return true;
}

} // namespace

void EditOrder(bool replaceOld, bool dryRun) {
    FindBoard(BoardUseFor(dryRun)); // the lock for the whole edit
    LoadFromLevelFile();
    const TableLevels levels = ReadTableLevels();

    EditSession edit;
    try {
        edit.First = BufferText(StoredNames());
        Check(platform::CreatePrivateBuffer(edit.First, edit.Buffer));
        std::vector<std::int32_t> sources;
        if (!EditUntilWhole(edit, levels, sources)) {
            platform::RemovePrivateBuffer(edit.Buffer);
            platform::PrintOutput("The order was left as it was: nothing to do, nothing changed\n");
            return;
        }
        const bool applied = ApplyEdited(sources, replaceOld, dryRun);
        // Applied, or the order SECLEVEL.DAT has already: the buffer has
        // served. A dry run's is kept, to be applied, and so is one whose
        // order the operator did not let replace SECLEVEL.OLD.
        if (!applied || (dryRun && Moved(sources) != 0))
            EndUnapplied(edit);
        else
            platform::RemovePrivateBuffer(edit.Buffer);
    } catch (...) {
        // A job that stands applied the order, whatever stopped the run after it.
        if (Board.Stage == BoardStage::Standing || Board.Stage == BoardStage::Finished)
            platform::RemovePrivateBuffer(edit.Buffer);
        else
            EndUnapplied(edit);
        throw;
    }
}

void ListOrder() {
    FindBoard(BoardUse::HeldForReading);
    platform::PrintOutput(ListText(StoredNames()));
}
