// The phase-factor ROM: W^l = cos(2 pi l / N) - j sin(2 pi l / N), l = 0 .. N-1,
// as the datapath's multipliers take it: the real part in 17 bits (W^0 holds
// the exact 1.0, 32768), the imaginary part in 16.
//
// The memories are the model's two ROM files (cosine and sine .coe, turned
// into $readmemh form by rtl/coe2mem.py): 15-bit words, the low 15 bits of
// each part's two's complement value. Bit 15, the sign, is not stored; it
// follows from the address, since a part is negative exactly where its
// function is: the real part for N/4 < l < 3N/4, the imaginary part (minus
// the sine) for 0 < l < N/2. At the quarter points the part rounds to 0
// (positive here), and -1.0 (-32768) is stored as the word 0 with its sign
// bit from the quadrant. The one value outside 16 bits, the real part of W^0,
// is stored as 0 too and rebuilt from address 0.
//
// Registered read: the factor of address l is on the outputs one cycle later.
module phase_rom #(
  parameter int N = 16,
  parameter COS_MEM = "cos.mem",
  parameter SIN_MEM = "sin.mem"
) (
  input  logic                 clk,
  input  logic [$clog2(N)-1:0] addr,
  output logic [16:0]          w_re,
  output logic [15:0]          w_im
);
  localparam int A = $clog2(N);

  logic [14:0] cos_mem[N];
  logic [14:0] sin_mem[N];
  initial begin
    $readmemh(COS_MEM, cos_mem);
    $readmemh(SIN_MEM, sin_mem);
  end

  logic [14:0] cos_word, sin_word;
  logic [A-1:0] addr_q;
  always_ff @(posedge clk) begin
    cos_word <= cos_mem[addr];
    sin_word <= sin_mem[addr];
    addr_q <= addr;
  end

  logic re_negative, im_negative;
  always_comb begin
    re_negative = addr_q > A'(N / 4) && addr_q < A'(3 * N / 4);
    im_negative = addr_q != '0 && addr_q < A'(N / 2);
    w_re = addr_q == '0 ? 17'h08000 : {re_negative, re_negative, cos_word};
    w_im = {im_negative, sin_word};
  end

endmodule
