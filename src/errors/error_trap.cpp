#include "errors/error_trap.h"

#include "console/prompt.h"
#include "console/screen.h"
#include "platform/dos_platform.h"
#include "run/exit.h"
#include "run/startup.h"

ErrorState Errors;

namespace {

std::string TracebackLine(int number) { return " ++ TRACEBACK: " + std::to_string(number); }

// Error numbers above 69: the disk texts, or what the host said.
void DiskErrorScreen() {
    ClearRows(22, 23);
    MoveCursor(22);
    switch (Errors.ErrorNumber) {
    case 70:
        Console.MessageText = "DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY";
        break;
    case 71:
        Console.MessageText = "FLOPPY DISK DOOR IS OPEN - CLOSE IT, THEN START OVER";
        break;
    case 72:
        Console.MessageText = "FAULTY FLOPPY DISK - PLEASE USE ANOTHER";
        break;
    default:
        // No disk text: say what failed, with the number, and end at once.
        Console.MessageText = "Error " + std::to_string(Errors.ErrorNumber) +
                              (Errors.ErrorDetail.empty() ? std::string() : ": " + Errors.ErrorDetail);
        MessageLine();
        ExitProgram();
    }
    MessageLine();
    SetColors(7, 0);
    platform::CloseAllTextFiles();
    MessageOnRow(23, "Program will terminate in 15 seconds - or strike any key");
    PauseSeconds(15);
}

void FailureScreen() {
    // Before anything else: the board keeps its original records.
    RestoreOriginalLevels();
    ClearRows(20, 23);
    MoveCursor(20);
    TwoToneFailure();
    if (!Errors.ErrorText.empty()) {
        Console.MessageText = Errors.ErrorText;
        MessageLine();
        Console.MessageText = "";
    }
    if (Errors.ErrorNumber > 69) {
        DiskErrorScreen();
        return;
    }
    platform::CloseAllTextFiles();
    if (Errors.ErrorNumber != 0) MessageOnRow(21, TracebackLine(Errors.ErrorNumber));
    ClearRows(22, 23);
    MessageOnRow(22, ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<");
    platform::CloseAllTextFiles();
    MessageOnRow(23, " Program will terminate in 5 seconds - or strike any key ");
    PauseSeconds(5);
}

} // namespace

void RaiseRunTimeError(int number, std::string detail) { throw RunTimeError{number, std::move(detail)}; }

void CheckRunTime(int number) {
    if (number != 0) RaiseRunTimeError(number);
}

void CheckFileOperation(int number) {
    if (number != 0) RaiseRunTimeError(number, platform::LastFailureText());
}

void EnterErrorTrap() { throw RunTimeError{0, {}}; }

void ErrorTrap() {
    if (Errors.TrapRunning || !Errors.TrapArmed) ExitProgram();
    Errors.TrapRunning = true;
    try {
        FailureScreen();
    } catch (const RunTimeError&) {
        // The failure screen itself failed: straight to the exit.
    } catch (const RunStopped& stop) {
        if (stop.Signal != 0) Run.ExitStatus = 128 + stop.Signal;
    }
    ExitProgram();
}
