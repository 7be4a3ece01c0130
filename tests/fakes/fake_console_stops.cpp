// The fake console's stops: the one the test has set (Fake.PendingStop),
// numbered as the POSIX signals of their kinds.

#include "fakes/fake_console.h"
#include "platform/terminal/console_stops.h"

#include <string>

platform::Stop FakeStop(platform::StopKind kind) {
    using platform::StopKind;
    switch (kind) {
    case StopKind::None:
        return {};
    case StopKind::HangUp:
        return {kind, 1};
    case StopKind::Interrupt:
        return {kind, 2};
    case StopKind::Quit:
        return {kind, 3};
    case StopKind::ReaderGone:
        return {kind, 13};
    case StopKind::Terminate:
        return {kind, 15};
    case StopKind::Other:
        return {kind, 10};
    }
    return {};
}

namespace platform {

void CatchStopSignals() {}

Stop PendingStop() { return Fake.PendingStop; }

int StopStatus(const Stop& stop) { return 128 + stop.HostCode; }

std::string StopText(const Stop& stop) { return "signal " + std::to_string(stop.HostCode); }

} // namespace platform
