#include "run/command_line.h"

#include <getopt.h>

#include <vector>

namespace {

// The options that go with some modes only: which bit of ModeRow::Takes
// allows each, and where the command line keeps it.
struct TakenOption {
    const char* Name;
    char Short;
    ModeTakes Bit;
    bool CommandLine::*Given;
    const char* Help;
};

const TakenOption Taken[] = {
    {"dry-run", 'n', TakesDryRun, &CommandLine::DryRun,
     "every check, and what would move and which files would change; no change"},
    {"replace-old", 0, TakesReplaceOld, &CommandLine::ReplaceOld,
     "replace an existing SECLEVEL.OLD (without it, one is refused)"},
    {"json", 0, TakesJson, &CommandLine::Json,
     "the same as one JSON document (a mode that writes: its dry run's plan)"},
};

// The options of every run.
enum class General { Board, Help, Version };
struct GeneralOption {
    const char* Name;
    char Short;
    General Is;
    const char* Argument;
    const char* Needs;
    const char* Help;
};

const GeneralOption Generals[] = {
    {"board", 0, General::Board, "DIR", "a directory",
     "the board's MAKEWILD.DAT is DIR/MAKEWILD.DAT; the current directory and PATH are not searched"},
    {"help", 'h', General::Help, nullptr, nullptr, "show this text"},
    {"version", 'V', General::Version, nullptr, nullptr, "show the version"},
};

// getopt's numbers for the options: a short option's letter, else one of these.
constexpr int FirstMode = 1000, FirstTaken = 2000, FirstGeneral = 3000;

int OptionNumber(char shortOption, int first, std::size_t index) {
    return shortOption != 0 ? shortOption : first + static_cast<int>(index);
}

// The modes that take one option, in the table's order: "--sort, --apply or --edit".
std::string ModesTaking(ModeTakes bit) {
    std::vector<std::string> names;
    for (const ModeRow& mode : Modes())
        if ((mode.Takes & bit) != 0) names.push_back(std::string("--") + mode.Name);
    std::string joined;
    for (std::size_t n = 0; n < names.size(); ++n)
        joined += (n == 0 ? "" : n + 1 == names.size() ? " or " : ", ") + names[n];
    return joined;
}

// The one mode that takes an option, or nullptr where several do.
const ModeRow* OnlyModeTaking(ModeTakes bit) {
    const ModeRow* only = nullptr;
    for (const ModeRow& mode : Modes())
        if ((mode.Takes & bit) != 0) {
            if (only != nullptr) return nullptr;
            only = &mode;
        }
    return only;
}

void SetMode(CommandLine& line, const ModeRow& mode) {
    if (line.Mode != nullptr && line.Mode != &mode && line.Fault.empty())
        line.Fault = std::string("--") + line.Mode->Name + " and --" + mode.Name + " cannot be used together";
    line.Mode = &mode;
}

// An option getopt did not take, worded as GNU tools word it.
std::string UnknownOptionFault(const std::string& given) {
    if (given.rfind("--", 0) == 0 && optopt != 0) // a long option given "=value"
        return "option '" + given.substr(0, given.find('=')) + "' doesn't allow an argument";
    if (given.rfind("--", 0) == 0) return "unrecognized option '" + given + "'";
    return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
}

// An option that goes with some modes only, given with another.
std::string CombinationFault(const CommandLine& line) {
    const unsigned takes = line.Mode != nullptr ? line.Mode->Takes : TakesNothing;
    for (const TakenOption& option : Taken)
        if (line.*option.Given && (takes & option.Bit) == 0)
            return std::string("--") + option.Name + " needs " + ModesTaking(option.Bit);
    // A mode that writes prints JSON for its dry run only: the plan.
    if (line.Json && (takes & TakesDryRun) != 0 && !line.DryRun)
        return std::string("--json with --") + line.Mode->Name + " needs --dry-run";
    return "";
}

} // namespace

