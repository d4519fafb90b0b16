// The reference core under Icarus Verilog: FRAMES frames of a vector set's
// input.hex (re-im packing, IN_W-bit parts, the words of a set of IN_W-bit
// samples) through fft_r4dif with both handshakes always ready, every bin
// into dump.hex in the layout of output.hex, for fft-compare. The bench of
// rtl/tb/ needs Verilator's SystemVerilog; this one keeps to what Icarus
// takes, so that the core is shown to simulate there too.
module icarus_tb;
  parameter integer N = 16;
  parameter integer FRAMES = 4;
  parameter integer IN_W = 16;
  parameter INPUT = "input.hex";
  parameter DUMP = "dump.hex";
  parameter COS_MEM = "cos.mem";
  parameter SIN_MEM = "sin.mem";

  reg clk = 1'b0;
  reg rst = 1'b1;
  always #5 clk = ~clk;

  reg [2*IN_W-1:0] samples[0:N*FRAMES-1];
  integer taken = 0, bins_out = 0, fd;
  wire s_ready, m_valid, m_last, m_misframed, wb_valid;
  wire [16:0] m_re, m_im, wb_re, wb_im;
  wire [3:0] wb_rank;
  wire [$clog2(N)-1:0] wb_addr;
  wire s_valid = !rst && taken < N * FRAMES;
  wire [2*IN_W-1:0] sample = samples[taken < N * FRAMES ? taken : 0];

  fft_r4dif #(.N(N), .IN_W(IN_W), .COS_MEM(COS_MEM), .SIN_MEM(SIN_MEM)) dut (
    .clk(clk), .rst(rst), .s_valid(s_valid), .s_ready(s_ready), .s_re(sample[2*IN_W-1:IN_W]),
    .s_im(sample[IN_W-1:0]), .s_last(taken % N == N - 1), .m_valid(m_valid), .m_ready(1'b1), .m_re(m_re),
    .m_im(m_im), .m_last(m_last), .m_misframed(m_misframed), .wb_valid(wb_valid), .wb_rank(wb_rank),
    .wb_addr(wb_addr), .wb_re(wb_re), .wb_im(wb_im));

  initial begin
    $readmemh(INPUT, samples);
    fd = $fopen(DUMP, "w");
    if (fd == 0) begin
      $fatal(1, "icarus_tb: %s: cannot create", DUMP);
    end
    repeat (4) @(negedge clk);
    rst = 1'b0;
  end

  always @(posedge clk) begin
    if (s_valid && s_ready) taken <= taken + 1;
    if (m_valid) begin
      $fwrite(fd, "%09h\n", {m_re, m_im});
      if (m_last != (bins_out % N == N - 1) || m_misframed) begin
        $fatal(1, "icarus_tb: bin %0d: m_last %0d, m_misframed %0d", bins_out, m_last, m_misframed);
      end
      bins_out <= bins_out + 1;
      if (bins_out + 1 == N * FRAMES) begin
        $fclose(fd);
        $display("icarus_tb: %0d frames of %0d points", FRAMES, N);
        $finish;
      end
    end
  end

  initial begin
    #(100 * N * N * FRAMES);
    $fatal(1, "icarus_tb: no end after %0d bins_out", bins_out);
  end
endmodule
