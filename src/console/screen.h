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

struct ConsoleState {
    std::int16_t ScreenRows = 0; // rows the frame spans; set by every SetScreenColors (24 when the display gives none)
    std::int16_t ForeColor = 0;  // foreground asked for (0-31, 16 up blinking); the one applied after SetScreenColors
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

DisplayState DisplayProbe();
void SetScreenColors();
void DrawFrame();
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
// Colours asked for and normalised: ForeColor and BackColor set, SetScreenColors.
void ScreenColors(int fore, int back);

// The console operations. A failure raises its run-time error (5 for a cursor
// outside the text window); a stop signal that has arrived ends the run.
void MoveCursor(int row, int column = 0);
void SetCursorVisible(bool visible);
void SetColors(int fore, int back);
void WriteText(const std::string& text, bool endLine = false);
void SetTextWindow(int top = 0, int bottom = 0);
void ClearTextWindow();

// Ends the run through the orderly exit when a stop signal has arrived.
void CheckForStop();
