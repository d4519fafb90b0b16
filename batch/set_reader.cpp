#include "batch/set_reader.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "batch/formats.h"

namespace {

using json = nlohmann::json;

int hex_value(char c)
{
    int v = -1;
    std::from_chars(&c, &c + 1, v, 16);
    return v;
}

std::string shown(const std::string& text) { return text.size() > 40 ? text.substr(0, 40) + "..." : text; }

// A word of `bits` bits (at most 64) from its hex digits; false with the reason.
bool parse_word(const std::string& text, int bits, uint64_t& word, std::string& why)
{
    word = 0;
    int digits = 0;
    bool wide = false;
    for (char c : text) {
        if (c == '_')
            continue;
        const int v = hex_value(c);
        if (v < 0) {
            why = c == 'x' || c == 'X' || c == 'z' || c == 'Z'
                      ? "\"" + shown(text) + "\" has unknown (x or z) digits"
                      : "\"" + shown(text) + "\" is not a hexadecimal word";
            return false;
        }
        // Leading zeros may pad a word to any length.
        wide = wide || word >> 60 != 0;
        word = word << 4 | static_cast<uint64_t>(v);
        ++digits;
    }
    if (digits == 0) {
        why = "\"" + shown(text) + "\" is not a hexadecimal word";
        return false;
    }
    if (wide || (bits < 64 && word >> bits != 0)) {
        why = "\"" + shown(text) + "\" is wider than " + std::to_string(bits) + " bits";
        return false;
    }
    return true;
}

// A part of `bits` bits, sign-extended.
int32_t part_value(uint64_t word, int bits)
{
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    const uint64_t v = word & mask;
    const uint64_t sign = uint64_t{1} << (bits - 1);
    return static_cast<int32_t>(static_cast<int64_t>(v ^ sign) - static_cast<int64_t>(sign));
}

bool text_of(const json& j, const char* key, std::string& out)
{
    if (!j.contains(key) || !j[key].is_string())
        return false;
    out = j[key].get<std::string>();
    return true;
}

template <class T>
bool number_of(const json& j, const char* key, T& out)
{
    if (!j.contains(key) || !j[key].is_number_unsigned())
        return false;
    out = j[key].get<T>();
    return true;
}

bool read_bin(const std::string& path, set_words& w, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    const std::size_t n = w.points, words = static_cast<std::size_t>(w.frames) * n;
    for (auto* v : {&w.input_re, &w.input_im, &w.output_re, &w.output_im})
        v->resize(words);
    std::vector<unsigned char> record(4 * 4 * n);
    for (std::size_t f = 0; f < w.frames; ++f) {
        if (!in.read(reinterpret_cast<char*>(record.data()), static_cast<std::streamsize>(record.size()))) {
            error = path + " ends in frame " + std::to_string(f) + ", the summary says " + std::to_string(w.frames) +
                    " frames";
            return false;
        }
        const unsigned char* p = record.data();
        for (int side = 0; side < 2; ++side)
            for (std::size_t k = 0; k < n; ++k)
                for (int part = 0; part < 2; ++part) {
                    uint32_t u = 0;
                    for (int b = 0; b < 4; ++b)
                        u |= static_cast<uint32_t>(*p++) << (8 * b);
                    auto& into = side == 0 ? (part ? w.input_im : w.input_re) : (part ? w.output_im : w.output_re);
                    into[f * n + k] = static_cast<int32_t>(u);
                }
    }
    if (in.peek() != std::char_traits<char>::eof()) {
        error = path + " holds more than the " + std::to_string(w.frames) + " frames the summary says";
        return false;
    }
    return true;
}

}  // namespace

