#pragma once
// The framed text screen: display probe, colours, frame, cleared rows and the
// centred message line, and the console operations as the program uses them.

#include <cstdint>
#include <string>

// What the display probe found. On a terminal: the terminal's rows (25 when it
// gives none) and columns, colour equipment when it shows colours, text mode 3.
struct DisplayState {
    std::uint16_t VideoMode = 0;       // the video mode; 3 (80x25 colour text) on a terminal
    std::uint16_t TextColumns = 0;     // character columns
    std::uint16_t TextRows = 0;        // character rows on screen
    std::uint16_t AdapterMemoryKB = 0; // EGA/VGA memory; 0 on a terminal
    std::uint16_t AdapterFlags = 0;    // the bits below
};

constexpr std::uint16_t ColorEquipment = 0x80;
constexpr std::uint16_t HerculesGraphics = 0x40;
constexpr std::uint16_t VgaMono = 0x20;
constexpr std::uint16_t VgaColor = 0x10;
constexpr std::uint16_t EgaMono = 0x08;
constexpr std::uint16_t EgaColor = 0x04;
constexpr std::uint16_t MonoTextMemory = 0x02;
constexpr std::uint16_t ColorTextMemory = 0x01;

// The PC's sixteen text colours, and the bit that makes a foreground blink.
namespace PcColor {
constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6, LightGray = 7;
constexpr int DarkGray = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11, LightRed = 12, LightMagenta = 13,
              Yellow = 14, White = 15;
constexpr int Blinking = 16;
} // namespace PcColor

// The rows of the framed screen that the runs write on (the titles above them).
namespace ScreenRow {
constexpr int WorkTop = 7;      // the first row under the titles
constexpr int WorkBottom = 23;  // the last row inside the frame
constexpr int Upper = 10;       // the list question, the sort's status, a heading
constexpr int Middle = 12;      // a warning, the update's status, the SECLEVEL.OLD question
constexpr int Lower = 14;       // the closing line, the second line of a refusal
constexpr int Restore = 19;     // what the exit did to SECLEVEL.DAT
constexpr int FailureText = 20; // the failure screen: the failure's own words,
constexpr int Traceback = 21;   // the run-time error's number,
constexpr int Notice = 22;      // the notice (or the disk text),
constexpr int Countdown = 23;   // the wait before the exit
} // namespace ScreenRow

struct ConsoleState {
    std::int16_t ScreenRows = 0; // rows the frame spans; set by every ScreenColors (24 when the display gives none)
    std::int16_t ForeColor = 0;  // foreground asked for (0-31, 16 up blinking); the one applied after ScreenColors
    std::int16_t BackColor = 0;  // background asked for (0-7); likewise
    std::string TitleLine1;      // the title lines DrawFrame centres on rows 2-4; an empty one is not drawn
    std::string TitleLine2;
    std::string TitleLine3;
    std::int16_t SeparatorRow = 0; // the row of the line under the titles; 0 until DrawFrame
    // No screen: a run from the command line draws nothing, and its pauses
    // and beeps are skipped. Stop signals are still seen.
    bool Silent = false;
};
extern ConsoleState Console;

// What the terminal shows, as a PC display would report it (see DisplayState).
DisplayState DisplayProbe();
// The frame round the whole screen in the normal colours, the title lines
// centred on rows 2-4 and the separator under the last of them.
void DrawFrame();
// The rows firstRow to lastRow blanked inside the frame (columns 2-78).
void ClearRows(std::int16_t firstRow, std::int16_t lastRow);
// The message line: text (cut to 76 characters) centred on the cursor's row.
void MessageLine(std::string text);

// The message line on a row.
void MessageOnRow(int row, const std::string& text);

// before + path + after, the DOS path shortened in its middle where the whole
// would pass the message line's 76 columns: the drive, the first directory,
// "...", then as many of the last directories as fit and the file name
// ("C:\SRV\...\WILDCAT_DATA\SECLEVEL.OLD"). A text that fits comes back as
// it is.
std::string TextWithPath(const std::string& before, const std::string& path, const std::string& after);
// The colours for what is shown next, as the display can show them: on a
// monochrome display normal, bright, blinking bright or reversed; on a colour
// one the bright and normal texts in yellow and light cyan, on blue. The
// screen's rows (ScreenRows) are taken again from the display.
void ScreenColors(int fore, int back);

// The console as the program's screen uses it; without a screen (Silent)
// each does nothing but look for a stop. A failure raises its run-time error
// (5 for a cursor outside the text window); a stop signal that has arrived
// ends the run (CursorTo, ShowText, EndTextLine).
// The cursor to a row and column of the text window; column 0 keeps the
// column, row 0 the row.
void CursorTo(int row, int column = 0);
void ShowCursor();
void HideCursor();
// The colours of what is shown next, as given (ScreenColors adjusts them to the display).
void TextColors(int fore, int back);
// Text at the cursor, which moves on behind it.
void ShowText(const std::string& text);
// The cursor to column 1 of the next row; on the text window's last row the
// window scrolls up by one row instead.
void EndTextLine();
// The rows that scroll; 0, 0 the whole screen.
void TextWindow(int top = 0, int bottom = 0);
// The text window blanked in the current background colour, the cursor at its top left.
void ClearWindow();

// Ends the run through the orderly exit when a stop signal has arrived.
void CheckForStop();
