// A bench as a user writes it from a set's header alone: its memories sized
// by the header's word widths, the hex files read with $readmemh, each part
// cut out of its word where the header says it sits, and every sample and
// bin checked against the row of vectors.csv that holds it (the CSV names
// the parts as numbers, so it does not depend on the header). The same
// Verilog-2001 bench over vectors.svh (-DSV_HEADER) or vectors.vh; run in
// the set's directory. It prints "checked W words, E mismatches" and, for
// the first mismatches, what differs.
module set_tb;
`ifdef SV_HEADER
`include "vectors.svh"
`else
`include "vectors.vh"
`endif
  localparam integer WORDS = VEC_WORDS[31:0];
  localparam integer POINTS = VEC_POINTS;
  localparam integer FRAMES = VEC_FRAMES[31:0];
  localparam integer IN_MEM_BITS = VEC_SPLIT != 0 ? VEC_IN_BITS : VEC_IN_WORD_BITS;
  localparam integer OUT_MEM_BITS = VEC_SPLIT != 0 ? VEC_OUT_BITS : VEC_OUT_WORD_BITS;
  reg [IN_MEM_BITS-1:0] in_a [0:WORDS-1];   // words, or the real parts when split
  reg [IN_MEM_BITS-1:0] in_b [0:WORDS-1];   // the imaginary parts when split
  reg [OUT_MEM_BITS-1:0] out_a [0:WORDS-1];
  reg [OUT_MEM_BITS-1:0] out_b [0:WORDS-1];
  reg [7:0] exponent [0:FRAMES-1];

  integer fd, n, w, errors, rows;
  reg signed [63:0] in_rx, in_ix, out_rx, out_ix, got_in_re, got_in_im, got_out_re, got_out_im;
  reg [VEC_IN_BITS-1:0] in_re_part, in_im_part;
  reg [VEC_OUT_BITS-1:0] out_re_part, out_im_part;
  // The CSV's floats are read past; of a row's text and of the indices a
  // small set uses the low bits only.
  /* verilator lint_off UNUSEDSIGNAL */
  real in_re, in_im, out_re, out_im;
  reg [8*240-1:0] text;
  integer frame, bin;
  /* verilator lint_on UNUSEDSIGNAL */

  initial begin
    errors = 0;
    rows = 0;
    if (VEC_SPLIT != 0) begin
      $readmemh(VEC_INPUT_RE_HEX, in_a);
      $readmemh(VEC_INPUT_IM_HEX, in_b);
      $readmemh(VEC_OUTPUT_RE_HEX, out_a);
      $readmemh(VEC_OUTPUT_IM_HEX, out_b);
    end else begin
      $readmemh(VEC_INPUT_HEX, in_a);
      $readmemh(VEC_OUTPUT_HEX, out_a);
    end
    if (VEC_OUT_SHIFT < 0) begin
      $readmemh(VEC_EXPONENTS_HEX, exponent);
      for (frame = 0; frame < FRAMES; frame = frame + 1)
        $display("exponent %0d: %0d", frame, exponent[frame]);
    end
    fd = $fopen(VEC_CSV, "r");
    if (fd == 0) begin
      $display("cannot open %0s", VEC_CSV);
      $finish;
    end
    n = $fgets(text, fd);  // the column names
    for (w = 0; w < WORDS; w = w + 1) begin
      n = $fscanf(fd, "%d,%d,%f,%f,%d,%d,%d,%d,%f,%f\n", frame, bin, in_re, in_im, in_rx, in_ix, out_rx, out_ix,
                  out_re, out_im);
      if (n != 10) begin
        $display("row %0d: %0d fields", w, n);
        errors = errors + 1;
      end else begin
        rows = rows + 1;
        // A row is a word: sample and word w of the files, in their order.
        if (frame * POINTS + bin != w) begin
          if (errors < 5)
            $display("row %0d is frame %0d, bin %0d", w, frame, bin);
          errors = errors + 1;
        end
        // Split: the real parts in one memory, the imaginary in the other, each at bit 0.
        in_re_part = in_a[w][VEC_IN_RE_LSB +: VEC_IN_BITS];
        out_re_part = out_a[w][VEC_OUT_RE_LSB +: VEC_OUT_BITS];
        if (VEC_SPLIT != 0) begin
          in_im_part = in_b[w][VEC_IN_IM_LSB +: VEC_IN_BITS];
          out_im_part = out_b[w][VEC_OUT_IM_LSB +: VEC_OUT_BITS];
        end else begin
          in_im_part = in_a[w][VEC_IN_IM_LSB +: VEC_IN_BITS];
          out_im_part = out_a[w][VEC_OUT_IM_LSB +: VEC_OUT_BITS];
        end
        got_in_re = {{(64 - VEC_IN_BITS){in_re_part[VEC_IN_BITS-1]}}, in_re_part};
        got_in_im = {{(64 - VEC_IN_BITS){in_im_part[VEC_IN_BITS-1]}}, in_im_part};
        got_out_re = {{(64 - VEC_OUT_BITS){out_re_part[VEC_OUT_BITS-1]}}, out_re_part};
        got_out_im = {{(64 - VEC_OUT_BITS){out_im_part[VEC_OUT_BITS-1]}}, out_im_part};
        if (got_in_re !== in_rx || got_in_im !== in_ix || got_out_re !== out_rx || got_out_im !== out_ix) begin
          if (errors < 5)
            $display("frame %0d bin %0d: read %0d %0d -> %0d %0d, the CSV has %0d %0d -> %0d %0d", frame, bin,
                     got_in_re, got_in_im, got_out_re, got_out_im, in_rx, in_ix, out_rx, out_ix);
          errors = errors + 1;
        end
      end
    end
    $fclose(fd);
    $display("checked %0d words, %0d mismatches", rows, errors);
    $finish;
  end
endmodule
