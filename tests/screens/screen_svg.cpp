#include "screens/screen_svg.h"

#include "e2e/pty_screen.h"

#include <cstdio>
#include <string>

namespace screens {

namespace {

Rgb ToRgb(const e2e::CellColor& c) { return {c.Red, c.Green, c.Blue}; }

std::string Hex(const Rgb& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.Red & 0xff, c.Green & 0xff, c.Blue & 0xff);
    return text;
}

std::string Num(int n) { return std::to_string(n); }

} // namespace

ScreenPicture CaptureScreen(const e2e::PtyScreen& screen, int rows) {
    ScreenPicture picture;
    picture.Rows = rows;
    picture.Columns = screen.Columns();
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= picture.Columns; ++c) {
            VTermScreenCell cell = screen.Cell(r, c);
            PictureCell p;
            p.Text = screen.CellText(r, c);
            p.RightHalf = cell.chars[0] == static_cast<uint32_t>(-1);
            p.Foreground = ToRgb(screen.Foreground(r, c));
            p.Background = ToRgb(screen.Background(r, c));
            if (cell.attrs.reverse) std::swap(p.Foreground, p.Background);
            p.Bold = cell.attrs.bold != 0;
            picture.Cells.push_back(p);
        }
    }
    auto [row, column] = screen.Cursor();
    if (screen.CursorVisible() && row >= 1 && row <= rows && column >= 1 && column <= picture.Columns) {
        picture.CursorRow = row;
        picture.CursorColumn = column;
    }
    return picture;
}

std::string XmlEscaped(const std::string& utf8) {
    std::string out;
    for (char ch : utf8) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // XML 1.0 allows no control character but tab, line feed and
            // carriage return, not even as a character reference.
            if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r')
                out += "\xEF\xBF\xBD";
            else
                out += ch;
        }
    }
    return out;
}

std::string PictureSvg(const ScreenPicture& picture, const std::string& title) {
    const int width = picture.Columns * CellWidth, height = picture.Rows * CellHeight;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(width) + "\" height=\"" + Num(height) +
           "\" viewBox=\"0 0 " + Num(width) + " " + Num(height) + "\" role=\"img\">\n";
    svg += "<title>" + XmlEscaped(title) + "</title>\n";

    svg += "<g shape-rendering=\"crispEdges\">\n";
    for (int r = 1; r <= picture.Rows; ++r) {
        for (int c = 1; c <= picture.Columns;) {
            const Rgb& bg = picture.At(r, c).Background;
            int end = c;
            while (end <= picture.Columns && picture.At(r, end).Background == bg) ++end;
            svg += "<rect x=\"" + Num((c - 1) * CellWidth) + "\" y=\"" + Num((r - 1) * CellHeight) + "\" width=\"" +
                   Num((end - c) * CellWidth) + "\" height=\"" + Num(CellHeight) + "\" fill=\"" + Hex(bg) + "\"/>\n";
            c = end;
        }
    }
    if (picture.CursorRow > 0) {
        const PictureCell& under = picture.At(picture.CursorRow, picture.CursorColumn);
        svg += "<rect x=\"" + Num((picture.CursorColumn - 1) * CellWidth) + "\" y=\"" +
               Num(picture.CursorRow * CellHeight - 3) + "\" width=\"" + Num(CellWidth) + "\" height=\"2\" fill=\"" +
               Hex(under.Foreground) + "\"/>\n";
    }
    svg += "</g>\n";

    // Each character is a <tspan> at its cell, so that the columns hold
    // whatever the advance of the font that draws them (renderers differ in
    // what else they honour: a list of positions, textLength). Blanks are
    // left out; the rectangles give them their colour.
    svg +=
        "<g font-family=\"DejaVu Sans Mono, Liberation Mono, Menlo, Consolas, monospace\" font-size=\"16\" "
        "xml:space=\"preserve\">\n";
    const int baseline = CellHeight - 5;
    for (int r = 1; r <= picture.Rows; ++r) {
        for (int c = 1; c <= picture.Columns;) {
            const PictureCell& first = picture.At(r, c);
            std::string spans;
            int end = c;
            for (; end <= picture.Columns; ++end) {
                const PictureCell& cell = picture.At(r, end);
                if (!(cell.Foreground == first.Foreground) || cell.Bold != first.Bold) break;
                if (cell.RightHalf || cell.Text.empty() || cell.Text == " ") continue;
                spans += "<tspan x=\"" + Num((end - 1) * CellWidth) + "\">" + XmlEscaped(cell.Text) + "</tspan>";
            }
            if (!spans.empty())
                svg += "<text y=\"" + Num((r - 1) * CellHeight + baseline) + "\" fill=\"" + Hex(first.Foreground) +
                       "\"" + (first.Bold ? " font-weight=\"bold\"" : "") + ">" + spans + "</text>\n";
            c = end;
        }
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

} // namespace screens