namespace {

// getopt's table of every option, and its string of the short ones.
struct GetoptTable {
    std::vector<option> Options;
    std::string Shorts = ":"; // a missing argument is told apart from an unknown option
};

template <typename Row>
void AddOption(GetoptTable& table, const Row& row, bool argument, int number) {
    table.Options.push_back({row.Name, argument ? required_argument : no_argument, nullptr, number});
    if (row.Short != 0) table.Shorts += std::string(1, row.Short) + (argument ? ":" : "");
}

GetoptTable MakeGetoptTable() {
    GetoptTable table;
    const std::span<const ModeRow> modes = Modes();
    for (std::size_t n = 0; n < modes.size(); ++n)
        AddOption(table, modes[n], modes[n].Argument != nullptr, OptionNumber(modes[n].Short, FirstMode, n));
    for (std::size_t n = 0; n < std::size(Taken); ++n)
        AddOption(table, Taken[n], false, OptionNumber(Taken[n].Short, FirstTaken, n));
    for (std::size_t n = 0; n < std::size(Generals); ++n)
        AddOption(table, Generals[n], Generals[n].Argument != nullptr,
                  OptionNumber(Generals[n].Short, FirstGeneral, n));
    table.Options.push_back({nullptr, 0, nullptr, 0});
    return table;
}

// The row of getopt's number c, or nullptr.
template <typename Row>
const Row* RowNumbered(std::span<const Row> rows, int first, int c) {
    for (std::size_t n = 0; n < rows.size(); ++n)
        if (c == OptionNumber(rows[n].Short, first, n)) return &rows[n];
    return nullptr;
}

// What getopt said of one argument (c) taken into line; the fault, if any.
std::string TakeOption(CommandLine& line, int c, char** argv) {
    if (const ModeRow* mode = RowNumbered(Modes(), FirstMode, c)) {
        SetMode(line, *mode);
        if (mode->Argument == nullptr) return "";
        line.Argument = optarg;
        return line.Argument.empty() ? std::string("--") + mode->Name + " needs " + mode->Needs : "";
    }
    if (const TakenOption* taken = RowNumbered(std::span<const TakenOption>(Taken), FirstTaken, c)) {
        line.*taken->Given = true;
        return "";
    }
    if (const GeneralOption* general = RowNumbered(std::span<const GeneralOption>(Generals), FirstGeneral, c)) {
        switch (general->Is) {
        case General::Board:
            line.BoardDirectory = optarg;
            return line.BoardDirectory.empty() ? std::string("--board needs ") + general->Needs : "";
        case General::Help:
            line.Help = true;
            break;
        case General::Version:
            line.Version = true;
            break;
        }
        return "";
    }
    if (c == ':') {
        // Some getopt_long (MinGW's, the BSDs') report a long option given
        // "=value" that takes none here too: a "=" tells it from a missing one.
        const std::string given = argv[optind - 1];
        if (given.rfind("--", 0) == 0 && given.find('=') != std::string::npos)
            return "option '" + given.substr(0, given.find('=')) + "' doesn't allow an argument";
        return "option '" + given + "' requires an argument";
    }
    return UnknownOptionFault(argv[optind - 1]);
}

} // namespace

CommandLine ReadCommandLine(int argc, char** argv) {
    const GetoptTable table = MakeGetoptTable();
    CommandLine line;
    opterr = 0; // the faults are worded here
    optind = 0; // a fresh scan, however often this is called
    for (int c; (c = getopt_long(argc, argv, table.Shorts.c_str(), table.Options.data(), nullptr)) != -1;) {
        const std::string fault = TakeOption(line, c, argv);
        if (line.Fault.empty() && !fault.empty()) line.Fault = fault;
    }
    if (line.Fault.empty() && optind < argc) line.Fault = std::string("unexpected argument '") + argv[optind] + "'";
    if (line.Fault.empty()) line.Fault = CombinationFault(line);
    return line;
}

std::span<const std::string> OptionNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        auto add = [&all](const char* name, char shortOption) {
            all.push_back(std::string("--") + name);
            if (shortOption != 0) all.push_back(std::string("-") + shortOption);
        };
        for (const ModeRow& mode : Modes()) add(mode.Name, mode.Short);
        for (const TakenOption& option : Taken) add(option.Name, option.Short);
        for (const GeneralOption& option : Generals) add(option.Name, option.Short);
        return all;
    }();
    return names;
}

std::string ModeOptionList(bool withTerminal) {
    std::string list;
    for (const ModeRow& mode : Modes())
        if (mode.Takes != TakesNothing && (withTerminal ? (mode.Takes & TakesScreen) == 0 : mode.Terminal == nullptr))
            list += std::string(list.empty() ? "" : ", ") + "--" + mode.Name;
    return list;
}

namespace {

constexpr std::size_t HelpWidth = 76;   // the widest line of an option's entry
constexpr std::size_t EntryColumn = 17; // where an option's text begins

// The words of text filled into lines of at most HelpWidth columns, the first
// after start (which it ends with a new line), the rest from the entry column.
std::string Filled(std::string start, const std::string& text, std::size_t indent = EntryColumn) {
    std::string out;
    std::string line = std::move(start);
    bool first = true;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (!first && line.size() + 1 + word.size() > HelpWidth) {
            out += line + "\n";
            line = std::string(indent, ' ');
            first = true;
        }
        if (!first) line += ' ';
        line += word;
        first = false;
    }
    return out + line + "\n";
}

