// The phase-factor ROM of the RTL against the model's, at every N the core is
// built for: every address of rtl/phase_rom.sv, its quarter-wave tables
// made from the ROM files of a set of N points (cos<N>.mem and sin<N>.mem of
// rtl/coe2mem.py, in the directory the bench runs in), must give the factor
// that the model's plan of N points holds (fftm_sv_phase_factor of the C
// interface): W^0's real part 32768, the quarter points, the saturated +1.0
// (32767) and every factor folded out of the other three quadrants.
// One check a size, beside the top module in this file.
/* verilator lint_off DECLFILENAME */
module phase_rom_check #(
  parameter int N = 16,
  parameter COS_MEM = "cos16.mem",
  parameter SIN_MEM = "sin16.mem"
) (
  output bit done,
  output int errors
);
  import fft16_pkg::*;
  localparam int A = $clog2(N);

  logic clk = 1'b0;
  logic [A-1:0] addr = '0;
  logic [16:0] w_re;
  logic [15:0] w_im;
  phase_rom #(.N(N), .COS_MEM(COS_MEM), .SIN_MEM(SIN_MEM)) rom (.clk, .addr, .w_re, .w_im);

  initial begin
    chandle plan;
    int status;
    done = 1'b0;
    errors = 0;
    status = fftm_sv_frame_create(N, plan);
    if (status != FFTM_OK) $fatal(1, "N = %0d: %s", N, fftm_status_text(status));
    for (int k = 0; k < N; k++) begin
      int want_re, want_im, got_re, got_im;
      addr = A'(k);
      repeat (2) begin  // the ROM's two stages
        #1 clk = 1'b1;
        #1 clk = 1'b0;
      end
      status = fftm_sv_phase_factor(plan, k, want_re, want_im);
      if (status != FFTM_OK) $fatal(1, "N = %0d, W^%0d: %s", N, k, fftm_status_text(status));
      got_re = int'($signed(w_re));
      got_im = int'($signed(w_im));
      if (got_re != want_re || got_im != want_im) begin
        errors++;
        if (errors <= 10)
          $display("MISMATCH N = %0d, W^%0d: ROM (%0d, %0d), model (%0d, %0d)", N, k, got_re, got_im, want_re,
                   want_im);
      end
    end
    fftm_sv_frame_destroy(plan);
    $display("phase_rom_tb: N = %0d: %0d of %0d phase factors as the model's plan holds them", N, N - errors, N);
    done = 1'b1;
  end
endmodule
/* verilator lint_on DECLFILENAME */

module phase_rom_tb;
  localparam int SIZES = 5;
  bit done[SIZES];
  int errors[SIZES];
  phase_rom_check #(.N(16), .COS_MEM("cos16.mem"), .SIN_MEM("sin16.mem")) n16(.done(done[0]), .errors(errors[0]));
  phase_rom_check #(.N(64), .COS_MEM("cos64.mem"), .SIN_MEM("sin64.mem")) n64(.done(done[1]), .errors(errors[1]));
  phase_rom_check #(.N(256), .COS_MEM("cos256.mem"), .SIN_MEM("sin256.mem")) n256(.done(done[2]), .errors(errors[2]));
  phase_rom_check #(.N(1024), .COS_MEM("cos1024.mem"), .SIN_MEM("sin1024.mem"))
    n1024(.done(done[3]), .errors(errors[3]));
  phase_rom_check #(.N(4096), .COS_MEM("cos4096.mem"), .SIN_MEM("sin4096.mem"))
    n4096(.done(done[4]), .errors(errors[4]));

  initial begin
    int total = 0;
    for (int s = 0; s < SIZES; s++) begin
      wait (done[s]);
      total += errors[s];
    end
    if (total != 0) $fatal(1, "%0d phase factors differ", total);
    $finish;
  end
endmodule
