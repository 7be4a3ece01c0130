#include "errors/error_trap.h"

#include <new>

#include "console/prompt.h"
#include "console/screen.h"
#include "platform/dosview/dos_platform.h"
#include "platform/visible_text.h"
#include "platform/result_codes.h"

ErrorState Errors;

namespace {

std::string TracebackLine(int number) { return " ++ TRACEBACK: " + std::to_string(number); }

// Error numbers from 70 on: the disk texts, or what the host said.
void DiskErrorScreen() {
    ClearRows(ScreenRow::Notice, ScreenRow::Countdown);
    CursorTo(ScreenRow::Notice);
    switch (Errors.ErrorNumber) {
    case RunError::PermissionDenied:
        MessageLine("DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY");
        break;
    case RunError::DiskNotReady:
        MessageLine("FLOPPY DISK DOOR IS OPEN - CLOSE IT, THEN START OVER");
        break;
    case RunError::DiskMediaError:
        MessageLine("FAULTY FLOPPY DISK - PLEASE USE ANOTHER");
        break;
    default:
        // No disk text: say what failed, with the number, and end at once.
        MessageLine(
            "Error " + std::to_string(Errors.ErrorNumber) +
            (Errors.ErrorDetail.empty() ? std::string() : ": " + platform::VisibleOnScreen(Errors.ErrorDetail)));
        return;
    }
    TextColors(PcColor::LightGray, PcColor::Black);
    platform::CloseAllTextFiles();
    MessageOnRow(ScreenRow::Countdown, "Program will terminate in 15 seconds - or strike any key");
    PauseSeconds(15);
}

void FailureScreen() {
    ClearRows(ScreenRow::FailureText, ScreenRow::Countdown);
    CursorTo(ScreenRow::FailureText);
    TwoToneFailure();
    if (!Errors.ErrorText.empty()) {
        // It may hold names and texts from outside: shown, never acted on.
        MessageLine(platform::VisibleOnScreen(Errors.ErrorText));
    }
    if (Errors.ErrorNumber >= RunError::PermissionDenied) {
        DiskErrorScreen();
        return;
    }
    platform::CloseAllTextFiles();
    if (Errors.ErrorNumber != 0) MessageOnRow(ScreenRow::Traceback, TracebackLine(Errors.ErrorNumber));
    ClearRows(ScreenRow::Notice, ScreenRow::Countdown);
    MessageOnRow(ScreenRow::Notice, ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<");
    platform::CloseAllTextFiles();
    MessageOnRow(ScreenRow::Countdown, " Program will terminate in 5 seconds - or strike any key ");
    PauseSeconds(5);
}

} // namespace

platform::Stop ErrorTrap() {
    if (Errors.TrapRunning || !Trap.Armed) return {};
    Errors.TrapRunning = true;
    try {
        FailureScreen();
    } catch (const RunTimeError&) {
        // The failure screen itself failed: straight on to the exit.
    } catch (const std::bad_alloc&) {
    } catch (const RunStopped& stop) {
        return stop.By;
    }
    return {};
}
