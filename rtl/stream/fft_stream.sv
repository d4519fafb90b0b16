// The streaming core: an N-point radix-4 decimation-in-frequency FFT of the
// model's datapath at one sample a clock, frame after frame with no gap,
// bit for bit the model's words (docs/rtl-stream.md maps every register).
// log4 N ranks in a row, each a radix-4 single-path delay-feedback stage
// (fft_stream_rank) and its phase-factor product (fft_stream_product); then
// the natural order's buffer (fft_stream_reorder), or nothing for the
// digit-reversed order.
//
// AXI4-Stream, one sample or bin a beat, parts two's complement:
//   s_axis_tdata  {im, re}, IN_W bits each
//   s_axis_tuser  the frame's direction, taken at its first beat: 1 inverse
//                 (the parts of the samples and of the bins exchanged, as
//                 the model's inverse does), 0 forward
//   s_axis_tlast  must mark sample N - 1 of every frame; a tlast anywhere
//                 else, or none there, marks the frame as misframed (the
//                 core keeps counting N samples a frame)
//   m_axis_tdata  {im, re}, A bits each: the model's output words
//   m_axis_tlast  on bin N - 1 (natural) or position N - 1 (digit-reversed)
//   m_axis_tuser  on the tlast beat: {misframed, a multiplier register
//                 overflowed, an adder register overflowed} for the frame
//                 (wrapped or saturated: the model's wrap counts of the frame
//                 are not 0); 0 on every other beat
// The core holds its input back only while its output is held back
// (s_axis_tready follows m_axis_tready, never s_axis_tvalid), and it empties
// without further input: a frame's last bin leaves LATENCY cycles after its
// first sample came in, with no gaps on either side.
// Synchronous reset, active high.
//
// LATENCY, in clocks from a frame's first sample taken to its first beat out:
//   digit-reversed  (N - 1) + 5 log4 N + 2 (log4 N - 1) + 2
//   natural         the same + N + 1
// (each rank: 3 S its delay, 2 its butterfly's registers where S >= 4, 1 its
// output register, 4 its product; 1 the input and 1 the output register; the
// buffer waits for the whole frame). N = 16: 29 and 46; 64: 84 and 149.
//
// The taps (tap_valid, tap_re, tap_im) show every word after the product of
// each rank, in the model's memory-address order: the model's data vector
// after the rank. Leave them open in a design.
module fft_stream #(
  parameter int N = 16,
  parameter int IN_W = 16,           // the input parts (at least the datapath's input width)
  parameter int A = 17,              // adder registers: the output parts
  parameter int M = 16,              // multiplier registers
  parameter int PHASE_W = 16,        // phase-factor parts, G + 1 bits
  parameter logic [11:0] SHIFTS = 12'haaa,  // the shift of rank r at bits 2r + 1 : 2r
  parameter int ROUNDING = 0,        // 0 truncate, 1 half-up, 2 convergent
  parameter bit SATURATE = 1'b0,
  parameter bit FOUR_MULTIPLY = 1'b0,
  parameter bit NATURAL = 1'b1,      // natural order; 0 digit-reversed
  parameter ROM_PREFIX = "rom",      // rank r's factors: ROM_PREFIX r ".mem"
  // Fault variants for the bench's own test (0 in any real use), each in rank FAULT_RANK:
  //   1 the product rounds p2 (wr xr) in another mode than the datapath's
  //   2 the memory of leg 1 is one word short
  //   3 leg 3 of the product reads leg 2's phase factor
  //   4 one adder (the first level's t0 real part) wraps where it should saturate
  parameter int FAULT = 0,
  parameter int FAULT_RANK = 0,
  localparam int RANKS = $clog2(N) / 2
) (
  input  logic                 clk,
  input  logic                 rst,
  input  logic                 s_axis_tvalid,
  output logic                 s_axis_tready,
  input  logic [2*IN_W-1:0]    s_axis_tdata,
  input  logic                 s_axis_tlast,
  input  logic [0:0]           s_axis_tuser,
  output logic                 m_axis_tvalid,
  input  logic                 m_axis_tready,
  output logic [2*A-1:0]       m_axis_tdata,
  output logic                 m_axis_tlast,
  output logic [2:0]           m_axis_tuser,
  output logic [RANKS-1:0]     tap_valid,
  output logic [RANKS*A-1:0]   tap_re,  // rank r at bits r A +: A
  output logic [RANKS*A-1:0]   tap_im,
  output logic [31:0]          latency
);
  localparam int AW = $clog2(N);
  localparam int G = PHASE_W - 1;
  localparam int DR_LATENCY = (N - 1) + 5 * RANKS + 2 * (RANKS - 1) + 2;
  assign latency = NATURAL ? DR_LATENCY + N + 1 : DR_LATENCY;

