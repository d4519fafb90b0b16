// The phase-factor ROM of the RTL against the model's: every address of
// rtl/phase_rom.sv, loaded from the model's own ROM files, must give the
// factor that the model's C interface (fft16_phase_factor) holds, W^0's real
// part 32768 and the saturated +1.0 (32767) included.
//   +cos=MEM +sin=MEM are given as parameters COS_MEM / SIN_MEM.
module phase_rom_tb;
  import fft16_pkg::*;
  parameter COS_MEM = "cos.mem";
  parameter SIN_MEM = "sin.mem";

  logic clk = 1'b0;
  logic [3:0] addr = '0;
  logic [16:0] w_re;
  logic [15:0] w_im;
  phase_rom #(.N(FFT16_POINTS), .COS_MEM(COS_MEM), .SIN_MEM(SIN_MEM)) rom (.clk, .addr, .w_re, .w_im);

  initial begin
    int errors = 0;
    for (int k = 0; k < FFT16_POINTS; k++) begin
      int want_re, want_im, got_re, got_im;
      addr = 4'(k);
      #1 clk = 1'b1;
      #1 clk = 1'b0;
      void'(fft16_phase_factor(k, want_re, want_im));
      got_re = int'($signed(w_re));
      got_im = int'($signed(w_im));
      if (got_re != want_re || got_im != want_im) begin
        errors++;
        $display("MISMATCH W^%0d: ROM (%0d, %0d), model (%0d, %0d)", k, got_re, got_im, want_re, want_im);
      end
    end
    if (errors != 0) $fatal(1, "%0d phase factors differ", errors);
    $display("phase_rom_tb: %0d phase factors as the model holds them", FFT16_POINTS);
    $finish;
  end
endmodule