// An option's entry: its name (and argument) in the first columns, then its text.
std::string Entry(const std::string& label, const std::string& text) {
    std::string start = label;
    if (start.size() + 1 < EntryColumn)
        start.resize(EntryColumn, ' ');
    else
        return label + "\n" + Filled(std::string(EntryColumn, ' '), text);
    return Filled(start, text);
}

std::string Label(int indent, const char* name, char shortOption, const char* argument) {
    std::string label(static_cast<std::size_t>(indent), ' ');
    if (shortOption != 0) label += std::string("-") + shortOption + ", ";
    label += std::string("--") + name;
    if (argument != nullptr) label += std::string(" ") + argument;
    return label;
}

// The synopsis: the board, one of the modes (with what it alone takes), and
// what several take.
std::string Synopsis() {
    std::vector<std::string> units = {"[--board DIR]"};
    const std::span<const ModeRow> modes = Modes();
    for (std::size_t n = 0; n < modes.size(); ++n) {
        std::string unit = std::string(n == 0 ? "[" : "") + "--" + modes[n].Name;
        if (modes[n].Argument != nullptr) unit += std::string(" ") + modes[n].Argument;
        for (const TakenOption& option : Taken)
            if (OnlyModeTaking(option.Bit) == &modes[n]) unit += std::string(" [--") + option.Name + "]";
        unit += n + 1 == modes.size() ? "]" : " |";
        units.push_back(unit);
    }
    for (const TakenOption& option : Taken)
        if (OnlyModeTaking(option.Bit) == nullptr) units.push_back(std::string("[--") + option.Name + "]");
    // The units are not split: a space inside one is not a place to break.
    std::string out, line = "Usage: lvlorder";
    for (const std::string& unit : units) {
        if (line.size() + 1 + unit.size() > HelpWidth) {
            out += line + "\n";
            line = std::string(15, ' ');
        }
        line += " " + unit;
    }
    return out + line + "\n";
}

} // namespace

std::string UsageText() {
    std::string modes;
    for (const ModeRow& mode : Modes()) {
        modes += Entry(Label(2, mode.Name, mode.Short, mode.Argument), mode.Help);
        for (const TakenOption& option : Taken)
            if (OnlyModeTaking(option.Bit) == &mode) modes += Entry(Label(6, option.Name, 0, nullptr), option.Help);
    }
    for (const TakenOption& option : Taken)
        if (OnlyModeTaking(option.Bit) == nullptr)
            modes += Entry(Label(2, option.Name, option.Short, nullptr),
                           "with " + ModesTaking(option.Bit) + ": " + option.Help);
    std::string general;
    for (const GeneralOption& option : Generals)
        general += Entry(Label(2, option.Name, option.Short, option.Argument), option.Help);
    return Synopsis() +
           "       lvlorder --help | --version\n"
           "\n"
           "Reorders the security levels in a Wildcat! 4.x board's SECLEVEL.DAT,\n"
           "alphabetically or in the order of an edited list, and keeps the levels as\n"
           "they were in SECLEVEL.OLD. The board is where MAKEWILD.DAT is: the current\n"
           "directory, else the first PATH directory that holds it (names are matched\n"
           "ignoring case). SECLEVEL.DAT and SECLEVEL.OLD are there; SECLEVEL.LST is\n"
           "read and written in the current directory.\n"
           "\n"
           "With no mode, the full-screen program runs (it needs a terminal): it writes\n"
           "SECLEVEL.LST and asks: [A] sort alphabetically and rewrite SECLEVEL.DAT,\n"
           "[M] leave SECLEVEL.LST to be put in order with an editor, [Q] quit with no\n"
           "change. A later run that finds SECLEVEL.LST offers to rewrite SECLEVEL.DAT\n"
           "in its order.\n"
           "\n"
           "Modes:\n" +
           modes + "\n" + general +
           "\n"
           "SECLEVEL.DAT is replaced in one step: it holds the original or the finished\n"
           "result at every instant. One lvlorder at a time works on a board. A run\n"
           "that would change nothing says so and changes nothing.\n"
           "\n"
           "Exit status, the same for the screen run and the modes:\n"
           "  0      the job was done, or the operator chose to stop ([A], [M], [Q],\n"
           "         Escape, N to a question, a list applied, nothing to do)\n"
           "  1      nothing done because something was wrong, or the run failed: a\n"
           "         failure screen or warning, a mode's \"lvlorder:\" line, a write error\n"
           "  2      the command line or the terminal cannot be used\n"
           "  128+N  stopped by signal N (the original SECLEVEL.DAT put back)\n";
}

std::string VersionText() {
    // No licence has been chosen for the project yet, so none is named here.
    return std::string("lvlorder ") + LVLORDER_VERSION + "\n";
}