bool read_hex_words(const std::string& path, int part_bits, hex_form form, std::vector<int32_t>& a,
                    std::vector<int32_t>& b, std::string& error)
{
    a.clear();
    b.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    const int bits = form == hex_form::one_part ? part_bits : 2 * part_bits;
    std::string line;
    uint64_t number = 0;
    int c = 0;
    while (c != EOF) {
        line.clear();
        while ((c = std::getc(file.get())) != EOF && c != '\n')
            if (line.size() < 4096)
                line += static_cast<char>(c);
        ++number;
        std::string text = line.substr(0, line.find("//"));
        const std::size_t first = text.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        text = text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
        const std::string where = path + ", line " + std::to_string(number) + ": ";
        if (text.find_first_of(" \t") != std::string::npos) {
            error = where + "\"" + shown(text) + "\" is more than one word; the file holds one word a line";
            return false;
        }
        uint64_t word = 0;
        std::string why;
        if (text[0] == '@') {
            if (!parse_word(text.substr(1), 64, word, why) || word != a.size()) {
                error = where + "the address " + shown(text) + " is not that of the next word, " +
                        std::to_string(a.size()) + " (the words must follow each other)";
                return false;
            }
            continue;
        }
        if (!parse_word(text, bits, word, why)) {
            error = where + why;
            return false;
        }
        switch (form) {
        case hex_form::re_im:
            a.push_back(part_value(word >> part_bits, part_bits));
            b.push_back(part_value(word, part_bits));
            break;
        case hex_form::im_re:
            a.push_back(part_value(word, part_bits));
            b.push_back(part_value(word >> part_bits, part_bits));
            break;
        case hex_form::one_part: a.push_back(part_value(word, part_bits)); break;
        }
    }
    if (std::ferror(file.get())) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool read_set_words(const std::string& dir, set_words& w, std::string& error)
{
    w = set_words{};
    const std::string summary = dir + "/" + summary_file;
    std::ifstream in(summary, std::ios::binary);
    if (!in) {
        error = "cannot open " + summary + ": a vector set holds its summary.json";
        return false;
    }
    const json j = json::parse(in, nullptr, false);
    std::string packing;
    int input_bits = 0;
    const bool ok = j.is_object() && number_of(j, "n", w.points) && number_of(j, "frames", w.frames) &&
                    text_of(j, "packing", packing) && parse_packing(packing, w.layout.packing) &&
                    j.contains("input") && number_of(j["input"], "part_bits", input_bits) &&
                    j.contains("output") && number_of(j["output"], "part_bits", w.output_bits) &&
                    j.contains("formats") && j["formats"].is_array();
    if (!ok || w.points == 0 || input_bits < 1 || input_bits > max_input_bits || w.output_bits < 1 ||
        w.output_bits > 32) {
        error = summary + " is not the summary of a vector set (its n, frames, packing, input and output)";
        return false;
    }
    w.layout.input_part_bits = input_bits;
    bool hex = false, bin = false;
    for (const json& f : j["formats"]) {
        hex = hex || f == "hex";
        bin = bin || f == "bin";
    }
    const std::size_t words = static_cast<std::size_t>(w.frames) * w.points;
    if (hex) {
        w.from = "hex";
        const std::vector<std::string> names = hex_file_names(w.layout);
        const word_packing p = w.layout.packing;
        const hex_form form = p == word_packing::split ? hex_form::one_part
                              : p == word_packing::im_re ? hex_form::im_re
                                                         : hex_form::re_im;
        std::vector<int32_t> unused;
        const auto read = [&](const std::string& name, int bits, std::vector<int32_t>& a, std::vector<int32_t>& b) {
            const std::string path = dir + "/" + name;
            if (!read_hex_words(path, bits, form, a, b, error))
                return false;
            if (a.size() != words) {
                error = path + " holds " + std::to_string(a.size()) + " words, the summary says " +
                        std::to_string(words) + " (" + std::to_string(w.frames) + " frames of " +
                        std::to_string(w.points) + ")";
                return false;
            }
            return true;
        };
        if (p == word_packing::split)
            return read(names[0], input_bits, w.input_re, unused) && read(names[1], input_bits, w.input_im, unused) &&
                   read(names[2], w.output_bits, w.output_re, unused) &&
                   read(names[3], w.output_bits, w.output_im, unused);
        return read(names[0], input_bits, w.input_re, w.input_im) &&
               read(names[1], w.output_bits, w.output_re, w.output_im);
    }
    if (bin) {
        w.from = "bin";
        return read_bin(dir + "/" + binary_file, w, error);
    }
    error = dir + " holds neither hex files nor vectors.bin (its formats): no words to read";
    return false;
}
