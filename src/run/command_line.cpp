#include "run/command_line.h"

#include <getopt.h>

namespace {

constexpr int BoardOption = 'b', ShowOption = 1000, SortOption = 1001, ApplyOption = 1002, UndoOption = 1003,
              ReplaceOldOption = 1004, HelpOption = 'h', VersionOption = 1005;

const option LongOptions[] = {
    {"board", required_argument, nullptr, BoardOption},
    {"show", no_argument, nullptr, ShowOption},
    {"sort", no_argument, nullptr, SortOption},
    {"apply", required_argument, nullptr, ApplyOption},
    {"undo", no_argument, nullptr, UndoOption},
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

} // namespace

CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine line;
    opterr = 0; // the faults are worded here
    optind = 0; // a fresh scan, however often this is called
    for (;;) {
        int c = getopt_long(argc, argv, ":h", LongOptions, nullptr);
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
        default: {
            const std::string given = argv[optind - 1];
            if (given.rfind("--", 0) == 0 && optopt != 0) // a long option given "=value"
                fault = "option '" + given.substr(0, given.find('=')) + "' doesn't allow an argument";
            else if (given.rfind("--", 0) == 0)
                fault = "unrecognized option '" + given + "'";
            else
                fault = std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
            break;
        }
        }
        if (line.Fault.empty() && !fault.empty()) line.Fault = fault;
    }
    if (line.Fault.empty() && optind < argc) line.Fault = std::string("unexpected argument '") + argv[optind] + "'";
    if (line.Fault.empty() && line.ReplaceOld && line.Mode != RunMode::Sort && line.Mode != RunMode::Apply)
        line.Fault = "--replace-old needs --sort or --apply";
    return line;
}

std::string UsageText() {
    return "Usage: lvlorder [--board DIR] [--show | --sort | --apply FILE | --undo] [--replace-old]\n"
           "       lvlorder --help | --version\n"
           "\n"
           "Reorders the security levels in a Wildcat! 4.x board's SECLEVEL.DAT, alphabetically\n"
           "or in the order of an edited list, and keeps the levels as they were in SECLEVEL.OLD.\n"
           "The board is where MAKEWILD.DAT is: the current directory, else the first PATH\n"
           "directory that holds it (names are matched ignoring case). SECLEVEL.DAT and\n"
           "SECLEVEL.OLD are there; SECLEVEL.LST is read and written in the current directory.\n"
           "\n"
           "With no mode, the full-screen program runs (it needs a terminal on standard output):\n"
           "  it writes SECLEVEL.LST and asks: [A] sort alphabetically and rewrite SECLEVEL.DAT,\n"
           "  [M] leave SECLEVEL.LST to be put in order with an editor, [Q] quit with no change.\n"
           "  A later run that finds SECLEVEL.LST offers to rewrite SECLEVEL.DAT in its order.\n"
           "\n"
           "Modes without a screen:\n"
           "  --show          change nothing: print the board, the levels now, after [A], and\n"
           "                  after the list in the current directory, if there is one\n"
           "  --sort          sort SECLEVEL.DAT by level name; the original goes to SECLEVEL.OLD;\n"
           "                  no SECLEVEL.LST is written, one that is there is left alone\n"
           "  --apply FILE    rewrite SECLEVEL.DAT in the order of the list FILE (the rules of\n"
           "                  SECLEVEL.LST); the original goes to SECLEVEL.OLD; FILE is kept\n"
           "  --undo          trade SECLEVEL.DAT and SECLEVEL.OLD: the levels of before the last run\n"
           "                  come back, and a second --undo gives the new order back\n"
           "  --replace-old   with --sort or --apply: replace an existing SECLEVEL.OLD\n"
           "                  (without it an existing SECLEVEL.OLD is refused)\n"
           "\n"
           "  --board DIR     the board's MAKEWILD.DAT is DIR/MAKEWILD.DAT; the current\n"
           "                  directory and PATH are not searched\n"
           "  --help          show this text\n"
           "  --version       show the version\n"
           "\n"
           "SECLEVEL.DAT is replaced in one step: it holds the original or the finished result\n"
           "at every instant. One lvlorder at a time works on a board.\n"
           "\n"
           "Exit status: 0 done; 1 refused or failed (SECLEVEL.DAT whole: the original or the\n"
           "result); 2 the command line was not understood, or the screen run has no terminal;\n"
           "128+N stopped by signal N (the original put back). The screen run ends with 0 on\n"
           "every path of its own, the failures it shows included.\n";
}
