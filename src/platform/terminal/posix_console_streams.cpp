// The process's standard streams on POSIX (see posix_console.cpp): the
// descriptors 0, 1 and 2 held in their places from the start, text written
// to standard output and error as it stands, and the first write that
// failed. A reader that has gone is the stop SIGPIPE would have been.

#include "platform/terminal/console_streams.h"
#include "platform/terminal/posix_console_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

using namespace posix_terminal;

namespace {
int PrintFailure = 0; // errno of the first failed write of PrintText or close of standard output
// Standard output was closed when the program started (its place is held by
// /dev/null): what is printed to it is lost, which is a write error, as a
// write to a closed descriptor would report it.
bool OutputWasClosed = false;
} // namespace

namespace {

// Text for a standard output that was closed at the start: lost, which is the
// write error it would have met.
void NoteLostOutput(std::string_view text) {
    if (!text.empty() && PrintFailure == 0) PrintFailure = EBADF;
}

} // namespace

void PrintText(std::string_view text, bool toError) {
    if (!toError && OutputWasClosed) return NoteLostOutput(text);
    const int fd = toError ? 2 : OutputFd;
    const char* data = text.data();
    std::size_t size = text.size();
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EPIPE) {
                if (StopSignal == 0) StopSignal = SIGPIPE;
            } else if (PrintFailure == 0) {
                PrintFailure = n < 0 ? errno : EIO;
            }
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::string OutputFailure() { return PrintFailure != 0 ? std::strerror(PrintFailure) : ""; }

void CloseStandardOutput() {
    Flush();
    if (::close(OutputFd) < 0 && errno != EBADF && errno != EINTR && PrintFailure == 0) PrintFailure = errno;
}

void GuardStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 1) OutputWasClosed = true;
        // The lowest free descriptor is this one, since the lower ones are open.
        int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened < 0) opened = ::open("/", O_RDONLY | O_DIRECTORY); // no /dev/null: hold the place
        if (opened < 0 || opened == fd) continue;
        ::dup2(opened, fd);
        ::close(opened);
    }
}

} // namespace platform
