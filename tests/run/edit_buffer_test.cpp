// The lines of the --edit buffer: every stored name written so that it reads
// back as exactly its bytes, and the lines an operator may write.

#include "run/edit.h"

#include <gtest/gtest.h>

#include "fakes/fake_console.h"

namespace {

std::string Padded(const std::string& name) { return (name + std::string(10, ' ')).substr(0, 10); }

TEST(EditBuffer, EveryNameReadsBackAsItsBytes) {
    FakeConsoleReset();
    const std::vector<std::string> names = {"Guest",
                                            "Caf\x82",
                                            "  Lead",
                                            "Trail ",
                                            "#1",
                                            "\"q",
                                            "a\"b\\c",
                                            "Ctl\x01",
                                            "\x7F",
                                            "\xFE",
                                            "",
                                            "ABCDEFGHIJ",
                                            " ",
                                            "\xE1"
                                            "eta",
                                            "x\x0D",
                                            "\\x41"};
    for (const std::string& name : names) {
        SCOPED_TRACE(::testing::PrintToString(name));
        const std::string line = EditLineFor(name);
        EditLine read;
        std::string fault;
        ASSERT_TRUE(ReadEditLine(line, read, fault)) << line << ": " << fault;
        ASSERT_TRUE(read.Name) << line;
        EXPECT_EQ(Padded(read.Text), Padded(name)) << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    }
}

TEST(EditBuffer, TheLinesAnOperatorWrites) {
    FakeConsoleReset();
    struct Row {
        const char* Line;
        bool Name;
        std::string Text; // the name read; or the fault
        bool Fault = false;
    };
    const Row rows[] = {
        {"Guest", true, "Guest"},
        {"Guest   ", true, "Guest"}, // blanks an editor leaves at the end do not count
        {"Caf\xC3\xA9", true, "Caf\x82"},
        {"", false, ""},
        {"   ", false, ""},
        {"# a comment", false, ""},
        {"\"  Lead\"", true, "  Lead    "},
        {"\"x\\x82\"", true, "x\x82        "},
        {"\"open", false, "the quoted name has no closing \"", true},
        {"\"a\"b", false, "there is more after the quoted name", true},
        {"\"\\q\"", false, "the quoted name has an escape that is not \\\", \\\\ or \\xHH", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Line);
        EditLine read;
        std::string fault;
        const bool ok = ReadEditLine(row.Line, read, fault);
        EXPECT_EQ(ok, !row.Fault);
        if (row.Fault) {
            EXPECT_EQ(fault, row.Text);
            continue;
        }
        EXPECT_EQ(read.Name, row.Name);
        EXPECT_EQ(read.Text, row.Text);
    }
}

TEST(EditBuffer, TheFaultNotesAtTheTopAreNotCounted) {
    FakeConsoleReset();
    const std::vector<std::string> lines = {
        "#! lvlorder could not use this order:", "#!   line 3: ...", "#!", "# comment", "Twit", "Twit"};
    ListMatch match = MatchEditedLines(lines, {"Guest", "Twit"}, {0, 1}, 3);
    std::vector<std::string> faults;
    for (const ListFault& f : match.Faults) faults.push_back(std::to_string(f.Line) + ": " + f.Text);
    EXPECT_EQ(faults, (std::vector<std::string>{"6: \"Twit\" lists a level that line 5 lists already",
                                                "0: level \"Guest\" is not in the list"}));
}

} // namespace
