// fft16: the interactive reference model of the 16-point radix-4 datapath.
// Command-line arguments are ignored; the run is fixed by its dialogue.
#include "driver/run.h"

int main() { return fft16_run(); }
