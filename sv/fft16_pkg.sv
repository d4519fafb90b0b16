// DPI-C imports of the fft16 model's C interface (fft16_capi.h). Words are
// the register images as 32-bit ints (longints in the 64-bit forms); array
// lengths are those of the C declarations. Link the bench with the fft16capi library.
package fft16_pkg;

  // A bench uses the constants it needs, rarely all of them: unused ones are
  // no fault of the bench, so a -Wall lint of it stays quiet about them.
  /* verilator lint_off UNUSEDPARAM */
  localparam int FFT16_POINTS = 16;

  // Status of a call, as the C interface returns it.
  localparam int FFT16_OK           = 0;
  localparam int FFT16_ERR_NULL     = -1;
  localparam int FFT16_ERR_MULT_ALG = -2;
  localparam int FFT16_ERR_INDEX    = -3;
  localparam int FFT16_ERR_RANGE    = -4;
  /* verilator lint_on UNUSEDPARAM */

  // One frame: Q1.15 input words in, the natural-order spectrum (DFT / 16) out
  // as Q2.15 words, with the float images and the frame's register wraps.
  import "DPI-C" function int fft16_transform(
    input  int  in_re[16],
    input  int  in_im[16],
    input  int  mult_alg,
    output int  out_re[16],
    output int  out_im[16],
    output real image_re[16],
    output real image_im[16],
    output int  adder_wraps,
    output int  multiplier_wraps);

  // One radix-4 butterfly with the ROM's phase factors W^k1, W^k2, W^k3.
  import "DPI-C" function int fft16_butterfly(
    input  int x_re[4],
    input  int x_im[4],
    input  int k1,
    input  int k2,
    input  int k3,
    input  int mult_alg,
    output int y_re[4],
    output int y_im[4]);

  // The 3-multiply 5-add product of a phase factor w and a Q2.15 word x.
  import "DPI-C" function int fft16_cmplx_mul_3(
    input  int w_re,
    input  int w_im,
    input  int x_re,
    input  int x_im,
    output int y_re,
    output int y_im);

  // Entry k of the phase-factor ROM.
  import "DPI-C" function int fft16_phase_factor(
    input  int k,
    output int w_re,
    output int w_im);

  import "DPI-C" function string fft16_status_text(input int status);

  // The release of the model behind the library, e.g. "1.1.0".
  import "DPI-C" function string fft16_version();

  // Plans for any N = 4^k from 16 to 4096 (the fftm_ functions), through a
  // frame handle: a plan and the words of one frame, set and read a word a
  // call (arrays of thousands of words cost more to pass than to transform).
  // A 16-point handle gives the words of fft16_transform.
  /* verilator lint_off UNUSEDPARAM */
  localparam int FFTM_MIN_POINTS = 16;
  localparam int FFTM_MAX_POINTS = 4096;
  localparam int FFTM_OK         = 0;
  localparam int FFTM_ERR_NULL   = -1;
  localparam int FFTM_ERR_INDEX  = -3;
  localparam int FFTM_ERR_RANGE  = -4;
  localparam int FFTM_ERR_SIZE   = -5;
  localparam int FFTM_ERR_POINTS = -6;
  localparam int FFTM_ERR_MEMORY = -7;
  localparam int FFTM_ERR_CONFIG = -8;
  localparam int FFTM_ERR_WIDTH  = -9;
  localparam int FFTM_ERR_HANDLE = -10;  // a handle destroyed already, or not one

  // The datapath's modes, as fftm_datapath of the C interface numbers them;
  // 0 is the default of each.
  localparam int FFTM_SCALING_HALVE        = 0;
  localparam int FFTM_SCALING_SCHEDULE     = 1;
  localparam int FFTM_SCALING_UNSCALED     = 2;
  localparam int FFTM_SCALING_BLOCK_FLOAT  = 3;
  localparam int FFTM_ROUNDING_TRUNCATE    = 0;
  localparam int FFTM_ROUNDING_HALF_UP     = 1;
  localparam int FFTM_ROUNDING_CONVERGENT  = 2;
  localparam int FFTM_OVERFLOW_WRAP        = 0;
  localparam int FFTM_OVERFLOW_SATURATE    = 1;
  localparam int FFTM_PRODUCT_3_MULTIPLY   = 0;
  localparam int FFTM_PRODUCT_4_MULTIPLY   = 1;
  localparam int FFTM_DIRECTION_FORWARD    = 0;
  localparam int FFTM_DIRECTION_INVERSE    = 1;
  localparam int FFTM_ORDER_NATURAL        = 0;
  localparam int FFTM_ORDER_DIGIT_REVERSED = 1;
  localparam int FFTM_MAX_RANKS            = 6;
  /* verilator lint_on UNUSEDPARAM */

  // The description of a datapath, field for field that of the C interface
  // (fftm_datapath) and of the configuration file. A bench sets it from its
  // own parameters:
  //   fftm_datapath_t d = fftm_datapath_default();
  //   d.points = N; d.input_bits = IN_W; d.scaling = FFTM_SCALING_BLOCK_FLOAT;
  //   status = fftm_frame_create(d, frame);
  typedef struct packed {
    int points;
    int input_bits;       // sample parts, Q1.(input_bits - 1), 8 .. 32
    int phase_bits;       // phase-factor parts, 8 .. 32
    int adder_bits;       // 0: as wide as the scaling needs
    int multiplier_bits;  // 0: as wide as the scaling needs
    int scaling;
    bit [FFTM_MAX_RANKS-1:0][31:0] schedule;  // with FFTM_SCALING_SCHEDULE, schedule[r] of rank r
    int rounding;
    int overflow;
    int product;
    int direction;
    int order;
  } fftm_datapath_t;

  // The console program's datapath, 16 points.
  function automatic fftm_datapath_t fftm_datapath_default();
    fftm_datapath_t d;
    d.points = 16;
    d.input_bits = 16;
    d.phase_bits = 16;
    d.adder_bits = 0;
    d.multiplier_bits = 0;
    d.scaling = FFTM_SCALING_HALVE;
    d.schedule = '0;
    d.rounding = FFTM_ROUNDING_TRUNCATE;
    d.overflow = FFTM_OVERFLOW_WRAP;
    d.product = FFTM_PRODUCT_3_MULTIPLY;
    d.direction = FFTM_DIRECTION_FORWARD;
    d.order = FFTM_ORDER_NATURAL;
    return d;
  endfunction

  import "DPI-C" function int fftm_sv_frame_create(input int points, output chandle frame);
  import "DPI-C" function int fftm_sv_frame_create_datapath(
    input  int     points,
    input  int     input_bits,
    input  int     phase_bits,
    input  int     adder_bits,
    input  int     multiplier_bits,
    input  int     scaling,
    input  int     schedule[6],
    input  int     rounding,
    input  int     overflow,
    input  int     product,
    input  int     direction,
    input  int     order,
    output chandle frame);
  import "DPI-C" function void fftm_sv_frame_destroy(input chandle frame);

  // A handle of a description: every field passed as it stands.
  function automatic int fftm_frame_create(input fftm_datapath_t d, output chandle frame);
    int schedule[6];
    for (int r = 0; r < FFTM_MAX_RANKS; r++) schedule[r] = int'(d.schedule[r]);
    return fftm_sv_frame_create_datapath(d.points, d.input_bits, d.phase_bits, d.adder_bits,
                                         d.multiplier_bits, d.scaling, schedule, d.rounding,
                                         d.overflow, d.product, d.direction, d.order, frame);
  endfunction

  // Input word k of the next frame: a sample of the handle's datapath,
  // Q1.(input_bits - 1) (Q1.15 by default), or any word in the range of its
  // first adder; the 64-bit form for registers wider than 32 bits.
  import "DPI-C" function int fftm_sv_set_input(input chandle frame, input int k, input int re, input int im);
  import "DPI-C" function int fftm_sv_set_input64(input chandle frame, input int k, input longint re,
                                                  input longint im);

  // The frame through the handle's datapath (the DFT / N in natural order by
  // default) and the frame's register overflows (wraps, or saturations).
  import "DPI-C" function int fftm_sv_transform(
    input  chandle frame,
    output int     adder_wraps,
    output int     multiplier_wraps);

  // Bin k of the last transform, in the handle's order (natural unless
  // digit-reversed), as words of the adders' width with the samples'
  // fraction bits (Q2.15 held in 17 bits by default), and its float images.
  import "DPI-C" function int fftm_sv_get_output(
    input  chandle frame,
    input  int     k,
    output int     re,
    output int     im,
    output real    image_re,
    output real    image_im);
  import "DPI-C" function int fftm_sv_get_output64(
    input  chandle frame,
    input  int     k,
    output longint re,
    output longint im,
    output real    image_re,
    output real    image_im);

  // The exponent of the last transform: bin * 2^exponent / 2^(input_bits - 1)
  // is the DFT (block floating point decides it frame by frame).
  import "DPI-C" function int fftm_sv_get_exponent(input chandle frame, output int exponent);

  // Entry k of the handle's phase-factor ROM: W_N^k in Q1.(phase_bits - 1)
  // (Q1.15 by default; W^0's real part is 2^(phase_bits - 1), 32768), the
  // values of the ROM files of a set of the same datapath.
  import "DPI-C" function int fftm_sv_phase_factor(
    input  chandle frame,
    input  int     k,
    output int     w_re,
    output int     w_im);

  import "DPI-C" function string fftm_status_text(input int status);

endpackage
