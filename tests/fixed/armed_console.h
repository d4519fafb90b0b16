// A captured console whose datapath state is the console program's own, with
// every one-shot announcement still to come, as at program start.
#pragma once

#include "tests/fft/console_capture.h"

struct armed_console : console_capture {
    armed_console()
    {
        datapath_state fresh = console_datapath_state();
        fresh.console = s.console;
        fresh.pause = s.pause;
        s = fresh;
    }
};
