#include "batch/vector_files.h"

#include <charconv>
#include <cstring>

namespace {

constexpr const char* packing_names[] = {"re-im", "im-re", "split"};
constexpr std::size_t count_width = 12;  // the word count's field, filled in at the end

char* put_hex(char* p, uint64_t v, int digits)
{
    static const char hex[] = "0123456789abcdef";
    for (int d = digits - 1; d >= 0; --d)
        p[d] = hex[v & 15u], v >>= 4;
    return p + digits;
}

template <class T>
char* put_number(char* p, T v)
{
    return std::to_chars(p, p + 32, v).ptr;  // floats: the shortest text that reads back exactly
}

// The command line as one header line: control characters would end the comment.
std::string one_line(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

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

bool open_hex(output_set& set, const vector_layout& l, bool input, const char* part, const std::string& name,
              const std::string& other, const std::string& head, const std::string& note, std::vector<set_file*>& into,
              std::string& error)
{
    set_file* f = add_set_file(set, name, error);
    if (!f)
        return false;
    const int bits = input ? l.input_part_bits : output_part_bits;
    const std::string n = std::to_string(frame_points);
    std::string h = head;
    if (input) {
        h += "// N = " + n + " samples a frame; word " + n + " f + n is sample n of frame f\n";
        h += word_description(l, bits, part, other);
        h += std::string("// format: Q1.15 input") +
             (bits == default_input_bits ? "" : " sign-extended to " + std::to_string(bits) + " bits") +
             " (part = value * 2^15)\n";
        if (!note.empty())
            h += "// width: " + note + "\n";
    } else {
        h += "// N = " + n + " bins a frame, natural order; word " + n + " f + k is bin k of frame f\n";
        h += word_description(l, bits, part, other);
        h += "// format: spectrum = DFT / " + n + " in Q2.15 held in " + std::to_string(output_part_bits) +
             " bits (part = value * 2^15)\n";
    }
    write_text(*f, h + "// words: ");
    reserve_patch(*f, count_width);
    write_text(*f, "\n");
    into.push_back(f);
    return true;
}

// One line a sample: the packed word, or one part's word into each of two files.
void write_hex_frame(const std::vector<set_file*>& files, word_packing packing, int bits, const cmplx* v)
{
    const int one = hex_digits(bits), both = hex_digits(2 * bits);
    // The widest line: two 32-bit parts in one word, and its line end.
    char a[frame_points * (hex_digits(2 * max_input_bits) + 1)], b[frame_points * (hex_digits(max_input_bits) + 1)];
    char *p = a, *q = b;
    for (int n = 0; n < frame_points; ++n) {
        const uint64_t re = part_word(v[n].rx, bits), im = part_word(v[n].ix, bits);
        switch (packing) {
        case word_packing::re_im: p = put_hex(p, re << bits | im, both); break;
        case word_packing::im_re: p = put_hex(p, im << bits | re, both); break;
        case word_packing::split:
            p = put_hex(p, re, one);
            q = put_hex(q, im, one);
            *q++ = '\n';
            break;
        }
        *p++ = '\n';
    }
    write_bytes(*files[0], a, static_cast<std::size_t>(p - a));
    if (packing == word_packing::split)
        write_bytes(*files[1], b, static_cast<std::size_t>(q - b));
}

}  // namespace

const char* packing_name(word_packing p) { return packing_names[static_cast<int>(p)]; }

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

int bits_needed(int32_t v)
{
    int bits = 1;
    while (bits < 32 && wrap_to(v, bits) != v)
        ++bits;
    return bits;
}

int first_unfit_part(const vector_layout& l, const batch_frame& f)
{
    for (int n = 0; n < frame_points; ++n) {
        if (bits_needed(f.input[n].rx) > l.input_part_bits)
            return 2 * n;
        if (bits_needed(f.input[n].ix) > l.input_part_bits)
            return 2 * n + 1;
    }
    return -1;
}

std::string input_format(int part_bits)
{
    return part_bits == default_input_bits ? "Q1.15" : "Q1.15 sign-extended to " + std::to_string(part_bits) + " bits";
}

std::vector<std::string> hex_file_names(const vector_layout& l)
{
    if (l.packing == word_packing::split)
        return {"input_re.hex", "input_im.hex", "output_re.hex", "output_im.hex"};
    return {"input.hex", "output.hex"};
}

bool open_vector_writers(vector_writers& w, output_set& set, const vector_layout& layout, const vector_header& head,
                         bool hex, bool csv, std::string& error)
{
    w = vector_writers{};
    w.layout = layout;
    const std::string command = "// command: " + one_line(head.command_line) + "\n";
    const std::string in_head = "// fft16-vectors " + head.version + ": quantised input samples\n" + command;
    const std::string out_head = "// fft16-vectors " + head.version + ": fixed-point spectrum\n" + command;
    const std::string& note = head.width_note;
    const bool split = layout.packing == word_packing::split;
    auto& in = w.input_hex;
    auto& out = w.output_hex;
    const bool ok = !hex ||
                    (split ? open_hex(set, layout, true, "re", "input_re.hex", "input_im.hex", in_head, note, in, error) &&
                                 open_hex(set, layout, true, "im", "input_im.hex", "input_re.hex", in_head, note, in, error) &&
                                 open_hex(set, layout, false, "re", "output_re.hex", "output_im.hex", out_head, "", out,
                                          error) &&
                                 open_hex(set, layout, false, "im", "output_im.hex", "output_re.hex", out_head, "", out,
                                          error)
                           : open_hex(set, layout, true, "", "input.hex", "", in_head, note, in, error) &&
                                 open_hex(set, layout, false, "", "output.hex", "", out_head, "", out, error));
    if (!ok)
        return false;
    if (!csv)
        return true;
    w.csv = add_set_file(set, csv_file, error);
    if (!w.csv)
        return false;
    write_text(*w.csv, "frame,bin,in_re,in_im,in_rx,in_ix,out_rx,out_ix,out_re,out_im\n");
    return true;
}

void write_vector_frame(vector_writers& w, const batch_frame& f)
{
    ++w.frames;
    if (!w.input_hex.empty()) {
        write_hex_frame(w.input_hex, w.layout.packing, w.layout.input_part_bits, f.input);
        write_hex_frame(w.output_hex, w.layout.packing, output_part_bits, f.spectrum);
    }
    if (!w.csv)
        return;

    char row[frame_points * 192], frame[32];
    const std::size_t frame_len = static_cast<std::size_t>(put_number(frame, f.index) - frame);
    char* p = row;
    for (int n = 0; n < frame_points; ++n) {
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
    write_bytes(*w.csv, row, static_cast<std::size_t>(p - row));
}

void finish_vector_writers(vector_writers& w)
{
    const std::string words = std::to_string(w.frames * frame_points);
    for (set_file* f : w.input_hex)
        set_patch(*f, words);
    for (set_file* f : w.output_hex)
        set_patch(*f, words);
}
