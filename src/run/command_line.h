#pragma once
// The command line: the screen run, or one of the modes that run without a
// screen, and where the board is.
//
//   lvlorder [--board DIR] [--show [--json] | --sort | --apply FILE | --edit | --arrange | --undo]
//            [--dry-run] [--replace-old]
//   lvlorder --help | --version

#include <string>

enum class RunMode {
    Screen,  // the full-screen program (no mode given)
    Show,    // print the board and what each reorder would do; change nothing
    Sort,    // the job of answer A, without the screen
    Apply,   // the list-driven rewrite from a list file, without the screen
    Undo,    // SECLEVEL.DAT and SECLEVEL.OLD trade places
    Edit,    // the order in the operator's editor, then applied as --apply would
    Arrange, // the order arranged on the program's own screen, then applied as --apply would
};

struct CommandLine {
    RunMode Mode = RunMode::Screen;
    std::string BoardDirectory; // --board DIR; empty: the current directory, then PATH
    std::string ListFile;       // --apply FILE
    bool ReplaceOld = false;    // --replace-old
    bool DryRun = false;        // --dry-run, -n: every check, what would change, nothing changed
    bool Json = false;          // --json (with --show)
    bool Help = false;          // --help, -h
    bool Version = false;       // --version, -V
    std::string Fault;          // what is wrong with the command line; empty when nothing is
};

// Reads the arguments (GNU-style long options). A command line that is not
// understood comes back with Fault set and nothing else to act on.
CommandLine ReadCommandLine(int argc, char** argv);

// The text --help prints (no line wider than 79 columns).
std::string UsageText();

// The text --version prints, in the GNU form: "lvlorder VERSION" first.
std::string VersionText();
