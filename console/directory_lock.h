// One fft16 run per working directory at a time: two runs there would replace
// each other's fixed-name files, and a set of them would then hold the input
// of one run and the spectrum of the other.
#pragma once

// Takes the lock of the working directory for the rest of the process. When
// another run holds it, says so on standard error, naming that run's
// process, and waits until it ends. The lock is held on the directory itself,
// so no file is left behind, and a run that is killed releases it with its
// last descriptor: a stale lock never blocks. A directory that cannot be
// opened, or a file system without locks, is run unlocked.
void hold_working_directory();
