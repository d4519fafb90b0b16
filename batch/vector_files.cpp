/*
 * Turns transform frames into text test vectors: hex files with one word a line, an optional file
 * of frame exponents and an optional csv table. layout_of condenses a plan into the vector_layout
 * that the file names, headers and word widths are derived from. open_vector_writers then adds the
 * requested files to the output set and writes their headers, leaving a blank field for the word
 * count. write_vector_frame appends one frame's lines to a set_text for whichever files were
 * opened, and finish_vector_writers fills in the counts once the number of frames is known. The
 * calls have to come in that order.
 */
#include "batch/vector_files.h"

#include "batch/formats.h"

#include <bit>
#include <charconv>
#include <cstring>

namespace {

// The order has to match the values of word_packing's enumerators, because packing_name indexes
// with the enumerator and parse_packing casts the index back.
constexpr const char* packing_names[] = {"re-im", "im-re", "split"};
constexpr std::size_t count_width = 12;  // the word count's field, filled in at the end
// The longest csv row: a 20-digit frame, a 10-digit bin, four floats of at
// most 15 characters, four words of at most 11, the commas and the line end.
constexpr std::size_t csv_row_room = 20 + 10 + 4 * 15 + 4 * 11 + 10;

// Digits are filled from the last place backwards, so the value is zero-padded on the left and
// bits above 4 * digits are dropped: 0x2f in 4 digits gives 002f. No terminator is written; the
// returned end is where the caller puts the line end.
char* put_hex(char* p, uint64_t v, int digits)
{
    static const char hex[] = "0123456789abcdef";
    for (int d = digits - 1; d >= 0; --d)
        p[d] = hex[v & 15u], v >>= 4;
    return p + digits;
}

// The bound of 32 is not the room really left: the caller must have that much, or know that the
// number is shorter. A 64-bit count takes at most 20 digits, so it fits the 32-byte buffer
// write_vector_frame uses for the frame index.
template <class T>
char* put_number(char* p, T v)
{
    return std::to_chars(p, p + 32, v).ptr;  // floats: the shortest text that reads back exactly
}

// The command line as one header line: control characters would end the comment.
std::string one_line(std::string text)
{
    // The cast matters where char is signed: without it the bytes of a UTF-8 name would compare as
    // negative and be replaced too.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

// part and other are used for the split packing alone; the packed forms pass them empty. With
// 16-bit parts, re-im gives "32 bits = {re[15:0], im[15:0]}".
std::string word_description(const vector_layout& l, int part_bits, const char* part, const std::string& other)
{
    const std::string hi = std::to_string(part_bits - 1);
    const int bits = word_bits(l, part_bits);
    std::string fields;
    switch (l.packing) {
    case word_packing::re_im: fields = "{re[" + hi + ":0], im[" + hi + ":0]}"; break;
    case word_packing::im_re: fields = "{im[" + hi + ":0], re[" + hi + ":0]}"; break;
    case word_packing::split: fields = std::string(part) + "[" + hi + ":0]"; break;
    }
    std::string s = "// word: " + std::to_string(bits) + " bits = " + fields + " (packing " +
                    packing_name(l.packing) + "), two's complement, " +
                    std::to_string(hex_digits(bits)) + " hex digits, zero-padded";
    if (l.packing == word_packing::split)
        s += " (the other part is in " + other + ")";
    return s + "\n";
}

// What a hex file holds: its title, the line that says what word N f + k
// is, and the number format of its parts.
struct hex_kind {
    // Chooses the input or the output part width, and whether the header may carry the width note.
    bool input;
    std::string title;
    std::string order;
    std::string format;
};

// Adds one hex file and writes its comment header. The file joins `into` once the header is
// written; on failure `into` is left as it was.
bool open_hex(output_set& set, const vector_layout& l, const hex_kind& kind, const char* part, const std::string& name,
              const std::string& other, const vector_header& head, std::vector<set_file*>& into, std::string& error)
{
    set_file* f = add_set_file(set, name, error);
    if (!f)
        return false;
    const int bits = kind.input ? l.input_part_bits : l.output_part_bits;
    std::string h = "// " + std::string(set_tool) + " " + head.version + ": " + kind.title + "\n";
    h += "// command: " + one_line(head.command_line) + "\n";
    h += "// " + kind.order + "\n";
    h += word_description(l, bits, part, other);
    h += "// format: " + kind.format + "\n";
    if (kind.input && !head.width_note.empty())
        h += "// width: " + head.width_note + "\n";
    write_text(*f, h + "// words: ");
    // The count is reserved between the two writes so that it ends its own comment line. A file
    // given this field needs its set_patch in finish_vector_writers.
    reserve_patch(*f, count_width);
    write_text(*f, "\n");
    into.push_back(f);
    return true;
}

// One file, or the re and im files of the split packing.
bool open_hex_pair(output_set& set, const vector_layout& l, const hex_kind& kind, const std::vector<std::string>& names,
                   const vector_header& head, std::vector<set_file*>& into, std::string& error)
{
    if (l.packing != word_packing::split)
        return open_hex(set, l, kind, "", names[0], "", head, into, error);
    // The real file is opened first and so becomes into[0], which write_hex_frame relies on. If
    // the second file fails, the first stays in `into`.
    return open_hex(set, l, kind, "re", names[0], names[1], head, into, error) &&
           open_hex(set, l, kind, "im", names[1], names[0], head, into, error);
}

// Room for `size` more bytes at the end of s; `done` then cuts s to what was
// written.
char* room(std::string& s, std::size_t size)
{
    // The pointer holds until s is next resized, so a string takes one room and its done before
    // the next room. The size must be an upper bound, since nothing checks the writes against it.
    const std::size_t at = s.size();
    s.resize(at + size);
    return s.data() + at;
}
// `end` must point into s as room left it; the unused tail is cut off.
void done(std::string& s, const char* end) { s.resize(static_cast<std::size_t>(end - s.data())); }

// One line a sample: the packed word, or one part's word into each of two files.
void write_hex_frame(const vector_layout& l, const std::vector<set_file*>& files, int bits, const cmplx* v,
                     set_text& out)
{
    const word_packing packing = l.packing;
    const int one = hex_digits(bits), both = hex_digits(2 * bits);
    std::string& text = out.of(*files[0]);
    std::string* other = packing == word_packing::split ? &out.of(*files[1]) : nullptr;
    // The room is that of the packed line even for split, whose lines are shorter; done trims the
    // excess.
    char* p = room(text, std::size_t{l.points} * (both + 1));
    char* q = other ? room(*other, std::size_t{l.points} * (one + 1)) : nullptr;
    for (uint32_t n = 0; n < l.points; ++n) {
        // The packing below needs part_word to leave nothing above `bits`, or the lower part would
        // spill into the upper one when they are or-ed. Both parts together must fit 64 bits.
        const uint64_t re = part_word(v[n].rx, bits), im = part_word(v[n].ix, bits);
        switch (packing) {
        // With 16-bit parts, re = 1 and im = -1 give 0001ffff here and ffff0001 in the im-re form.
        case word_packing::re_im: p = put_hex(p, re << bits | im, both); break;
        case word_packing::im_re: p = put_hex(p, im << bits | re, both); break;
        case word_packing::split:
            // Both files advance by one line a sample, so line n of the two belongs to the same
            // sample. The real file's line end is written after the switch.
            p = put_hex(p, re, one);
            q = put_hex(q, im, one);
            *q++ = '\n';
            break;
        }
        *p++ = '\n';
    }
    done(text, p);
    if (other)
        done(*other, q);
}

std::string hex_name(const std::string& stem, const vector_layout& l, const char* part)
{
    return l.packing == word_packing::split ? stem + "_" + part + ".hex" : stem + ".hex";
}

// Real name first, imaginary second: open_hex_pair takes them by position.
std::vector<std::string> hex_names(const std::string& stem, const vector_layout& l)
{
    if (l.packing == word_packing::split)
        return {hex_name(stem, l, "re"), hex_name(stem, l, "im")};
    return {hex_name(stem, l, "")};
}

}  // namespace

const char* packing_name(word_packing p) { return packing_names[static_cast<int>(p)]; }

// The match is exact, case included; on an unknown name p keeps its value.
bool parse_packing(std::string_view name, word_packing& p)
{
    for (int k = 0; k < 3; ++k)
        if (name == packing_names[k]) {
            p = static_cast<word_packing>(k);
            return true;
        }
    return false;
}

int word_bits(const vector_layout& l, int part_bits)
{
    return l.packing == word_packing::split ? part_bits : 2 * part_bits;
}

// The smallest two's complement width that holds v. For 5 there are 61 leading zeros, giving 4
// bits; -8 becomes 7 and also gives 4. Both 0 and -1 give 1, and the most negative 64-bit value
// gives 64.
int bits_needed_wide(int64_t v)
{
    // v fits b bits when -2^(b-1) <= v < 2^(b-1): when the bits above the
    // sign bit are copies of it. v ^ (v >> 63) turns those copies into zeros.
    const uint64_t magnitude = static_cast<uint64_t>(v ^ (v >> 63));
    return 65 - std::countl_zero(magnitude);
}

int bits_needed(int32_t v) { return bits_needed_wide(v); }

// Returns -1 when every part fits, otherwise 2 n for the real and 2 n + 1 for the imaginary part
// of the first sample n that does not: 7 means the imaginary part of sample 3.
int first_unfit_part(const vector_layout& l, const batch_frame& f)
{
    // Up to 16 fraction bits every value read (below 2^16) fits a 32-bit
    // word; beyond, the quantiser's 32-bit word would hold a value that does
    // not fit as its limit, so the value is quantised again in 64 bits.
    const bool wide = l.fraction_bits > 15;
    // At 15 fraction bits a value just below 2^16 scales to just below 2^31, so the stored word
    // can be measured directly. From 16 fraction bits on, the float itself is scaled again.
    const auto need = [&](float x, int32_t word) {
        return wide ? bits_needed_wide(to_fixed_input_wide(x, l.fraction_bits)) : bits_needed(word);
    };
    for (int n = 0; n < static_cast<int>(l.points); ++n) {
        if (need(f.input[n].r, f.input[n].rx) > l.input_part_bits)
            return 2 * n;
        if (need(f.input[n].i, f.input[n].ix) > l.input_part_bits)
            return 2 * n + 1;
    }
    return -1;
}

vector_layout layout_of(const fft_plan& plan, word_packing packing, int input_part_bits)
{
    const datapath_formats& f = plan.formats;
    vector_layout l{packing, input_part_bits, plan.points, plan.ranks};
    l.output_part_bits = f.registers.adder_bits;
    l.fraction_bits = f.registers.fraction;
    l.input_bits = f.input_bits;
    l.phase_fraction_bits = f.registers.phase_fraction;
    l.per_frame_exponent = f.shifts_per_frame;
    // -1 stands for the plain division by N: two bits of shift a rank make 4^ranks, so 5 ranks
    // with exponent 10 divide by 1024. It is also set when the exponent varies by frame, so
    // readers of the layout must test per_frame_exponent before taking -1 as 1/N.
    l.exponent = f.shifts_per_frame || f.exponent == 2 * static_cast<int>(plan.ranks) ? -1 : f.exponent;
    l.inverse = plan.config.direction == direction_mode::inverse;
    l.digit_reversed = plan.config.order == order_mode::digit_reversed;
    datapath_config plain;
    plain.points = plan.points;
    // True when a field differs from the default description. The plan's size is copied into
    // `plain` first, so a different number of points does not count by itself.
    l.described = !(plan.config == plain);
    l.saturating = plan.config.overflow == overflow_mode::saturate;
    return l;
}

std::string input_format(const vector_layout& l, int part_bits)
{
    const std::string q = "Q1." + std::to_string(l.fraction_bits);
    return part_bits == l.input_bits ? q : q + " sign-extended to " + std::to_string(part_bits) + " bits";
}

// The integer part counts the sign bit: an 18-bit word with 15 fraction bits is Q3.15.
std::string output_format(const vector_layout& l)
{
    return "Q" + std::to_string(l.output_part_bits - l.fraction_bits) + "." + std::to_string(l.fraction_bits);
}

// The order of the tests matters, since layout_of gives exponent -1 to per-frame scaling as well.
// A fixed exponent of 7 reads "DFT / 128", and 0 leaves the divisor out.
std::string spectrum_value(const vector_layout& l)
{
    const std::string transform = l.inverse ? "the inverse DFT sum_k x_k W^(-nk)" : "DFT";
    if (l.per_frame_exponent)
        return transform + " / 2^e, e the frame's exponent (" + std::string(exponents_file) + ")";
    if (l.exponent < 0)
        return transform + " / " + std::to_string(l.points);
    if (l.exponent == 0)
        return transform;
    return transform + " / " + std::to_string(uint64_t{1} << l.exponent);
}

std::string bin_order(const vector_layout& l)
{
    return l.digit_reversed ? "base-4 digit-reversed order as the last rank leaves them" : "natural order";
}

// Input names come first, then as many output names; open_vector_writers cuts the list in the
// middle.
std::vector<std::string> hex_file_names(const vector_layout& l)
{
    std::vector<std::string> names = hex_names("input", l);
    for (const std::string& n : hex_names("output", l))
        names.push_back(n);
    return names;
}

std::vector<std::string> rank_file_names(const vector_layout& l, uint32_t rank)
{
    return hex_names("rank" + std::to_string(rank), l);
}

std::vector<std::string> reversed_file_names(const vector_layout& l) { return hex_names("output_reversed", l); }

// Listed in the order open_vector_writers adds them: the ranks upwards, then the reversed
// spectrum. With 5 ranks that is 6 names, or 12 when split.
std::vector<std::string> inside_file_names(const vector_layout& l)
{
    std::vector<std::string> names;
    for (uint32_t r = 0; r < l.ranks; ++r)
        for (const std::string& n : rank_file_names(l, r))
            names.push_back(n);
    for (const std::string& n : reversed_file_names(l))
        names.push_back(n);
    return names;
}

// On failure the files added so far stay in the set and w is partly filled, so w must not be used
// for frames then.
bool open_vector_writers(vector_writers& w, output_set& set, const vector_layout& layout, const vector_header& head,
                         const vector_contents& contents, std::string& error)
{
    // Drops the file pointers and the count of an earlier use, since the vectors below are
    // appended to and the pointers decide what is written.
    w = vector_writers{};
    w.layout = layout;
    const std::string n = std::to_string(layout.points), last = std::to_string(layout.ranks - 1);
    const std::string scale = "(part = value * 2^" + std::to_string(layout.fraction_bits) + ")";
    const std::string held = output_format(layout) + " held in " + std::to_string(layout.output_part_bits) + " bits";
    const std::string spectrum = "spectrum = " + spectrum_value(layout) + " in " + held + " " + scale;
    if (contents.hex) {
        const std::vector<std::string> names = hex_file_names(layout);
        const std::size_t half = names.size() / 2;
        const std::string q = "Q1." + std::to_string(layout.fraction_bits);
        // The order line lets a reader find a sample by its word number: with N = 1024, word 3077
        // is sample 5 of frame 3.
        const hex_kind in{true, "quantised input samples",
                          "N = " + n + " samples a frame; word " + n + " f + n is sample n of frame f",
                          q + " input" +
                              (layout.input_part_bits == layout.input_bits
                                   ? std::string()
                                   : " sign-extended to " + std::to_string(layout.input_part_bits) + " bits") +
                              " " + scale};
        const hex_kind out{false, "fixed-point spectrum",
                           layout.digit_reversed
                               ? "N = " + n + " bins a frame, " + bin_order(layout) + "; word " + n +
                                     " f + a is address a, bin digit_reverse(a), of frame f"
                               : "N = " + n + " bins a frame, natural order; word " + n + " f + k is bin k of frame f",
                           spectrum};
        if (!open_hex_pair(set, layout, in, {names.begin(), names.begin() + half}, head, w.input_hex, error) ||
            !open_hex_pair(set, layout, out, {names.begin() + half, names.end()}, head, w.output_hex, error))
            return false;
    }
    if (contents.ranks) {
        for (uint32_t r = 0; r < layout.ranks; ++r) {
            const std::string rank = std::to_string(r);
            const hex_kind k{false, "the data vector after rank " + rank + " (ranks 0 to " + last + ")",
                             "N = " + n + " words a frame in memory-address order, where the butterflies of rank " +
                                 rank + " store them; word " + n + " f + a is address a of frame f",
                             held + " " + scale +
                                 (layout.exponent < 0 && !layout.per_frame_exponent
                                      ? "; each rank divides the frame by 4"
                                      : "; each rank shifts as the datapath's scaling says")};
            // The entry is added before its files are opened, so that the index in rank_hex is the
            // rank; write_vector_frame finds the rank's data by it.
            w.rank_hex.emplace_back();
            if (!open_hex_pair(set, layout, k, rank_file_names(layout, r), head, w.rank_hex.back(), error))
                return false;
        }
        const hex_kind k{false, "fixed-point spectrum before the reordering",
                         "N = " + n + " bins a frame, base-4 digit-reversed order as the last rank leaves them; word " +
                             n + " f + a is address a, bin digit_reverse(a), of frame f (the words after rank " + last +
                             ")",
                         spectrum};
        if (!open_hex_pair(set, layout, k, reversed_file_names(layout), head, w.reversed_hex, error))
            return false;
    }
    // Not tied to the requested contents: without the exponents the scale of a block floating
    // point spectrum is unknown.
    if (layout.per_frame_exponent) {
        w.exponents = add_set_file(set, exponents_file, error);
        if (!w.exponents)
            return false;
        write_text(*w.exponents, "// " + std::string(set_tool) + " " + head.version +
                                     ": the exponent of each frame (block floating point)\n// command: " +
                                     one_line(head.command_line) +
                                     "\n// word f is the exponent e of frame f: its spectrum is the " +
                                     (layout.inverse ? "inverse " : "") +
                                     "DFT / 2^e, the sum of its ranks' shifts\n"
                                     "// word: 8 bits, unsigned, 2 hex digits\n// words: ");
        reserve_patch(*w.exponents, count_width);
        write_text(*w.exponents, "\n");
    }
    if (!contents.csv)
        return true;
    w.csv = add_set_file(set, csv_file, error);
    if (!w.csv)
        return false;
    // The columns must stay in the order write_vector_frame writes its fields: the input as floats
    // and then words, the output as words and then floats.
    write_text(*w.csv, "frame,bin,in_re,in_im,in_rx,in_ix,out_rx,out_ix,out_re,out_im\n");
    return true;
}

// The hex lines carry no frame number, so the text gathered in `out` has to reach the files in
// frame order for word N f + n to be right. The writers themselves are not changed here.
void write_vector_frame(const vector_writers& w, const batch_frame& f, set_text& out)
{
    const vector_layout& l = w.layout;
    // Input and output files are opened together, so one test serves both.
    if (!w.input_hex.empty()) {
        write_hex_frame(l, w.input_hex, l.input_part_bits, f.input.data(), out);
        write_hex_frame(l, w.output_hex, l.output_part_bits, f.spectrum.data(), out);
    }
    // f.ranks holds the ranks one after another, N words each: with N = 1024, rank 2 starts at
    // word 2048.
    for (uint32_t r = 0; r < w.rank_hex.size(); ++r)
        write_hex_frame(l, w.rank_hex[r], l.output_part_bits, f.ranks.data() + std::size_t{r} * l.points, out);
    // The reversed spectrum is the last rank's data, written a second time under its own name and
    // header.
    if (!w.reversed_hex.empty())
        write_hex_frame(l, w.reversed_hex, l.output_part_bits, f.ranks.data() + std::size_t{l.ranks - 1} * l.points,
                        out);
    if (w.exponents) {
        std::string& text = out.of(*w.exponents);
        // Three bytes are two hex digits and the line end. A wider exponent_bits would need more
        // room here and another "8 bits" line in the header.
        char* p = put_hex(room(text, 3), static_cast<uint64_t>(f.exponent) & ((1u << exponent_bits) - 1), hex_digits(exponent_bits));
        *p++ = '\n';
        done(text, p);
    }
    if (!w.csv)
        return;

    char frame[32];
    // The frame index is the same in every row, so it is formatted once and copied.
    const std::size_t frame_len = static_cast<std::size_t>(put_number(frame, f.index) - frame);
    std::string& text = out.of(*w.csv);
    // Room for N rows of the longest kind is taken at once, so p stays valid through the loop:
    // 1024 points take 147456 bytes before done trims them.
    char* p = room(text, std::size_t{l.points} * csv_row_room);
    for (uint32_t n = 0; n < l.points; ++n) {
        const cmplx& x = f.input[n];
        const cmplx& y = f.spectrum[n];
        std::memcpy(p, frame, frame_len);
        p += frame_len;
        *p++ = ',';
        p = put_number(p, n);
        *p++ = ',';
        p = put_number(p, x.r);
        *p++ = ',';
        p = put_number(p, x.i);
        *p++ = ',';
        p = put_number(p, x.rx);
        *p++ = ',';
        p = put_number(p, x.ix);
        *p++ = ',';
        p = put_number(p, y.rx);
        *p++ = ',';
        p = put_number(p, y.ix);
        *p++ = ',';
        p = put_number(p, y.r);
        *p++ = ',';
        p = put_number(p, y.i);
        *p++ = '\n';
    }
    done(text, p);
}

// To be called after the last frame, with the number of frames written. Files that were not opened
// are empty lists or a null pointer and are passed over; the csv has no count to fill.
void finish_vector_writers(vector_writers& w, uint64_t frames)
{
    w.frames = frames;
    // The product is formed in 64 bits: 100 frames of 1024 points give 102400. The field holds 12
    // characters.
    const std::string words = std::to_string(w.frames * w.layout.points);
    for (const std::vector<set_file*>* files : {&w.input_hex, &w.output_hex, &w.reversed_hex})
        for (set_file* f : *files)
            set_patch(*f, words);
    for (const std::vector<set_file*>& files : w.rank_hex)
        for (set_file* f : files)
            set_patch(*f, words);
    // This file has one word a frame, so its count is not multiplied by N.
    if (w.exponents)
        set_patch(*w.exponents, std::to_string(w.frames));
}