`ifndef SYNTHESIS
  if (N < 16 || N > 4096 || (1 << AW) != N || AW % 2 != 0) begin : g_bad_n
    $error("fft_stream: N = %0d; the core takes N = 4^k from 16 to 4096", N);
  end
  if (IN_W > 32 || A > 63 || M > 63 || PHASE_W < 8 || PHASE_W > 32) begin : g_bad_width
    $error("fft_stream: widths IN_W %0d, A %0d, M %0d, PHASE_W %0d outside the model's", IN_W, A, M, PHASE_W);
  end
`endif

  // The whole core moves while its output can move.
  logic en;
  assign en = !m_axis_tvalid || m_axis_tready;

  // The frames in flight, oldest first: each one's direction and whether its
  // tlast was misplaced. At most a few are in flight; the input waits at a
  // frame's start if the eight places are taken.
  logic [7:0] frame_dir, frame_bad;
  logic [3:0] fw, fr;  // written and read places, one bit more than the index
  logic [AW-1:0] in_pos;
  logic in_dir;
  logic full;
  assign full = fw - fr == 4'd8;
  assign s_axis_tready = en && !rst && !(in_pos == '0 && full);
  logic take, misframed;
  assign take = s_axis_tvalid && s_axis_tready;
  assign misframed = s_axis_tlast != (in_pos == AW'(N - 1));
  logic dir;
  assign dir = in_pos == '0 ? s_axis_tuser[0] : in_dir;

  logic r0_valid;
  logic signed [IN_W-1:0] r0_re, r0_im;
  always_ff @(posedge clk) begin
    if (rst) begin
      in_pos <= '0;
      fw <= '0;
      r0_valid <= 1'b0;
    end else begin
      if (en) r0_valid <= take;
      if (take) begin
        in_pos <= in_pos + 1'b1;
        if (in_pos == '0) begin
          frame_dir[fw[2:0]] <= s_axis_tuser[0];
          frame_bad[fw[2:0]] <= misframed;
          fw <= fw + 1'b1;
          in_dir <= s_axis_tuser[0];
        end else if (misframed) begin
          frame_bad[fw[2:0] - 3'd1] <= 1'b1;
        end
      end
    end
    if (take) begin
      // The inverse: the forward transform of the exchanged parts.
      {r0_im, r0_re} <= dir ? {s_axis_tdata[IN_W-1:0], s_axis_tdata[2*IN_W-1:IN_W]} : s_axis_tdata;
    end
  end

  // The ranks.
  // What rank r takes: valid v[r], parts re, im and flags fl at slice r.
  logic [RANKS:0] v;
  /* verilator lint_off UNUSEDSIGNAL */
  logic [(RANKS+1)*A-1:0] re, im;  // slot 0 stands for the input register, which rank 0 takes apart
  logic [2*RANKS+1:0] fl;
  /* verilator lint_on UNUSEDSIGNAL */
  for (genvar r = 0; r < RANKS; r++) begin : g_rank
    localparam int S = N >> (2 * (r + 1));
    localparam int KW = S > 1 ? $clog2(S) : 1;
    localparam int RIN = r == 0 ? IN_W : A;
    localparam bit FAULTY = FAULT != 0 && FAULT_RANK == r;
    localparam int SHIFT = {30'd0, SHIFTS[2*r +: 2]};
    logic signed [RIN-1:0] x_re, x_im;
    logic x_valid;
    logic [1:0] x_flags;
    if (r == 0) begin : g_first
      assign {x_valid, x_re, x_im, x_flags} = {r0_valid, r0_re, r0_im, 2'b00};
    end else begin : g_next
      assign {x_valid, x_re, x_im, x_flags} = {v[r], re[r*A +: A], im[r*A +: A], fl[2*r +: 2]};
    end
    logic b_valid;
    logic signed [A-1:0] b_re, b_im;
    logic [1:0] b_flags, b_leg;
    logic [KW-1:0] b_k;
    fft_stream_rank #(.S(S), .IN_W(RIN), .A(A), .SHIFT(SHIFT), .ROUNDING(ROUNDING),
                      .SATURATE(SATURATE), .FAULT_SATURATION(FAULTY && FAULT == 4), .FAULT_SHORT(FAULTY && FAULT == 2)) rank (
      .clk, .rst, .en, .in_valid(x_valid), .in_re(x_re), .in_im(x_im), .in_flags(x_flags),
      .out_valid(b_valid), .out_re(b_re), .out_im(b_im), .out_flags(b_flags), .out_leg(b_leg), .out_k(b_k));
    fft_stream_product #(.S(S), .A(A), .G(G), .M(M), .ROUNDING(ROUNDING), .SATURATE(SATURATE),
                         .FOUR_MULTIPLY(FOUR_MULTIPLY), .ROM_FILE({ROM_PREFIX, 8'(48 + r), ".mem"}),
                         .FAULT_ROUNDING(FAULTY && FAULT == 1), .FAULT_ROM(FAULTY && FAULT == 3)) product (
      .clk, .rst, .en, .in_valid(b_valid), .in_re(b_re), .in_im(b_im), .in_flags(b_flags), .in_leg(b_leg),
      .in_k(b_k), .out_valid(v[r + 1]), .out_re(re[(r+1)*A +: A]), .out_im(im[(r+1)*A +: A]),
      .out_flags(fl[2*(r+1) +: 2]));
    assign tap_valid[r] = v[r + 1];
    assign tap_re[r*A +: A] = re[(r+1)*A +: A];
    assign tap_im[r*A +: A] = im[(r+1)*A +: A];
  end
  assign v[0] = 1'b0;
  assign re[A-1:0] = '0;
  assign im[A-1:0] = '0;
  assign fl[1:0] = '0;

  // The order.
  logic f_valid;
  logic signed [A-1:0] f_re, f_im;
  logic [1:0] f_flags;
  if (NATURAL) begin : g_natural
    fft_stream_reorder #(.N(N), .W(2 * A + 2)) reorder (
      .clk, .rst, .en, .in_valid(v[RANKS]), .in_word({fl[2*RANKS +: 2], im[RANKS*A +: A], re[RANKS*A +: A]}),
      .out_valid(f_valid), .out_word({f_flags, f_im, f_re}));
  end else begin : g_reversed
    assign {f_valid, f_flags, f_im, f_re} = {v[RANKS], fl[2*RANKS +: 2], im[RANKS*A +: A], re[RANKS*A +: A]};
  end

  // The output register: the frame's direction undone, its flags on its tlast.
  logic [AW-1:0] out_pos;
  logic [1:0] seen;
  always_ff @(posedge clk) begin
    if (rst) begin
      m_axis_tvalid <= 1'b0;
      out_pos <= '0;
      fr <= '0;
      seen <= '0;
    end else if (en) begin
      m_axis_tvalid <= f_valid;
      if (f_valid) begin
        out_pos <= out_pos + 1'b1;
        seen <= out_pos == AW'(N - 1) ? 2'b00 : seen | f_flags;
        if (out_pos == AW'(N - 1)) fr <= fr + 1'b1;
      end
    end
    if (en && f_valid) begin
      m_axis_tdata <= frame_dir[fr[2:0]] ? {f_re, f_im} : {f_im, f_re};
      m_axis_tlast <= out_pos == AW'(N - 1);
      m_axis_tuser <= out_pos == AW'(N - 1) ? {frame_bad[fr[2:0]], seen | f_flags} : 3'b000;
    end
  end
endmodule
