// The fake console's standard streams: what is printed is kept for the test
// (Fake.Printed, Fake.PrintedErrors), a write to standard output fails where
// the test says so, and the end of the process is a throw.

#include "fakes/fake_console.h"
#include "platform/terminal/console_screen.h"
#include "platform/terminal/console_streams.h"

namespace platform {

void GuardStandardDescriptors() {}

void PrintText(std::string_view text, bool toError) {
    if (!toError && !Fake.OutputFailure.empty()) {
        if (Fake.OutputFailed.empty()) Fake.OutputFailed = Fake.OutputFailure;
        return;
    }
    (toError ? Fake.PrintedErrors : Fake.Printed) += text;
}

std::string OutputFailure() { return Fake.OutputFailed; }

void CloseStandardOutput() { Fake.OutputClosed = true; }

void EndProcess(int status) {
    ConsoleStop();
    throw FakeProcessEnd{status};
}

} // namespace platform
