// The natural order: the last rank leaves a frame's bins in base-4
// digit-reversed order (position p holds bin digit_reverse(p)); this buffer
// of N words puts them in natural order, one frame while the next comes in.
// Frames alternate between two address orders, so one buffer serves: a frame
// written at addresses p (even frames) is read at digit_reverse(k) for bin k,
// and the next, written at digit_reverse(p), is read at k; each write lands
// on the address the reader has just read (the read comes first within a
// cycle). A frame is read once it is whole: N + 2 cycles after its first
// word came in, the buffer's latency.
module fft_stream_reorder #(
  parameter int N = 16,
  parameter int W = 36
) (
  input  logic         clk,
  input  logic         rst,
  input  logic         en,
  input  logic         in_valid,
  input  logic [W-1:0] in_word,
  output logic         out_valid,
  output logic [W-1:0] out_word
);
  localparam int AW = $clog2(N);

  function automatic logic [AW-1:0] digit_reverse(input logic [AW-1:0] a);
    logic [AW-1:0] v;
    for (int d = 0; d < AW / 2; d++) v[2*d +: 2] = a[AW - 2 - 2*d +: 2];
    digit_reverse = v;
  endfunction

  logic [W-1:0] buffer[N];
  logic [AW-1:0] wp, rp;  // positions in the frame being written, read
  logic wodd, rodd;       // which address order
  logic [1:0] whole;      // frames written and not yet read
  logic read;
  assign read = en && whole != 2'd0;
  logic [AW-1:0] wa, ra;
  assign wa = wodd ? digit_reverse(wp) : wp;
  assign ra = rodd ? rp : digit_reverse(rp);

  always_ff @(posedge clk) begin
    if (en && in_valid) buffer[wa] <= in_word;
    if (en) out_word <= buffer[ra];
  end

  logic wrote_frame, read_frame;
  assign wrote_frame = en && in_valid && wp == AW'(N - 1);
  assign read_frame = read && rp == AW'(N - 1);
  always_ff @(posedge clk) begin
    if (rst) begin
      wp <= '0;
      rp <= '0;
      wodd <= 1'b0;
      rodd <= 1'b0;
      whole <= '0;
      out_valid <= 1'b0;
    end else begin
      if (en && in_valid) begin
        wp <= wp + 1'b1;
        if (wrote_frame) wodd <= !wodd;
      end
      if (read) begin
        rp <= rp + 1'b1;
        if (read_frame) rodd <= !rodd;
      end
      whole <= whole + (wrote_frame ? 2'd1 : 2'd0) - (read_frame ? 2'd1 : 2'd0);
      if (en) out_valid <= read;
    end
  end
endmodule
