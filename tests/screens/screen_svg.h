#pragma once
// A picture of a terminal screen, cell by cell, and its SVG drawing: the
// pictures of the program's screens in doc/screens are made from the real
// program's screen read through the terminal harness.

#include <string>
#include <vector>

namespace e2e {
class PtyScreen;
}

namespace screens {

struct Rgb {
    int Red = 0, Green = 0, Blue = 0;
    bool operator==(const Rgb&) const = default;
};

struct PictureCell {
    std::string Text; // UTF-8; "" for an empty cell (drawn as a blank)
    Rgb Foreground, Background;
    bool Bold = false;
    bool RightHalf = false; // the second column of a wide character: no text of its own
};

struct ScreenPicture {
    int Rows = 0, Columns = 0;
    std::vector<PictureCell> Cells;      // row by row
    int CursorRow = 0, CursorColumn = 0; // 1-based; 0: no cursor drawn

    PictureCell& At(int row, int column) { return Cells[static_cast<std::size_t>((row - 1) * Columns + column - 1)]; }
    const PictureCell& At(int row, int column) const {
        return Cells[static_cast<std::size_t>((row - 1) * Columns + column - 1)];
    }
};

// The first rows of a screen as the terminal shows them: reverse video is
// resolved into the colours, and the cursor is kept when it is visible and
// within those rows.
ScreenPicture CaptureScreen(const e2e::PtyScreen& screen, int rows);

// Text for XML character data and attribute values: markup characters as
// entities, characters XML does not allow as U+FFFD.
std::string XmlEscaped(const std::string& utf8);

// The picture as an SVG document: a <rect> for each run of cells of one
// background colour on a row, and a <text> for each run of cells of one
// colour and weight that holds more than blanks, each character in it placed
// at its cell, in a monospace font. title names the picture (its <title>).
std::string PictureSvg(const ScreenPicture& picture, const std::string& title);

constexpr int CellWidth = 10, CellHeight = 20;

} // namespace screens
