// The mode table: one row a mode. A new mode is a row here and the function
// it runs; the command line, --help and the lines that name the modes take it
// from here (the manual page and the completions are held to it by a test).

#include "run/arrange.h"
#include "run/command_line.h"
#include "run/edit.h"
#include "run/modes.h"

namespace {

// Binds each mode's name and the options it takes to a lambda that captures nothing and hands the
// parsed command line's fields on to the function doing the work. The rows for sort, apply and
// undo make two calls in a fixed order, first setting the form of the plan, then running the job
// that fills and prints it. Rows without TakesJson never touch that plan state.
constexpr ModeRow Table[] = {
    {"show", 0, nullptr, nullptr, TakesJson, nullptr, [](const CommandLine& line) { ShowBoard(line.Json); },
     "change nothing: print the board, the levels now, after [A] and after the list in the current directory, "
     "SECLEVEL.OLD and a leftover SECLEVEL.$$$"},
    {"list", 0, nullptr, nullptr, TakesNothing, nullptr, [](const CommandLine&) { ListOrder(); },
     "change nothing: print the order now as --apply takes it (--list > order.txt, edit it, --apply order.txt)"},
    {"sort", 0, nullptr, nullptr, TakesDryRun | TakesReplaceOld | TakesJson, nullptr,
     [](const CommandLine& line) {
         // Must come before the job: it clears the shared plan and sets the flag that NothingToDo,
         // PrintPlan and EndPlan read while the sort runs.
         PlanInJson(line.Json, "sort");
         SortWithoutScreen(line.ReplaceOld, line.DryRun);
     },
     "sort SECLEVEL.DAT by level name; the original goes to SECLEVEL.OLD; a SECLEVEL.LST that is there is left "
     "alone"},
    {"apply", 0, "FILE", "a list file", TakesDryRun | TakesReplaceOld | TakesJson, nullptr,
     [](const CommandLine& line) {
         // A refused list ends in RefuseList before EndPlan is reached, so its faults go to
         // standard error and no JSON document is printed.
         PlanInJson(line.Json, "apply");
         ApplyWithoutScreen(line.Argument, line.ReplaceOld, line.DryRun);
     },
     "rewrite SECLEVEL.DAT in the order of the list FILE: with SECLEVEL.LST's header, by its rules; else one "
     "level a line as --list prints them (\"-\" is standard input); FILE is kept"},
    {"edit", 0, nullptr, nullptr, TakesDryRun | TakesReplaceOld, "--apply FILE",
     [](const CommandLine& line) { EditOrder(line.ReplaceOld, line.DryRun); },
     "put the levels in order in your editor ($VISUAL, $EDITOR), then apply it as --apply would; needs a "
     "terminal; an edit not applied is kept, and named"},
    {"arrange", 0, nullptr, nullptr, TakesDryRun | TakesReplaceOld | TakesScreen, "--apply FILE or --edit",
     [](const CommandLine& line) { ArrangeOrder(line.ReplaceOld, line.DryRun); },
     "put the levels in order on the screen itself (j/k or the arrows move the cursor, J/K the level, / finds, ? "
     "shows every key), then Enter applies it as --apply would; needs a terminal"},
    {"undo", 0, nullptr, nullptr, TakesDryRun | TakesJson, nullptr,
     [](const CommandLine& line) {
         // The reset leaves Plan.Levels at -1, which EndPlan reads as Run.KeyCount; undo loads no
         // level table, so UndoLastRun sets the count itself.
         PlanInJson(line.Json, "undo");
         UndoLastRun(line.DryRun);
     },
     "trade SECLEVEL.DAT and SECLEVEL.OLD: the levels of before the last run come back; a second --undo gives "
     "them back"},
};

} // namespace

// The span views a static array, so it stays valid for the whole run and its length follows the
// rows.
std::span<const ModeRow> Modes() { return Table; }
