// The SVG drawing of a screen picture: where the runs of colour and text
// break, and what becomes of markup characters in the cells.

#include "screens/screen_svg.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using screens::PictureCell;
using screens::Rgb;
using screens::ScreenPicture;

const Rgb Black{0, 0, 0}, Blue{0, 0, 224}, White{240, 240, 240}, Yellow{255, 255, 64};

ScreenPicture Blank(int rows, int columns) {
    ScreenPicture p;
    p.Rows = rows;
    p.Columns = columns;
    p.Cells.assign(static_cast<std::size_t>(rows * columns), PictureCell{"", White, Black, false, false});
    return p;
}

std::vector<std::string> All(const std::string& svg, const std::string& pattern) {
    std::vector<std::string> found;
    std::regex re(pattern);
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

TEST(ScreenSvg, MarkupAndForbiddenCharactersAreEscaped) {
    struct Case {
        std::string In, Out;
    } cases[] = {
        {"plain [A/M/Q]: ", "plain [A/M/Q]: "},
        {"<&>\"'", "&lt;&amp;&gt;&quot;&apos;"},
        {"&amp;", "&amp;amp;"},
        {"\x01\x1b\x7f", "\xEF\xBF\xBD\xEF\xBF\xBD\x7f"},
        {"\t\n\r", "\t\n\r"},
        {"\xE2\x95\x94\xE2\x95\x90", "\xE2\x95\x94\xE2\x95\x90"}, // box drawing, as it is
    };
    for (const Case& c : cases) EXPECT_EQ(screens::XmlEscaped(c.In), c.Out) << c.In;
}

TEST(ScreenSvg, RectanglesFollowTheBackgroundAndTextTheForeground) {
    ScreenPicture p = Blank(2, 6);
    const char* text[] = {"A", "<", "", "B", "&", "C"};
    for (int c = 1; c <= 6; ++c) p.At(1, c).Text = text[c - 1];
    for (int c = 3; c <= 6; ++c) p.At(1, c).Background = Blue;   // background breaks at column 3
    for (int c = 2; c <= 4; ++c) p.At(1, c).Foreground = Yellow; // foreground at 2 and at 5
    p.At(1, 6).Bold = true;                                      // weight at 6

    std::string svg = screens::PictureSvg(p, "a <test> & more");
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u) << svg;
    EXPECT_NE(svg.find("width=\"60\" height=\"40\" viewBox=\"0 0 60 40\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<title>a &lt;test&gt; &amp; more</title>"), std::string::npos) << svg;
    EXPECT_EQ(All(svg, "<rect [^>]*/>"), (std::vector<std::string>{
                                             R"(<rect x="0" y="0" width="20" height="20" fill="#000000"/>)",
                                             R"(<rect x="20" y="0" width="40" height="20" fill="#0000e0"/>)",
                                             R"(<rect x="0" y="20" width="60" height="20" fill="#000000"/>)",
                                         }));
    // A run of blanks (row 2) has no text.
    EXPECT_EQ(All(svg, "<text .*</text>"),
              (std::vector<std::string>{
                  R"(<text y="15" fill="#f0f0f0"><tspan x="0">A</tspan></text>)",
                  R"(<text y="15" fill="#ffff40"><tspan x="10">&lt;</tspan><tspan x="30">B</tspan></text>)",
                  R"(<text y="15" fill="#f0f0f0"><tspan x="40">&amp;</tspan></text>)",
                  R"(<text y="15" fill="#f0f0f0" font-weight="bold"><tspan x="50">C</tspan></text>)",
              }));
}

TEST(ScreenSvg, EachCharacterStandsAtItsCellAndTheCursorIsABar) {
    ScreenPicture p = Blank(1, 5);
    p.At(1, 1).Text = "\xE6\x97\xA5"; // a wide character and its right half
    p.At(1, 2).RightHalf = true;
    p.At(1, 3).Text = "e\xCC\x81"; // e and a combining acute accent
    p.At(1, 4).Text = "\xE2\x95\x90";
    p.At(1, 5).Foreground = Yellow;
    p.CursorRow = 1;
    p.CursorColumn = 5;
    std::string svg = screens::PictureSvg(p, "wide");
    EXPECT_NE(svg.find("<text y=\"15\" fill=\"#f0f0f0\"><tspan x=\"0\">\xE6\x97\xA5</tspan>"
                       "<tspan x=\"20\">e\xCC\x81</tspan><tspan x=\"30\">\xE2\x95\x90</tspan></text>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find(R"(<rect x="40" y="17" width="10" height="2" fill="#ffff40"/>)"), std::string::npos) << svg;
}

} // namespace
