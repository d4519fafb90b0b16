// Loads a generated vector set the way an RTL testbench does and checks it
// against values worked out here: an impulse of 0.5 (16384) at position p has
// the spectrum 1024 * e^(-j 2 pi k p / 16), exact for p = 0 and p = 4, and an
// imaginary impulse at position 4 has 1024 * j * (-j)^k.
// Defines: WORDS (words per file), IN_RE/IN_IM/OUT_RE/OUT_IM (split files) or
// IN/OUT (packed files), and IM_FIRST for {im, re} packing.
`timescale 1ns / 1ps
module readmem_tb;
`ifdef IN
    reg [31:0] in_mem [0:`WORDS - 1];
    reg [33:0] out_mem [0:`WORDS - 1];
`else
    reg [15:0] in_re [0:`WORDS - 1];
    reg [15:0] in_im [0:`WORDS - 1];
    reg [16:0] out_re [0:`WORDS - 1];
    reg [16:0] out_im [0:`WORDS - 1];
`endif
    integer k, failures;

`ifdef IM_FIRST
    localparam RE_HIGH = 0;
`else
    localparam RE_HIGH = 1;
`endif

    // One part of a packed word of two `bits`-bit parts, sign-extended.
    function signed [16:0] half(input [33:0] word, input integer bits, input integer high);
        reg signed [33:0] s;
        begin
            s = high ? word >> bits : word;
            s = s << (34 - bits);
            half = s >>> (34 - bits);
        end
    endfunction

    // One part of sample or bin w, whatever the packing.
    function signed [16:0] in_part(input integer w, input integer imag);
`ifdef IN
        in_part = half(in_mem[w], 16, imag ? !RE_HIGH : RE_HIGH);
`else
        in_part = imag ? $signed(in_im[w]) : $signed(in_re[w]);
`endif
    endfunction

    function signed [16:0] out_part(input integer w, input integer imag);
`ifdef IN
        out_part = half(out_mem[w], 17, imag ? !RE_HIGH : RE_HIGH);
`else
        out_part = imag ? $signed(out_im[w]) : $signed(out_re[w]);
`endif
    endfunction

    task expect_out(input integer w, input integer re, input integer im);
        if (out_part(w, 0) !== re || out_part(w, 1) !== im) begin
            $display("FAIL output word %0d: (%0d, %0d), expected (%0d, %0d)", w, out_part(w, 0), out_part(w, 1), re, im);
            failures = failures + 1;
        end
    endtask

    task expect_in(input integer w, input integer re, input integer im);
        if (in_part(w, 0) !== re || in_part(w, 1) !== im) begin
            $display("FAIL input word %0d: (%0d, %0d), expected (%0d, %0d)", w, in_part(w, 0), in_part(w, 1), re, im);
            failures = failures + 1;
        end
    endtask

    // The memories hold exactly WORDS words: the simulator warns about a file
    // with more or fewer, and the last word must have been loaded.
    task expect_count(input integer present, input [8*9-1:0] name);
        if (present !== 1) begin
            $display("FAIL %0s: word count is not %0d", name, `WORDS);
            failures = failures + 1;
        end
    endtask

    initial begin
        failures = 0;
`ifdef IN
        $readmemh(`IN, in_mem);
        $readmemh(`OUT, out_mem);
        expect_count(^in_mem[`WORDS - 1] !== 1'bx, "input");
        expect_count(^out_mem[`WORDS - 1] !== 1'bx, "output");
`else
        $readmemh(`IN_RE, in_re);
        $readmemh(`IN_IM, in_im);
        $readmemh(`OUT_RE, out_re);
        $readmemh(`OUT_IM, out_im);
        expect_count(^in_re[`WORDS - 1] !== 1'bx, "input_re");
        expect_count(^in_im[`WORDS - 1] !== 1'bx, "input_im");
        expect_count(^out_re[`WORDS - 1] !== 1'bx, "output_re");
        expect_count(^out_im[`WORDS - 1] !== 1'bx, "output_im");
`endif
        // Frame 0: impulse at sample 0; frame 4: at sample 4; frame 20: 0.5j at sample 4.
        for (k = 0; k < 16; k = k + 1) begin
            expect_in(k, k == 0 ? 16384 : 0, 0);
            expect_in(4 * 16 + k, k == 4 ? 16384 : 0, 0);
            expect_in(20 * 16 + k, 0, k == 4 ? 16384 : 0);
            expect_out(k, 1024, 0);
            case (k % 4)
                0: begin expect_out(4 * 16 + k, 1024, 0); expect_out(20 * 16 + k, 0, 1024); end
                1: begin expect_out(4 * 16 + k, 0, -1024); expect_out(20 * 16 + k, 1024, 0); end
                2: begin expect_out(4 * 16 + k, -1024, 0); expect_out(20 * 16 + k, 0, -1024); end
                3: begin expect_out(4 * 16 + k, 0, 1024); expect_out(20 * 16 + k, -1024, 0); end
            endcase
        end
        if (failures == 0)
            $display("PASS");
        $finish;
    end
endmodule
