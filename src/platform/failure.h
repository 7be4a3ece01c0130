#pragma once
// One failure, as it happened: what went wrong (its kind), the host's own
// code for it, what was being done and to which path. It is made where the
// call fails and travels with the failure to whoever reports it, so that its
// words are always its own: nothing keeps a past failure for a later one to
// show.
//
// The two numbers the program shows for a failure are worked out from its
// kind alone, each in one place: the service word of a DOS service (the ECode
// convention, WordOf) where the service hands back its word, and the
// run-time error number (RunTimeNumberOf) at the error trap.

#include <string>

#include "platform/host/host_calls.h"

namespace platform {

using host::ErrorKind;

struct Failure {
    ErrorKind Kind = ErrorKind::None; // None: no failure
    int HostCode = 0;                 // the host's own code (errno, or a Win32 error), for its text
    std::string Doing;                // "writing", "renaming C:\X to"; "" when the words say it all
    std::string Path;                 // the path it was done to; "" for none
    std::string Why;                  // the program's own words where the host has none; else ""

    explicit operator bool() const { return Kind != ErrorKind::None; }

    // In the GNU form: the file, then why ("x.lst: No such file or
    // directory"). A step that names more than the file ("renaming A to",
    // "setting the owner of") says it before the file; one without a path
    // gives the reason alone. "" for no failure, and for a failure of the
    // program's own kinds that has no words.
    std::string Text() const;
};

// The failure of the host call just made (host::LastError), doing that to path.
Failure HostFailure(const std::string& doing, const std::string& path);
// A failure of a given kind, in the host's words for that kind.
Failure FailureOf(ErrorKind kind, const std::string& doing = {}, const std::string& path = {});
// A failure of a kind in the program's own words.
Failure OwnFailure(ErrorKind kind, const std::string& why, const std::string& doing = {}, const std::string& path = {});

// The service word of a failure (platform/result_codes.h, ServiceWord): 0 for
// none.
int WordOf(const Failure& failure);

// The run-time error number of a failure (RunError): 0 for none.
int RunTimeNumberOf(const Failure& failure);

} // namespace platform
