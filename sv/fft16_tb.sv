// Bench of the DPI-C imports: every frame of an input vector file goes
// through fft16_transform and through a 16-point plan, and must give, word
// for word, the spectrum of the matching output vector file. The phase-factor
// ROM, a product, a 64-point plan and the error statuses are checked on the
// way. A mismatch ends the run with $fatal.
//
//   +input=input.hex +output=output.hex [+input_bits=16|17] [+wrapped=N]
// One complex sample a line, {re, im}, two's complement: input parts of
// +input_bits bits (16 unless given; 17 keeps samples beyond full scale
// whole), spectrum parts of 17 bits. With +wrapped, exactly N frames must
// report register wraps; cut 16-bit parts give the same spectrum (the first
// adders count modulo 2^17) but not the same wraps.
module fft16_tb;
  import fft16_pkg::*;

  localparam int OUT_BITS = 17;
  localparam int MAX_FRAMES = 256;
  localparam int MAX_WORDS = MAX_FRAMES * FFT16_POINTS;
  // Wider than any line: a word that keeps bits above its width was never
  // loaded, so a short file is caught.
  localparam logic [63:0] UNLOADED = '1;

  logic [63:0] in_mem[MAX_WORDS];
  logic [63:0] out_mem[MAX_WORDS];
  int in_bits = 16;
  int errors = 0;
  chandle frame16;

  function automatic int part(logic [63:0] word, int lsb, int bits);
    logic [63:0] v = word >> lsb;
    int sign_shift = 64 - bits;
    return int'($signed(v << sign_shift) >>> sign_shift);
  endfunction

  function automatic bit loaded(logic [63:0] word, int bits);
    return (word >> (2 * bits)) == 0;
  endfunction

  task automatic check(bit ok, string what);
    if (!ok) begin
      errors++;
      $display("MISMATCH %s", what);
    end
  endtask

  // The ROM against cos and sin of 2 pi k / 16, rounded half away from zero;
  // +1.0 is held as 32767 except at W^0, where the datapath needs 32768.
  task automatic check_rom();
    int w_re, w_im;
    for (int k = 0; k < FFT16_POINTS; k++) begin
      real a = 2.0 * 3.14159265358979323846 * k / FFT16_POINTS;
      int want_re = int'($floor($cos(a) * 32768.0 + 0.5));
      int want_im = -int'($floor($sin(a) * 32768.0 + 0.5));
      if (want_im == 32768) want_im = 32767;
      void'(fft16_phase_factor(k, w_re, w_im));
      check(w_re == want_re && w_im == want_im,
            $sformatf("ROM %0d: (%0d, %0d), want (%0d, %0d)", k, w_re, w_im, want_re, want_im));
    end
  endtask

  task automatic check_calls();
    int y_re, y_im, status;
    int x_re[4] = '{0, 0, 0, 0};
    // verilator lint_off UNUSEDSIGNAL
    int y4_re[4], y4_im[4];  // a refused call writes nothing
    // verilator lint_on UNUSEDSIGNAL
    // (0.5 + 0.25j) W^1 = 18271.78 + 1298.54j units of 2^-15; the datapath truncates.
    status = fft16_cmplx_mul_3(30274, -12540, 16384, 8192, y_re, y_im);
    check(status == FFT16_OK && y_re == 18272 && y_im == 1298,
          $sformatf("product: %0d (%0d, %0d)", status, y_re, y_im));
    status = fft16_butterfly(x_re, x_re, 0, 16, 0, 0, y4_re, y4_im);
    check(status == FFT16_ERR_INDEX, $sformatf("index 16: %s", fft16_status_text(status)));
  endtask

  // A 64-point plan turns 0.5 at sample 0 into 0.5 / 64 = 256 in every bin,
  // exactly: the impulse meets only W^0 and halvings of multiples of 4. 48
  // points is no power of 4, and there is no word 64.
  task automatic check_plans();
    chandle frame;
    int status, adder_wraps, multiplier_wraps, re, im;
    // verilator lint_off UNUSEDSIGNAL
    real image_re, image_im;
    // verilator lint_on UNUSEDSIGNAL
    status = fftm_sv_frame_create(48, frame);
    check(status == FFTM_ERR_POINTS, $sformatf("48 points: %s", fftm_status_text(status)));
    status = fftm_sv_frame_create(64, frame);
    check(status == FFTM_OK, $sformatf("64 points: %s", fftm_status_text(status)));
    status = fftm_sv_set_input(frame, 0, 16384, 0);
    check(status == FFTM_OK, $sformatf("64-point input: %s", fftm_status_text(status)));
    status = fftm_sv_set_input(frame, 64, 0, 0);
    check(status == FFTM_ERR_INDEX, $sformatf("word 64: %s", fftm_status_text(status)));
    status = fftm_sv_transform(frame, adder_wraps, multiplier_wraps);
    check(status == FFTM_OK && adder_wraps == 0 && multiplier_wraps == 0,
          $sformatf("64-point impulse: %s", fftm_status_text(status)));
    for (int k = 0; k < 64; k++) begin
      status = fftm_sv_get_output(frame, k, re, im, image_re, image_im);
      check(status == FFTM_OK && re == 256 && im == 0,
            $sformatf("64-point impulse bin %0d: (%0d, %0d)", k, re, im));
    end
    fftm_sv_frame_destroy(frame);
  endtask

  // A handle of another description: block floating point turns 0.5 at
  // sample 0 of 16 points into 4096 in every bin with the exponent 2 (rank 0
  // shifts by 2, rank 1 by nothing: 4096 * 2^2 = 16384, the DFT), through
  // the 64-bit words; 7-bit samples are refused, naming the field.
  task automatic check_configured_plan();
    chandle frame;
    fftm_datapath_t d = fftm_datapath_default();
    int status, adder_wraps, multiplier_wraps, exponent;
    longint re, im;
    // verilator lint_off UNUSEDSIGNAL
    real image_re, image_im;
    // verilator lint_on UNUSEDSIGNAL
    d.scaling = FFTM_SCALING_BLOCK_FLOAT;
    status = fftm_frame_create(d, frame);
    check(status == FFTM_OK, $sformatf("block float: %s", fftm_status_text(status)));
    void'(fftm_sv_set_input64(frame, 0, 64'sd16384, 64'sd0));
    status = fftm_sv_transform(frame, adder_wraps, multiplier_wraps);
    void'(fftm_sv_get_exponent(frame, exponent));
    check(status == FFTM_OK && exponent == 2 && adder_wraps + multiplier_wraps == 0,
          $sformatf("block float impulse: exponent %0d", exponent));
    for (int k = 0; k < FFT16_POINTS; k++) begin
      status = fftm_sv_get_output64(frame, k, re, im, image_re, image_im);
      check(status == FFTM_OK && re == 4096 && im == 0,
            $sformatf("block float bin %0d: (%0d, %0d)", k, re, im));
    end
    fftm_sv_frame_destroy(frame);
    d.input_bits = 7;
    status = fftm_frame_create(d, frame);
    check(status == FFTM_ERR_CONFIG, $sformatf("7-bit samples: %s", fftm_status_text(status)));
  endtask

  // The frame through the 16-point handle: the words and wraps of fft16_transform.
  task automatic check_plan_frame(int f, const ref int in_re[16], const ref int in_im[16],
                                  const ref int out_re[16], const ref int out_im[16], int wraps);
    int status, adder_wraps, multiplier_wraps, re, im;
    // verilator lint_off UNUSEDSIGNAL
    real image_re, image_im;
    // verilator lint_on UNUSEDSIGNAL
    for (int k = 0; k < FFT16_POINTS; k++)
      void'(fftm_sv_set_input(frame16, k, in_re[k], in_im[k]));
    status = fftm_sv_transform(frame16, adder_wraps, multiplier_wraps);
    check(status == FFTM_OK && adder_wraps + multiplier_wraps == wraps,
          $sformatf("frame %0d through the plan: %s, wraps %0d", f, fftm_status_text(status),
                    adder_wraps + multiplier_wraps));
    for (int k = 0; k < FFT16_POINTS; k++) begin
      void'(fftm_sv_get_output(frame16, k, re, im, image_re, image_im));
      check(re == out_re[k] && im == out_im[k],
            $sformatf("frame %0d bin %0d through the plan: (%0d, %0d)", f, k, re, im));
    end
  endtask

  task automatic check_frame(int f, inout int wrapped);
    int in_re[16], in_im[16], out_re[16], out_im[16];
    // verilator lint_off UNUSEDSIGNAL
    real image_re[16], image_im[16];  // the float images: not in the vector files
    // verilator lint_on UNUSEDSIGNAL
    int adder_wraps, multiplier_wraps, status;
    for (int k = 0; k < FFT16_POINTS; k++) begin
      logic [63:0] w = in_mem[f * FFT16_POINTS + k];
      in_re[k] = part(w, in_bits, in_bits);
      in_im[k] = part(w, 0, in_bits);
    end
    status = fft16_transform(in_re, in_im, 0, out_re, out_im, image_re, image_im,
                             adder_wraps, multiplier_wraps);
    check(status == FFT16_OK, $sformatf("frame %0d: %s", f, fft16_status_text(status)));
    if (adder_wraps + multiplier_wraps != 0) wrapped++;
    check_plan_frame(f, in_re, in_im, out_re, out_im, adder_wraps + multiplier_wraps);
    for (int k = 0; k < FFT16_POINTS; k++) begin
      logic [63:0] w = out_mem[f * FFT16_POINTS + k];
      int want_re = part(w, OUT_BITS, OUT_BITS);
      int want_im = part(w, 0, OUT_BITS);
      check(out_re[k] == want_re && out_im[k] == want_im,
            $sformatf("frame %0d bin %0d: (%0d, %0d), file (%0d, %0d)",
                      f, k, out_re[k], out_im[k], want_re, want_im));
    end
  endtask

  // Lines loaded: up to the first word the file did not write.
  function automatic int lines(const ref logic [63:0] mem[MAX_WORDS], int bits);
    for (int n = 0; n < MAX_WORDS; n++)
      if (!loaded(mem[n], bits)) return n;
    return MAX_WORDS;
  endfunction

  initial begin
    string in_path, out_path;
    int frames, wrapped = 0, want_wrapped;
    if (!$value$plusargs("input=%s", in_path) || !$value$plusargs("output=%s", out_path))
      $fatal(1, "usage: +input=FILE +output=FILE [+input_bits=16|17] [+wrapped=N]");
    if ($value$plusargs("input_bits=%d", in_bits) && in_bits != 16 && in_bits != 17)
      $fatal(1, "input_bits: 16 or 17");
    for (int n = 0; n < MAX_WORDS; n++) begin
      in_mem[n] = UNLOADED;
      out_mem[n] = UNLOADED;
    end
    $readmemh(in_path, in_mem);
    $readmemh(out_path, out_mem);
    frames = lines(in_mem, in_bits) / FFT16_POINTS;
    if (frames == 0 || lines(in_mem, in_bits) != frames * FFT16_POINTS ||
        lines(out_mem, OUT_BITS) != frames * FFT16_POINTS)
      $fatal(1, "%s and %s: not the same whole number of frames", in_path, out_path);

    check_rom();
    check_calls();
    check_plans();
    check_configured_plan();
    check(fftm_sv_frame_create(FFT16_POINTS, frame16) == FFTM_OK, "16-point plan");
    for (int f = 0; f < frames; f++) check_frame(f, wrapped);
    fftm_sv_frame_destroy(frame16);
    if ($value$plusargs("wrapped=%d", want_wrapped))
      check(wrapped == want_wrapped, $sformatf("%0d frames wrapped, want %0d", wrapped, want_wrapped));
    if (errors != 0) $fatal(1, "%0d mismatches", errors);
    $display("fft16_tb: %0d frames match, %0d of them with register wraps", frames, wrapped);
    $finish;
  end
endmodule
