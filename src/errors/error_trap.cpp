#include "errors/error_trap.h"

#include <new>

#include "console/prompt.h"
#include "console/screen.h"
#include "platform/dos_platform.h"
#include "platform/visible_text.h"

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
        Console.MessageText =
            "Error " + std::to_string(Errors.ErrorNumber) +
            (Errors.ErrorDetail.empty() ? std::string() : ": " + platform::VisibleOnScreen(Errors.ErrorDetail));
        MessageLine();
        return;
    }
    MessageLine();
    SetColors(7, 0);
    platform::CloseAllTextFiles();
    MessageOnRow(23, "Program will terminate in 15 seconds - or strike any key");
    PauseSeconds(15);
}

void FailureScreen() {
    ClearRows(20, 23);
    MoveCursor(20);
    TwoToneFailure();
    if (!Errors.ErrorText.empty()) {
        // It may hold names and texts from outside: shown, never acted on.
        Console.MessageText = platform::VisibleOnScreen(Errors.ErrorText);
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

int ErrorTrap() {
    if (Errors.TrapRunning || !Trap.Armed) return 0;
    Errors.TrapRunning = true;
    try {
        FailureScreen();
    } catch (const RunTimeError&) {
        // The failure screen itself failed: straight on to the exit.
    } catch (const std::bad_alloc&) {
    } catch (const RunStopped& stop) {
        return stop.Signal;
    }
    return 0;
}
