// fft16: the interactive reference model of the 16-point radix-4 datapath.
// Command-line arguments are ignored; the run is fixed by its dialogue.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "console/run.h"
#include "formats/streams.h"
#include "formats/whole_files.h"

namespace {

// A standard descriptor that the caller closed would be handed to the first
// file the run opens, and console text or diagnostics would land in the user's
// files. It is held by /dev/null instead; true when it was closed.
bool hold_if_closed(int fd)
{
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return false;
    const int held = ::open("/dev/null", O_RDWR);  // the lowest free descriptor: fd itself
    if (held != fd && held >= 0)
        ::close(held);
    return true;
}

}  // namespace

int main()
{
    hold_if_closed(0);  // a closed input reads as the end of input
    const bool stdout_closed = hold_if_closed(1);
    hold_if_closed(2);
    // A reader that goes away (fft16 | head) is a console that cannot be
    // written, and a file past the size limit (ulimit -f) a file that cannot
    // be written: the run goes on and writes every file it can, and its status
    // says so, instead of ending at the next write with the files half made.
    write_errors_instead_of_signals();
    int status = fft16_run();
    if (stdout_closed) {
        report_error("cannot write standard output: it is closed");
        status = -1;
    }
    return status;
}
