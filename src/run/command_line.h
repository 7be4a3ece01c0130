#pragma once
// The command line: the screen run, or one of the modes that run without a
// screen, and where the board is.
//
//   lvlorder [--board DIR] [--show [--json] | --sort | --apply FILE | --edit | --arrange | --undo]
//            [--dry-run] [--replace-old]
//   lvlorder --help | --version
//
// A mode is one row of the mode table (run/mode_table.cpp): its option, what
// it takes, what it runs and its help. The parser's checks, --help and the
// lines that name the modes all come from the table; a test holds the manual
// page and both shell completions to it.

#include <span>
#include <string>

struct CommandLine;

// The options a mode may take besides its own (a set of these bits).
enum ModeTakes : unsigned {
    TakesNothing = 0,
    TakesDryRun = 1u << 0,     // -n, --dry-run
    TakesReplaceOld = 1u << 1, // --replace-old
    TakesJson = 1u << 2,       // --json
    TakesScreen = 1u << 3,     // no option: the mode draws the program's screen, on a terminal checked
                               // as the screen run's is (and is not offered where that terminal cannot)
};

// One mode: a row of the table.
struct ModeRow {
    const char* Name;     // the long option without its "--": "apply"
    char Short;           // its short option; 0 for none
    const char* Argument; // the argument's name in --help ("FILE"); nullptr when it takes none
    const char* Needs;    // what an empty argument lacks ("a list file")
    unsigned Takes;       // the ModeTakes it allows with it
    const char* Terminal; // nullptr: runs anywhere; else it needs a terminal on standard
                          // input and output, and this is what to use without one
    void (*Run)(const CommandLine& line);
    const char* Help; // its entry in --help, one paragraph (wrapped there)
};

// The modes, in the order --help lists them and their lists are named.
std::span<const ModeRow> Modes();

struct CommandLine {
    const ModeRow* Mode = nullptr; // the mode given; nullptr: the full-screen program
    std::string BoardDirectory;    // --board DIR; empty: the current directory, then PATH
    std::string Argument;          // the mode's argument (--apply FILE)
    bool ReplaceOld = false;       // --replace-old
    bool DryRun = false;           // --dry-run, -n: every check, what would change, nothing changed
    bool Json = false;             // --json (with --show)
    bool Help = false;             // --help, -h
    bool Version = false;          // --version, -V
    std::string Fault;             // what is wrong with the command line; empty when nothing is
};

// Reads the arguments (GNU-style long options). A command line that is not
// understood comes back with Fault set and nothing else to act on.
CommandLine ReadCommandLine(int argc, char** argv);

// Every option the command line takes, long ("--sort") and short ("-n"), in
// the order --help gives them: what the manual page and the completions list.
std::span<const std::string> OptionNames();

// The modes' options joined for a line that names them ("--show, --sort,
// --apply"); withTerminal false leaves out those that need a terminal, and
// true only those that draw the screen. A mode that takes nothing besides
// itself (--list, which prints what --show shows too) is left out, for the
// line to keep within 80 columns.
std::string ModeOptionList(bool withTerminal);

// The text --help prints (no line wider than 79 columns).
std::string UsageText();

// The text --version prints, in the GNU form: "lvlorder VERSION" first.
std::string VersionText();
