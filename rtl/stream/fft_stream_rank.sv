// One rank of the streaming core: a radix-4 single-path delay-feedback stage.
// The samples of a frame arrive in the model's memory-address order, and
// leave in it, so that this rank's output (after its product) is the model's
// data vector after the rank, word for word and in the same order.
//
// The rank's butterflies are those of the model (fft/ranks.cpp): groups of
// 4 S samples, butterfly k of a group taking the samples at positions k,
// S + k, 2 S + k and 3 S + k, where S = N / 4^(r+1). Position p of a group
// is leg m = p / S at k = p mod S. Three memories of S words, one a leg:
//   fill   legs 0 .. 2 of a group are written to memory m at k; as leg 3
//          arrives, memories 0 .. 2 give legs 0 .. 2 of butterfly k, y0 goes
//          out at once and y1 .. y3 are written back over them at k;
//   drain  then memories 0 .. 2 give y1, y2, y3 at every k, in that order,
//          while (or before) the next group fills them.
// Out of the rank, each word with its leg m (0 .. 3) and k: the product
// multiplies it by W^(m k 4^r), leg 0 by nothing.
//
// The drain runs whenever a group is waiting, with or without input, so a
// frame comes out whole even when no frame follows it; it never falls
// behind the fill (both move one word a cycle at most, and the drain starts
// first), so the fill always finds its place free and the rank never holds
// its input back. Every register moves only when `en` is high.
//
// Latency: the word of position p leaves 3 S + L + 1 enabled cycles after it
// came in, with the butterfly's pipeline L = 2 where S >= 4 and L = 0 at
// S = 1. Every write into the memories is made L cycles after its word came
// in (legs 0 .. 2 as well as y1 .. y3), so that one write port serves each
// memory; S >= L + 1 (words in registers, read at once) and S >= L + 2
// (memories of 16 words and more, with a registered read) keep every read
// after the write it needs.
module fft_stream_rank #(
  parameter int S = 4,          // the distance between a butterfly's legs
  parameter int IN_W = 17,      // input parts
  parameter int A = 17,         // adder registers: the parts out
  parameter int SHIFT = 2,
  parameter int ROUNDING = 0,
  parameter bit SATURATE = 1'b0,
  parameter bit FAULT_SHORT = 1'b0,       // fault variant: the memory of leg 1 one word short
  parameter bit FAULT_SATURATION = 1'b0,  // fault variant: t0's real part wraps
  localparam int KW = S > 1 ? $clog2(S) : 1
) (
  input  logic                clk,
  input  logic                rst,
  input  logic                en,
  input  logic                in_valid,
  input  logic signed [IN_W-1:0] in_re,
  input  logic signed [IN_W-1:0] in_im,
  input  logic [1:0]          in_flags,  // overflows so far: multiplier, adder
  output logic                out_valid,
  output logic signed [A-1:0] out_re,
  output logic signed [A-1:0] out_im,
  output logic [1:0]          out_flags,
  output logic [1:0]          out_leg,
  output logic [KW-1:0]       out_k
);
  localparam int DW = IN_W > A ? IN_W : A;  // parts as the memories hold them
  localparam int WW = 2 * DW + 2;           // {flags, im, re}
  localparam int L = S >= 4 ? 2 : 0;
  localparam bit REGISTERED_READ = S >= 16;
  localparam int PW = $clog2(4 * S);

  // Fill: the position of the next input word in its group.
  logic [PW-1:0] p;
  logic [1:0] m_in;
  logic [KW-1:0] k_in;
  assign m_in = p[PW-1:PW-2];
  if (S > 1) begin : g_k
    assign k_in = p[PW-3:0];
  end else begin : g_k1
    assign k_in = '0;
  end
  // Drain: leg jd + 1 at kd of the group last filled, while `pending`.
  logic pending;
  logic [1:0] jd;
  logic [KW-1:0] kd;

  logic fill, fill_bf, drain;
  assign fill = en && in_valid;
  assign fill_bf = fill && m_in == 2'd3;
  assign drain = en && pending && !fill_bf;

  logic [WW-1:0] in_word;
  assign in_word = {in_flags, DW'(in_im), DW'(in_re)};

  logic last_position, last_drain;
  assign last_position = p == PW'(4 * S - 1);
  assign last_drain = jd == 2'd2 && kd == KW'(S - 1);
  logic [PW-1:0] p_next;
  logic [1:0] jd_next;
  logic [KW-1:0] kd_next;
  always_comb begin
    p_next = fill ? p + 1'b1 : p;
    jd_next = jd;
    kd_next = kd;
    if (drain) begin
      if (kd == KW'(S - 1)) begin
        kd_next = '0;
        jd_next = last_drain ? 2'd0 : jd + 1'b1;
      end else begin
        kd_next = kd + 1'b1;
      end
    end
  end

  always_ff @(posedge clk) begin
    if (rst) begin
      p <= '0;
      pending <= 1'b0;
      jd <= '0;
      kd <= '0;
    end else begin
      p <= p_next;
      jd <= jd_next;
      kd <= kd_next;
      if (fill && last_position) pending <= 1'b1;
      else if (drain && last_drain) pending <= 1'b0;
    end
  end
`ifndef SYNTHESIS
  always_ff @(posedge clk) begin
    if (!rst && en && pending && fill_bf) $error("fft_stream_rank S = %0d: a group is still draining as the next fills", S);
  end
`endif

  // The memories, and what they give: legs 0 .. 2 at the fill's k, and the
  // drain's word.
  logic [WW-1:0] mem0[S], mem1[S], mem2[S];
  logic [WW-1:0] x0_word, x1_word, x2_word;
  /* verilator lint_off UNUSEDSIGNAL */
  logic [WW-1:0] drain_word;  // a y: parts of A bits, whatever DW
  /* verilator lint_on UNUSEDSIGNAL */
  // One write port a memory, L cycles after the word came in.
  logic w_valid;
  logic [1:0] w_leg;
  logic [KW-1:0] w_k;
  logic [WW-1:0] w_word;
  logic [WW-1:0] y1_word, y2_word, y3_word;
  logic [KW-1:0] w_k0, w_k1, w_k2;
  always_comb begin
    w_k0 = w_k;
    w_k1 = w_k;
    w_k2 = w_k;
    // The fault variant's memory of leg 1 is a word short: its last word
    // lands on its first.
    if (FAULT_SHORT && w_k == KW'(S - 1)) w_k1 = '0;
  end
  always_ff @(posedge clk) begin
    if (en && w_valid) begin
      if (w_leg == 2'd3) begin
        mem0[w_k0] <= y1_word;
        mem1[w_k1] <= y2_word;
        mem2[w_k2] <= y3_word;
      end else begin
        case (w_leg)
          2'd0: mem0[w_k0] <= w_word;
          2'd1: mem1[w_k1] <= w_word;
          default: mem2[w_k2] <= w_word;
        endcase
      end
    end
  end

  if (REGISTERED_READ) begin : g_ram_read
    // Read what the next cycle needs: at leg 3 the three legs at its k, else
    // the drain's word.
    logic [KW-1:0] ra;
    logic [WW-1:0] r0, r1, r2;
    logic [1:0] jq;
    assign ra = p_next[PW-1:PW-2] == 2'd3 ? p_next[KW-1:0] : kd_next;
    always_ff @(posedge clk) begin
      if (en) begin
        r0 <= mem0[ra];
        r1 <= mem1[ra];
        r2 <= mem2[ra];
        jq <= jd_next;
      end
    end
    assign x0_word = r0;
    assign x1_word = r1;
    assign x2_word = r2;
    assign drain_word = jq == 2'd0 ? r0 : jq == 2'd1 ? r1 : r2;
  end else begin : g_reg_read
    assign x0_word = mem0[k_in];
    assign x1_word = mem1[k_in];
    assign x2_word = mem2[k_in];
    assign drain_word = jd == 2'd0 ? mem0[kd] : jd == 2'd1 ? mem1[kd] : mem2[kd];
  end

  // The butterfly, as leg 3 arrives.
  logic signed [A-1:0] y0_re, y0_im, y1_re, y1_im, y2_re, y2_im, y3_re, y3_im;
  logic bf_overflow;
  fft_stream_butterfly #(.IN_W(DW), .A(A), .SHIFT(SHIFT), .ROUNDING(ROUNDING), .SATURATE(SATURATE), .PIPE(L),
                         .FAULT_SATURATION(FAULT_SATURATION)) bf (
    .clk, .en,
    .x0_re(x0_word[DW-1:0]), .x0_im(x0_word[2*DW-1:DW]),
    .x1_re(x1_word[DW-1:0]), .x1_im(x1_word[2*DW-1:DW]),
    .x2_re(x2_word[DW-1:0]), .x2_im(x2_word[2*DW-1:DW]),
    .x3_re(DW'(in_re)), .x3_im(DW'(in_im)),
    .y0_re, .y0_im, .y1_re, .y1_im, .y2_re, .y2_im, .y3_re, .y3_im, .overflow(bf_overflow));

  // The flags of the butterfly's inputs, L cycles on with its outputs: every
  // output carries every overflow of the values it was made from, so the
  // frame's overflows reach its bins.
  logic [1:0] bf_flags_in, bf_flags;
  assign bf_flags_in = x0_word[WW-1:WW-2] | x1_word[WW-1:WW-2] | x2_word[WW-1:WW-2] | in_flags;

  // What was taken or emitted this cycle, L cycles on: the write into the
  // memories, and the output's word.
  logic e_valid, e_bf;
  logic [1:0] e_leg;
  logic [KW-1:0] e_k;
  logic [A-1:0] e_re, e_im;
  logic [1:0] e_flags;
  if (L == 0) begin : g_now
    assign {w_valid, w_leg, w_k, w_word} = {fill, m_in, k_in, in_word};
    assign bf_flags = bf_flags_in;
    assign {e_valid, e_bf, e_leg, e_k} = {fill_bf | drain, fill_bf, fill_bf ? 2'd0 : jd + 2'd1, fill_bf ? k_in : kd};
    assign {e_flags, e_im, e_re} = {drain_word[WW-1:WW-2], drain_word[DW+A-1:DW], drain_word[A-1:0]};
  end else begin : g_later
    // Two stages (L = 2) of everything taken or emitted, as one bundle.
    localparam int BW = 2 + KW + WW + 2 + 2 + KW + 2 + 2 * A;
    logic [BW-1:0] bundle, b1, b2;
    logic [1:0] wv, ev, eb;
    assign bundle = {m_in, k_in, in_word, bf_flags_in, fill_bf ? 2'd0 : jd + 2'd1, fill_bf ? k_in : kd,
                     drain_word[WW-1:WW-2], drain_word[DW+A-1:DW], drain_word[A-1:0]};
    always_ff @(posedge clk) begin
      if (rst) begin
        wv <= '0;
        ev <= '0;
      end else if (en) begin
        wv <= {wv[0], fill};
        ev <= {ev[0], fill_bf | drain};
      end
      if (en) begin
        eb <= {eb[0], fill_bf};
        b1 <= bundle;
        b2 <= b1;
      end
    end
    assign w_valid = wv[1];
    assign e_valid = ev[1];
    assign e_bf = eb[1];
    assign {w_leg, w_k, w_word, bf_flags, e_leg, e_k, e_flags, e_im, e_re} = b2;
  end

  logic [1:0] y_flags;
  assign y_flags = bf_flags | {1'b0, bf_overflow};
  assign y1_word = {y_flags, DW'(y1_im), DW'(y1_re)};
  assign y2_word = {y_flags, DW'(y2_im), DW'(y2_re)};
  assign y3_word = {y_flags, DW'(y3_im), DW'(y3_re)};

  always_ff @(posedge clk) begin
    if (rst) out_valid <= 1'b0;
    else if (en) out_valid <= e_valid;
    if (en) begin
      out_leg <= e_leg;
      out_k <= e_k;
      if (e_bf) begin
        out_re <= y0_re;
        out_im <= y0_im;
        out_flags <= y_flags;
      end else begin
        out_re <= e_re;
        out_im <= e_im;
        out_flags <= e_flags;
      end
    end
  end
endmodule
