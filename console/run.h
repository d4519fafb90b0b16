// The console program's one run, from the first question to the last file.
#pragma once

// Returns the exit status: 0 when every file was written and closed, -1 when
// the output file could not be closed or a file or the console could not be
// written. Refusals, a lack of memory and interrupts end the process from
// within (status -1, or 128 + the signal), their temporaries removed.
int fft16_run();
