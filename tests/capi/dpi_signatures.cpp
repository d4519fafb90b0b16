// Compiled into the Verilator bench: the prototypes Verilator derives from
// the SystemVerilog imports and those of the C header declare the same
// functions, so a difference in any argument is a compile error here.
#include "Vfft16_tb__Dpi.h"
#include "fft16_capi.h"
