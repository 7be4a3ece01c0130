// The command line against its mode table: the manual page and both shell
// completions name exactly the options the table gives, and the checks and
// the help that come from the table hold for every row.

#include "run/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string SourceFile(const std::string& path) {
    std::ifstream in(std::string(LVLORDER_SOURCE_DIR) + "/" + path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> Matches(const std::string& text, const std::string& pattern, int group = 0) {
    std::set<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.insert((*it)[group].str());
    return found;
}

std::set<std::string> TableOptions() {
    const std::span<const std::string> names = OptionNames();
    return {names.begin(), names.end()};
}

// roff's "\-" as "-".
std::string Unescaped(std::string text) {
    for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
    return text;
}

std::string Section(const std::string& page, const std::string& name) {
    const std::size_t begin = page.find("\n.SH " + name);
    EXPECT_NE(begin, std::string::npos) << name;
    const std::size_t end = page.find("\n.SH ", begin + 1);
    return page.substr(begin, end - begin);
}

// The first line of each .TP entry of the manual page's OPTIONS.
std::vector<std::string> OptionEntries() {
    std::istringstream lines(Section(SourceFile("doc/lvlorder.1"), "OPTIONS"));
    std::vector<std::string> entries;
    for (std::string line; std::getline(lines, line);)
        if (line == ".TP" && std::getline(lines, line)) entries.push_back(Unescaped(line));
    return entries;
}

const char* const OptionPattern = "(^|[^-a-z])(--[a-z][-a-z]*|-[a-zA-Z])(?![-a-zA-Z])";

TEST(CommandLineTable, TheManualPagesOptionsAreTheTables) {
    std::set<std::string> entries;
    for (const std::string& entry : OptionEntries())
        for (const std::string& option : Matches(entry, OptionPattern, 2)) entries.insert(option);
    EXPECT_EQ(entries, TableOptions());
    // The synopsis names every long option.
    const std::string synopsis = Unescaped(Section(SourceFile("doc/lvlorder.1"), "SYNOPSIS"));
    for (const std::string& option : TableOptions()) {
        if (option.rfind("--", 0) == 0) {
            EXPECT_NE(synopsis.find(option), std::string::npos) << option;
        }
    }
}

// A mode that takes an argument has it in its entry; one that takes none, none.
TEST(CommandLineTable, EveryModesEntryShowsItsArgument) {
    for (const ModeRow& mode : Modes()) {
        SCOPED_TRACE(mode.Name);
        bool found = false;
        for (const std::string& entry : OptionEntries()) {
            if (Matches(entry, OptionPattern, 2).count(std::string("--") + mode.Name) == 0) continue;
            found = true;
            EXPECT_EQ(entry.rfind(".BI ", 0) == 0, mode.Argument != nullptr) << entry;
        }
        EXPECT_TRUE(found);
    }
}

TEST(CommandLineTable, TheBashCompletionOffersTheTablesOptions) {
    const std::string script = SourceFile("completion/lvlorder.bash");
    std::smatch words;
    ASSERT_TRUE(std::regex_search(script, words, std::regex("local options=\"([^\"]*)\"")));
    const std::string offered = words[1].str();
    std::set<std::string> options;
    std::istringstream each(offered);
    for (std::string word; each >> word;) options.insert(word);
    EXPECT_EQ(options, TableOptions());
}

// zsh: the options it offers, and for each mode the others it leaves out
// once that one is given (one mode a run).
TEST(CommandLineTable, TheZshCompletionOffersTheTablesOptionsAndOneModeARun) {
    const std::string script = SourceFile("completion/_lvlorder");
    std::set<std::string> options;
    // '(exclusions)--name[...' and '(exclusions)'{--long,-s}'[...'
    const std::regex optionEntry("'(\\([^)]*\\))?(\\{[^}]*\\}'?|'?)?(--?[a-zA-Z][-a-z]*)?=?\\[");
    for (auto it = std::sregex_iterator(script.begin(), script.end(), optionEntry); it != std::sregex_iterator();
         ++it) {
        const std::string names = (*it)[2].str() + (*it)[3].str();
        for (const std::string& option : Matches(names, OptionPattern, 2)) options.insert(option);
    }
    EXPECT_EQ(options, TableOptions());
    for (const ModeRow& mode : Modes()) {
        SCOPED_TRACE(mode.Name);
        std::smatch entry;
        ASSERT_TRUE(
            std::regex_search(script, entry, std::regex("'\\(([^)]*)\\)--" + std::string(mode.Name) + "[=\\[]")));
        std::set<std::string> others, excluded = Matches(entry[1].str(), OptionPattern, 2);
        for (const ModeRow& other : Modes())
            if (&other != &mode) others.insert(std::string("--") + other.Name);
        EXPECT_EQ(excluded, others);
    }
}

// --help lists every option of the table, within 79 columns.
TEST(CommandLineTable, TheHelpNamesEveryOption) {
    const std::string help = UsageText();
    EXPECT_EQ(Matches(help, OptionPattern, 2), TableOptions());
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

CommandLine Read(std::vector<std::string> args) {
    args.insert(args.begin(), "lvlorder");
    std::vector<char*> argv = Argv(args);
    return ReadCommandLine(static_cast<int>(args.size()), argv.data());
}

// Each row as the parser reads it: the mode, its argument, what it takes and
// what it refuses, and another mode beside it.
TEST(CommandLineTable, EveryRowIsReadAsItsTableSays) {
    const std::vector<std::pair<std::string, unsigned>> taken = {
        {"--dry-run", TakesDryRun}, {"--replace-old", TakesReplaceOld}, {"--json", TakesJson}};
    for (const ModeRow& mode : Modes()) {
        SCOPED_TRACE(mode.Name);
        std::vector<std::string> args = {std::string("--") + mode.Name};
        if (mode.Argument != nullptr) args.push_back("x.lst");
        CommandLine line = Read(args);
        EXPECT_EQ(line.Mode, &mode);
        EXPECT_EQ(line.Fault, "");
        EXPECT_EQ(line.Argument, mode.Argument != nullptr ? "x.lst" : "");
        for (const auto& [option, bit] : taken) {
            std::vector<std::string> with = args;
            with.push_back(option);
            CommandLine read = Read(with);
            if (bit == TakesJson && (mode.Takes & (TakesJson | TakesDryRun)) == (TakesJson | TakesDryRun)) {
                // A mode that writes gives JSON for its dry run's plan only.
                EXPECT_EQ(read.Fault, std::string("--json with --") + mode.Name + " needs --dry-run");
                with.push_back("--dry-run");
                EXPECT_EQ(Read(with).Fault, "") << option << " --dry-run";
            } else if ((mode.Takes & bit) != 0) {
                EXPECT_EQ(read.Fault, "") << option;
            } else {
                EXPECT_EQ(read.Fault.rfind(option + " needs ", 0), 0u) << option << ": " << read.Fault;
            }
        }
        for (const ModeRow& other : Modes()) {
            if (&other == &mode) continue;
            std::vector<std::string> both = args;
            both.push_back(std::string("--") + other.Name);
            if (other.Argument != nullptr) both.push_back("y.lst");
            EXPECT_EQ(Read(both).Fault,
                      std::string("--") + mode.Name + " and --" + other.Name + " cannot be used together");
        }
    }
    EXPECT_EQ(Read({}).Mode, nullptr);
}

} // namespace
