/*
 * Turns a set_description into the text of a header of localparams, in SystemVerilog or
 * Verilog-2001. set_header first collects the values, as digits or plain text, into titled groups
 * of param records. Only then does line() write each record in the syntax of the language asked
 * for, so both headers carry the same names, values and comments. A file or format that was not
 * written keeps its parameter with an empty string, so a bench can refer to it in either case; the
 * group that describes the datapath is present only when the layout is marked as described.
 */
#include "batch/set_headers.h"

#include <charconv>

#include "batch/frame.h"
#include "formats/coe_files.h"

namespace {

// One parameter of the header in both languages: the SystemVerilog type and
// the Verilog-2001 form of the same value. Strings stay untyped in both (a
// packed vector of their characters): simulators that take no string
// parameter (Icarus Verilog) load them, and $readmemh takes them as names.
struct param {
    std::string name;
    // The kind picks the declaration in line(): integer for small numbers that may be negative,
    // count and wide for 64-bit values, text for strings that are quoted there, real for a literal
    // that already has its point or exponent.
    enum { integer, count, wide, text, real } kind;
    std::string value;  // digits, or the text of a string or real
    std::string comment;
};

// A string literal of either language: quotes and backslashes escaped, bytes
// that are no printable ASCII replaced (a file name is informative here).
std::string quoted(const std::string& s)
{
    std::string q = "\"";
    for (char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            q += '\\', q += c;
        else
            q += u >= 0x20 && u < 0x7f ? c : '?';
    }
    return q + "\"";
}

// to_chars gives the shortest digits that read back as the same double. It writes 1.0 as 1, which
// Verilog would take for an integer, so .0 is added; 0.5 and 1e-05 already read as reals and stay
// as they are. The 40 bytes hold the longest such form.
std::string real_literal(double v)
{
    char buf[40];
    std::string s(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    return s.find_first_of(".e") == std::string::npos ? s + ".0" : s;
}

// A line break in a command line argument would end the // comment and leave the rest of the
// argument to be parsed as code. Bytes from 0x80 up are kept here, unlike in quoted().
std::string one_line(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

// Writes one declaration. The name, value and comment go in unchanged, except that a text value is
// quoted here, so callers must pass it without quotes or escapes.
std::string line(const param& p, header_language lang)
{
    std::string decl;
    const bool sv = lang == header_language::systemverilog;
    switch (p.kind) {
    case param::integer: decl = sv ? "localparam int " + p.name + " = " + p.value : "localparam " + p.name + " = " + p.value; break;
    // The 64'd size is needed because an unsized decimal literal is commonly held in 32 bits: a
    // count of 4294967296 would not fit. longint is signed and bit [63:0] is not, so a seed with
    // its top bit set keeps its value as wide.
    case param::count: decl = (sv ? "localparam longint " : "localparam [63:0] ") + p.name + " = 64'd" + p.value; break;
    case param::wide: decl = (sv ? "localparam bit [63:0] " : "localparam [63:0] ") + p.name + " = 64'd" + p.value; break;
    case param::text: decl = "localparam " + p.name + " = " + quoted(p.value); break;
    case param::real: decl = "localparam real " + p.name + " = " + p.value; break;
    }
    decl += ";";
    // Comments line up at column 56: a declaration of 40 characters gets 16 spaces. One of 56 or
    // more gets a single space, so the // never touches the semicolon.
    if (!p.comment.empty())
        decl += std::string(decl.size() < 56 ? 56 - decl.size() : 1, ' ') + "// " + p.comment;
    return decl + "\n";
}

std::string number(uint64_t v) { return std::to_string(v); }
// The signed overload matters for VEC_OUT_SHIFT, which can be -1.
std::string number(int v) { return std::to_string(v); }
std::string number(uint32_t v) { return std::to_string(v); }

// Where the real and the imaginary part sit in a word: their lowest bits.
void part_positions(const vector_layout& l, int bits, int& re_lsb, int& im_lsb)
{
    // With 16-bit parts, re_im puts the real part at bit 16 and the imaginary at 0, and im_re the
    // other way round. Split packing leaves both at 0, since each part then has a word of its own.
    re_lsb = im_lsb = 0;
    if (l.packing == word_packing::re_im)
        re_lsb = bits;
    else if (l.packing == word_packing::im_re)
        im_lsb = bits;
}

}  // namespace

// Builds the whole text in memory and writes no file. The order of the groups, and of the records
// within them, is the order in the header.
std::string set_header(const set_description& d, header_language language)
{
    const vector_layout& l = d.layout;
    const bool split = l.packing == word_packing::split;
    int in_re = 0, in_im = 0, out_re = 0, out_im = 0;
    // Input and output are placed separately because their parts may differ in width: with re_im,
    // 16-bit inputs and 18-bit outputs put the real parts at bits 16 and 18.
    part_positions(l, l.input_part_bits, in_re, in_im);
    part_positions(l, l.output_part_bits, out_re, out_im);
    // These stay empty unless the hex format and the matching packing fill them in, and an empty
    // one is printed as "".
    std::string in_hex, out_hex, in_re_hex, in_im_hex, out_re_hex, out_im_hex;
    if (d.formats.hex) {
        // The names are taken by position: input re, input im, output re, output im when split,
        // otherwise input and output. A change of order in hex_file_names would put wrong names in
        // the header without any error.
        const std::vector<std::string> names = hex_file_names(l);
        if (split) {
            in_re_hex = names[0], in_im_hex = names[1], out_re_hex = names[2], out_im_hex = names[3];
        } else {
            in_hex = names[0], out_hex = names[1];
        }
    }
    const std::string none;
    // The first name is the whole-word file or, when split, the real part's; the last is then the
    // imaginary part's. They are used only when the ranks are written.
    const std::vector<std::string> reversed = reversed_file_names(l);
    const datapath_config& dp = d.datapath;
    // The formats as built from the description. They supply the total exponent and the real
    // register widths, even where the description leaves a width at 0.
    const datapath_formats f = formats_of(dp);
    // With an exponent for each frame there is no single shift to give, so -1 tells a bench to
    // read the exponents file instead. Otherwise, a total of two bits a rank is the DFT / N: 1024
    // points have 5 ranks, and 2^10 is 1024.
    const int out_shift = l.per_frame_exponent ? -1 : f.exponent;

    // The group of files must stay last in this list, with VEC_SUMMARY as its last record: the
    // described case below finds its place from both. VEC_WORDS is multiplied in 64 bits because
    // d.frames is a uint64_t.
    std::vector<std::pair<std::string, std::vector<param>>> groups = {
        {"the frames",
         {{"VEC_POINTS", param::integer, number(l.points), "N: samples and bins a frame"},
          {"VEC_RANKS", param::integer, number(l.ranks), "log4 N ranks of N/4 butterflies"},
          {"VEC_FRAMES", param::count, number(d.frames), "64 bits: a set may hold more than 2^31 words"},
          {"VEC_WORDS", param::count, number(d.frames * l.points), "words of each hex file: VEC_FRAMES * VEC_POINTS"},
          {"VEC_FRAMES_WRAPPED", param::count, number(d.frames_wrapped),
           l.saturating ? "frames in which an adder or multiplier saturated"
                        : "frames in which an adder or multiplier wrapped"}}},
        {"input samples: two's complement parts, part = value * 2^VEC_IN_FRAC_BITS",
         {{"VEC_IN_BITS", param::integer, number(l.input_part_bits), input_format(l, l.input_part_bits)},
          {"VEC_IN_FRAC_BITS", param::integer, number(l.fraction_bits), ""},
          {"VEC_IN_WIDENED", param::integer, d.input_widened ? "1" : "0",
           d.input_widened ? d.width_reason
                           : "1: wider than Q1." + std::to_string(l.fraction_bits) + ", for the values of the stimulus"}}},
        {std::string("the spectrum: ") + (l.inverse ? "the inverse DFT" : "DFT") + " / 2^VEC_OUT_SHIFT in " +
             output_format(l) + ", bins in " + (l.digit_reversed ? "base-4 digit-reversed order" : "natural order"),
         {{"VEC_OUT_BITS", param::integer, number(l.output_part_bits), "the adders' register width"},
          {"VEC_OUT_FRAC_BITS", param::integer, number(l.fraction_bits), ""},
          {"VEC_OUT_SHIFT", param::integer, number(out_shift),
           l.per_frame_exponent ? "-1: each frame's own, in " + std::string(exponents_file)
                                : out_shift == 2 * static_cast<int>(l.ranks) ? std::string("DFT / N")
                                                                             : std::string("the scaling's shifts")}}},
        {"words of the hex files: a part is word[LSB +: BITS]",
         {{"VEC_PACKING", param::text, packing_name(l.packing), "re-im, im-re or split"},
          {"VEC_SPLIT", param::integer, split ? "1" : "0", "1: re and im in files of their own"},
          {"VEC_IN_WORD_BITS", param::integer, number(word_bits(l, l.input_part_bits)), ""},
          {"VEC_OUT_WORD_BITS", param::integer, number(word_bits(l, l.output_part_bits)), ""},
          {"VEC_IN_RE_LSB", param::integer, number(in_re), ""},
          {"VEC_IN_IM_LSB", param::integer, number(in_im), ""},
          {"VEC_OUT_RE_LSB", param::integer, number(out_re), ""},
          {"VEC_OUT_IM_LSB", param::integer, number(out_im), ""}}},
        {"the run",
         {{"VEC_MULT_ALG", param::integer, d.datapath.product == product_mode::three_multiply ? "0" : "1",
           d.datapath.product == product_mode::three_multiply ? "0: the 3-multiply 5-add complex product"
                                                              : "1: the 4-multiply 2-add complex product"},
          {"VEC_SOURCE", param::text, d.from_stimulus ? "stimulus" : "file", ""},
          {"VEC_STIMULUS", param::text, d.from_stimulus ? d.stimulus : none, "for a stimulus: its kind"},
          {"VEC_SEED", param::wide, number(d.from_stimulus ? d.seed : 0), "for a stimulus"},
          {"VEC_AMPLITUDE", param::real, real_literal(d.from_stimulus ? d.amplitude : 0.0), "for a stimulus"},
          {"VEC_INPUT_FILE", param::text, d.from_stimulus ? none : d.input_file, "for frames from a file"}}},
        {"the files of the set, \"\" for a format not written",
         {{"VEC_INPUT_HEX", param::text, in_hex, ""},
          {"VEC_OUTPUT_HEX", param::text, out_hex, ""},
          {"VEC_INPUT_RE_HEX", param::text, in_re_hex, "split packing"},
          {"VEC_INPUT_IM_HEX", param::text, in_im_hex, "split packing"},
          {"VEC_OUTPUT_RE_HEX", param::text, out_re_hex, "split packing"},
          {"VEC_OUTPUT_IM_HEX", param::text, out_im_hex, "split packing"},
          {"VEC_CSV", param::text, d.formats.csv ? csv_file : none, ""},
          {"VEC_JSONL", param::text, d.formats.jsonl ? records_file : none, ""},
          {"VEC_BIN", param::text, d.formats.bin ? binary_file : none, ""},
          {"VEC_BIN_JSON", param::text, d.formats.bin ? binary_sidecar_file : none, ""},
          {"VEC_COS_COE", param::text, coe_file_name(coe_memory::cosine, l.points, l.phase_fraction_bits), "ROM of the cosine parts"},
          {"VEC_SIN_COE", param::text, coe_file_name(coe_memory::sine, l.points, l.phase_fraction_bits), "ROM of the sine parts"},
          {"VEC_TRACE", param::text, d.formats.trace ? trace_file : none, "--trace: every butterfly's inputs"},
          {"VEC_PHASE", param::text, d.formats.trace ? phase_file : none, "--trace: every butterfly's phase factors"},
          {"VEC_RANK_PREFIX", param::text, d.formats.ranks ? "rank" : none,
           split ? "--ranks: rank<r>_re.hex, rank<r>_im.hex" : "--ranks: rank<r>.hex, r = 0 .. VEC_RANKS-1"},
          {"VEC_OUTPUT_REVERSED_HEX", param::text, d.formats.ranks && !split ? reversed[0] : none,
           "--ranks: the spectrum before the reordering"},
          {"VEC_OUTPUT_REVERSED_RE_HEX", param::text, d.formats.ranks && split ? reversed[0] : none, "split packing"},
          {"VEC_OUTPUT_REVERSED_IM_HEX", param::text, d.formats.ranks && split ? reversed.back() : none,
           "split packing"},
          {"VEC_SUMMARY", param::text, summary_file, ""}}},
    };
    // The description of a datapath other than the console program's: a
    // default set's headers stay those of every earlier release, and a bench
    // that finds no VEC_DP_ group has the default datapath.
    if (l.described) {
        // This refers into groups, so it must not be used after the push_back below, which may
        // move the vector's elements and leave it dangling.
        std::vector<param>& files = groups.back().second;
        const std::vector<param> more = {
            {"VEC_EXPONENTS_HEX", param::text, l.per_frame_exponent ? exponents_file : none,
             "block floating point: each frame's exponent"},
            {"VEC_DATAPATH_TOML", param::text, datapath_file, "the datapath's configuration file"}};
        // Inserting before the last record keeps VEC_SUMMARY at the end of the group.
        files.insert(files.end() - 1, more.begin(), more.end());
        // Each width appears twice where it can be left open. With dp.adder_bits 0,
        // VEC_DP_ADDER_BITS gives the width actually built, commented "as the scaling needs", and
        // VEC_DP_ADDER_BITS_GIVEN gives 0.
        groups.push_back({"the datapath, field by field as its configuration file names them",
         {{"VEC_DP_INPUT_BITS", param::integer, number(dp.input_bits), "samples Q1.(VEC_DP_INPUT_BITS - 1)"},
          {"VEC_DP_PHASE_BITS", param::integer, number(dp.phase_bits), "phase factors Q1.(VEC_DP_PHASE_BITS - 1)"},
          {"VEC_DP_ADDER_BITS", param::integer, number(f.registers.adder_bits),
           dp.adder_bits ? "as described" : "as the scaling needs"},
          {"VEC_DP_MULTIPLIER_BITS", param::integer, number(f.registers.multiplier_bits),
           dp.multiplier_bits ? "as described" : "as the scaling needs"},
          // The widths as built cannot tell a width the description gave from
          // the one the scaling needs: the fields themselves, 0 for the latter.
          {"VEC_DP_ADDER_BITS_GIVEN", param::integer, number(dp.adder_bits),
           "the description's adder_bits: 0 for as the scaling needs"},
          {"VEC_DP_MULTIPLIER_BITS_GIVEN", param::integer, number(dp.multiplier_bits),
           "the description's multiplier_bits: 0 for as the scaling needs"},
          {"VEC_DP_SCALING", param::text, scaling_text(dp), "halve, unscaled, block-float, or the shift of each rank"},
          {"VEC_DP_ROUNDING", param::text, mode_name(dp.rounding), "truncate, half-up, convergent"},
          {"VEC_DP_OVERFLOW", param::text, mode_name(dp.overflow), "wrap, saturate"},
          {"VEC_DP_PRODUCT", param::text, mode_name(dp.product), "3-multiply, 4-multiply"},
          {"VEC_DP_DIRECTION", param::text, mode_name(dp.direction), "forward, inverse"},
          {"VEC_DP_ORDER", param::text, mode_name(dp.order), "natural, digit-reversed"}}});
    }

    const bool sv = language == header_language::systemverilog;
    std::string h = "// " + std::string(set_tool) + " " + d.version + ": parameters of the vector set in this directory (" +
                    (sv ? "SystemVerilog" : "Verilog-2001") + ")\n";
    h += "// command: " + one_line(d.command_line) + "\n";
    h += "// `include it inside a module, interface or package; every name begins with VEC_.\n";
    // A bench uses some of the parameters: the rest are no fault of it, and
    // a -Wall lint stays quiet about them.
    h += "/* verilator lint_off UNUSEDPARAM */\n";
    // The groups are printed in the order they were added, so the datapath's group, when there is
    // one, comes after the files.
    for (const auto& [title, params] : groups) {
        h += "\n// " + title + "\n";
        for (const param& p : params)
            h += line(p, language);
    }
    // The lint message is switched on again at the end, so that the module including the header
    // still has its own unused parameters reported.
    return h + "/* verilator lint_on UNUSEDPARAM */\n";
}
