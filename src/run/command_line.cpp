#include "run/command_line.h"

#include <getopt.h>

namespace {

constexpr int BoardOption = 'b', ShowOption = 1000, SortOption = 1001, ApplyOption = 1002, UndoOption = 1003,
              ReplaceOldOption = 1004, HelpOption = 'h', VersionOption = 'V', EditOption = 1006, DryRunOption = 'n',
              JsonOption = 1007, ArrangeOption = 1008;

const option LongOptions[] = {
    {"board", required_argument, nullptr, BoardOption},
    {"show", no_argument, nullptr, ShowOption},
    {"sort", no_argument, nullptr, SortOption},
    {"apply", required_argument, nullptr, ApplyOption},
    {"undo", no_argument, nullptr, UndoOption},
    {"edit", no_argument, nullptr, EditOption},
    {"arrange", no_argument, nullptr, ArrangeOption},
    {"dry-run", no_argument, nullptr, DryRunOption},
    {"json", no_argument, nullptr, JsonOption},
    {"replace-old", no_argument, nullptr, ReplaceOldOption},
    {"help", no_argument, nullptr, HelpOption},
    {"version", no_argument, nullptr, VersionOption},
    {nullptr, 0, nullptr, 0},
};

const char* ModeOption(RunMode mode) {
    switch (mode) {
    case RunMode::Show:
        return "--show";
    case RunMode::Sort:
        return "--sort";
    case RunMode::Apply:
        return "--apply";
    case RunMode::Undo:
        return "--undo";
    case RunMode::Edit:
        return "--edit";
    case RunMode::Arrange:
        return "--arrange";
    case RunMode::Screen:
        break;
    }
    return "";
}

void SetMode(CommandLine& line, RunMode mode) {
    if (line.Mode != RunMode::Screen && line.Mode != mode && line.Fault.empty())
        line.Fault = std::string(ModeOption(line.Mode)) + " and " + ModeOption(mode) + " cannot be used together";
    line.Mode = mode;
}

// An option getopt did not take, worded as GNU tools word it.
std::string UnknownOptionFault(const std::string& given) {
    if (given.rfind("--", 0) == 0 && optopt != 0) // a long option given "=value"
        return "option '" + given.substr(0, given.find('=')) + "' doesn't allow an argument";
    if (given.rfind("--", 0) == 0) return "unrecognized option '" + given + "'";
    return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
}

// The options that go with some modes only, given with another.
std::string CombinationFault(const CommandLine& line) {
    const RunMode mode = line.Mode;
    const bool rewrites =
        mode == RunMode::Sort || mode == RunMode::Apply || mode == RunMode::Edit || mode == RunMode::Arrange;
    if (line.ReplaceOld && !rewrites) return "--replace-old needs --sort, --apply, --edit or --arrange";
    if (line.DryRun && !rewrites && mode != RunMode::Undo)
        return "--dry-run needs --sort, --apply, --edit, --arrange or --undo";
    if (line.Json && mode != RunMode::Show) return "--json needs --show";
    return "";
}

} // namespace

CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine line;
    opterr = 0; // the faults are worded here
    optind = 0; // a fresh scan, however often this is called
    for (;;) {
        int c = getopt_long(argc, argv, ":hVn", LongOptions, nullptr);
        if (c == -1) break;
        std::string fault;
        switch (c) {
        case BoardOption:
            line.BoardDirectory = optarg;
            if (line.BoardDirectory.empty()) fault = "--board needs a directory";
            break;
        case ShowOption:
            SetMode(line, RunMode::Show);
            break;
        case SortOption:
            SetMode(line, RunMode::Sort);
            break;
        case UndoOption:
            SetMode(line, RunMode::Undo);
            break;
        case EditOption:
            SetMode(line, RunMode::Edit);
            break;
        case ArrangeOption:
            SetMode(line, RunMode::Arrange);
            break;
        case DryRunOption:
            line.DryRun = true;
            break;
        case JsonOption:
            line.Json = true;
            break;
        case ApplyOption:
            SetMode(line, RunMode::Apply);
            line.ListFile = optarg;
            if (line.ListFile.empty()) fault = "--apply needs a list file";
            break;
        case ReplaceOldOption:
            line.ReplaceOld = true;
            break;
        case HelpOption:
            line.Help = true;
            break;
        case VersionOption:
            line.Version = true;
            break;
        case ':': {
            // Some getopt_long (MinGW's, the BSDs') report a long option given
            // "=value" that takes none here too: a "=" tells it from a missing one.
            const std::string given = argv[optind - 1];
            if (given.rfind("--", 0) == 0 && given.find('=') != std::string::npos)
                fault = "option '" + given.substr(0, given.find('=')) + "' doesn't allow an argument";
            else
                fault = "option '" + given + "' requires an argument";
            break;
        }
        default:
            fault = UnknownOptionFault(argv[optind - 1]);
            break;
        }
        if (line.Fault.empty() && !fault.empty()) line.Fault = fault;
    }
    if (line.Fault.empty() && optind < argc) line.Fault = std::string("unexpected argument '") + argv[optind] + "'";
    if (line.Fault.empty()) line.Fault = CombinationFault(line);
    return line;
}

std::string UsageText() {
    return "Usage: lvlorder [--board DIR] [--show [--json] | --sort | --apply FILE |\n"
           "                --edit | --arrange | --undo] [--dry-run] [--replace-old]\n"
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
           "Modes without a screen:\n"
           "  --show         change nothing: print the board, the levels now, after [A]\n"
           "                 and after the list in the current directory, SECLEVEL.OLD\n"
           "                 and a leftover SECLEVEL.$$$\n"
           "      --json     the same as one JSON document\n"
           "  --sort         sort SECLEVEL.DAT by level name; the original goes to\n"
           "                 SECLEVEL.OLD; a SECLEVEL.LST that is there is left alone\n"
           "  --apply FILE   rewrite SECLEVEL.DAT in the order of the list FILE (the\n"
           "                 rules of SECLEVEL.LST; \"-\" is standard input); FILE is kept\n"
           "  --edit         put the levels in order in your editor ($VISUAL, $EDITOR),\n"
           "                 then apply it as --apply would; needs a terminal\n"
           "  --arrange      put the levels in order on the screen itself (j/k or the\n"
           "                 arrows move the cursor, J/K the level, / finds, ? shows\n"
           "                 every key), then Enter applies it as --apply would\n"
           "  --undo         trade SECLEVEL.DAT and SECLEVEL.OLD: the levels of before\n"
           "                 the last run come back; a second --undo gives them back\n"
           "  -n, --dry-run  with --sort, --apply, --edit, --arrange or --undo: every\n"
           "                 check, and what would move and which files would change;\n"
           "                 no change\n"
           "  --replace-old  with --sort, --apply, --edit or --arrange: replace an\n"
           "                 existing SECLEVEL.OLD (without it, one is refused)\n"
           "\n"
           "  --board DIR    the board's MAKEWILD.DAT is DIR/MAKEWILD.DAT; the current\n"
           "                 directory and PATH are not searched\n"
           "  -h, --help     show this text\n"
           "  -V, --version  show the version\n"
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
