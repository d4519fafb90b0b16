/*
 * Turns a datapath configuration into texts, checks and register formats. The name tables carry
 * the text side: a mode's numeric value is its index in its table, so parsing, naming, checking
 * and listing read the same rows. minimum_registers works out the widths a scaling needs;
 * check_datapath refuses narrower registers with it, and formats_of fills in those left at 0. A
 * configuration has to pass check_datapath before formats_of, which reads one schedule entry per
 * rank without testing the count. No mutable state is shared: results travel through return values
 * and reference arguments.
 */
#include "fft/datapath.h"

#include <charconv>
#include <cstddef>
#include <cstdint>

#include "fft/ranks.h"

namespace {

// The index of the matching name becomes the mode, so "saturate" at index 1 gives the overflow
// mode numbered 1. The match is exact, case and spaces included, and m keeps its old value when
// nothing matches.
template <class Mode, std::size_t K>
bool parse_from(const char* const (&names)[K], std::string_view text, Mode& m)
{
    for (std::size_t k = 0; k < K; ++k)
        if (text == names[k]) {
            m = static_cast<Mode>(k);
            return true;
        }
    return false;
}

// A value beyond the table gives "?" instead of a read past its end; a negative one turns into a
// huge index in the conversion and ends there too.
template <class Mode, std::size_t K>
const char* name_from(const char* const (&names)[K], Mode m)
{
    const auto k = static_cast<std::size_t>(m);
    return k < K ? names[k] : "?";
}

// Only the table's length matters here, so the array parameter has no name.
template <class Mode, std::size_t K>
bool known(const char* const (&)[K], Mode m)
{
    return static_cast<std::size_t>(m) < K;
}

// The order of each table must follow its enum's numbering. "schedule" keeps its row although it
// cannot be parsed as a name: without it "block-float" would move from index 3 to 2 and name the
// wrong mode.
constexpr const char* scaling_names[] = {"halve", "schedule", "unscaled", "block-float"};
constexpr const char* rounding_names[] = {"truncate", "half-up", "convergent"};
constexpr const char* overflow_names[] = {"wrap", "saturate"};
constexpr const char* product_names[] = {"3-multiply", "4-multiply"};
constexpr const char* direction_names[] = {"forward", "inverse"};
constexpr const char* order_names[] = {"natural", "digit-reversed"};

template <std::size_t K>
std::vector<std::string> all_names(const char* const (&names)[K])
{
    return {std::begin(names), std::end(names)};
}

std::string listed(const std::vector<std::string>& names)
{
    std::string s;
    for (const std::string& n : names)
        s += (s.empty() ? "" : ", ") + n;
    return s;
}

// An empty datapath_error means no fault and tests false in the callers' conditions. Rounding 5,
// for example, gives "rounding: 5 is not one of truncate, half-up, convergent (numbered from 0)".
template <class Mode, std::size_t K>
datapath_error check_mode(const char* const (&names)[K], Mode m, datapath_fault fault, const char* field)
{
    if (known(names, m))
        return {};
    return {fault, std::string(field) + ": " + std::to_string(static_cast<int>(m)) + " is not one of " +
                       listed(all_names(names)) + " (numbered from 0)"};
}

// Writes the form parse_scaling reads back: {2, 2, 1, 0} becomes "2,2,1,0". `most` caps the number
// of shifts written, and its default lets the whole list through.
std::string schedule_list(const std::vector<int>& s, std::size_t most = SIZE_MAX)
{
    std::string t;
    for (std::size_t r = 0; r < s.size() && r < most; ++r)
        t += (r ? "," : "") + std::to_string(s[r]);
    return t;
}

// A schedule as a message shows it: whole up to 8 shifts, else its first six
// and "...", so that one of 200,000 shifts is not echoed whole. With the
// count when `counted`.
std::string shown_schedule(const std::vector<int>& s, bool counted)
{
    // Eight shifts are still shown whole; nine twos, when counted, become "2,2,2,2,2,2,... (9
    // shifts)".
    if (s.size() <= 8)
        return schedule_list(s);
    return schedule_list(s, 6) + ",..." + (counted ? " (" + std::to_string(s.size()) + " shifts)" : "");
}

// What the scaling needs the registers for, in words, for the messages.
std::string scaling_need(const datapath_config& c, int ranks)
{
    const std::string samples = std::to_string(c.input_bits) + "-bit samples";
    switch (c.scaling) {
    case scaling_mode::halve:
        return samples + " halved at every adder stage";
    case scaling_mode::schedule:
        return "the schedule " + shown_schedule(c.schedule, true) + " with " + samples;
    case scaling_mode::unscaled:
        return "unscaled growth through " + std::to_string(ranks) + " ranks with " + samples;
    case scaling_mode::block_float:
        return "block floating point with " + samples;
    }
    // Reached only with a scaling outside the enum, which check_datapath has refused before it
    // asks for this text.
    return samples;
}

datapath_error check_width(int bits, datapath_fault fault, const char* field)
{
    if (bits >= min_width && bits <= max_width)
        return {};
    return {fault, std::string(field) + ": " + std::to_string(bits) + " is outside " + std::to_string(min_width) +
                       " to " + std::to_string(max_width) + " bits"};
}

// `minimum` comes from minimum_registers for the same configuration; c and ranks serve only the
// wording of the message.
datapath_error check_register(int bits, int minimum, datapath_fault fault, const char* field,
                              const datapath_config& c, int ranks)
{
    // 0 stands for "the width the scaling needs" and passes without a comparison; formats_of
    // replaces it by the minimum.
    if (bits == 0 || (bits >= minimum && bits <= max_register_bits))
        return {};
    const std::string head = std::string(field) + ": " + std::to_string(bits);
    // Too wide and negative are sorted out first, so the last message is left with positive widths
    // below the minimum.
    if (bits > max_register_bits)
        return {fault, head + " is wider than the widest register the model holds, " +
                           std::to_string(max_register_bits) + " bits"};
    if (bits < 0)
        return {fault, head + " is not a width; give 0 for the width the scaling needs"};
    return {fault, head + " is too narrow for " + scaling_need(c, ranks) + ": give at least " +
                       std::to_string(minimum) + ", or 0 for that width"};
}

}  // namespace

const char* mode_name(scaling_mode m) { return name_from(scaling_names, m); }
const char* mode_name(rounding_mode m) { return name_from(rounding_names, m); }
const char* mode_name(overflow_mode m) { return name_from(overflow_names, m); }
const char* mode_name(product_mode m) { return name_from(product_names, m); }
const char* mode_name(direction_mode m) { return name_from(direction_names, m); }
const char* mode_name(order_mode m) { return name_from(order_names, m); }

bool parse_mode(std::string_view text, scaling_mode& m)
{
    // "schedule" is no scaling of its own in a text: a schedule is its list.
    scaling_mode s;
    // Parsed into a local, because parse_from does accept "schedule": m must stay unchanged when
    // that name is then refused.
    if (!parse_from(scaling_names, text, s) || s == scaling_mode::schedule)
        return false;
    m = s;
    return true;
}
bool parse_mode(std::string_view text, rounding_mode& m) { return parse_from(rounding_names, text, m); }
bool parse_mode(std::string_view text, overflow_mode& m) { return parse_from(overflow_names, text, m); }
bool parse_mode(std::string_view text, product_mode& m) { return parse_from(product_names, text, m); }
bool parse_mode(std::string_view text, direction_mode& m) { return parse_from(direction_names, text, m); }
bool parse_mode(std::string_view text, order_mode& m) { return parse_from(order_names, text, m); }

// Leaves out "schedule", as parse_mode does, so that a message listing the choices offers no name
// that would be refused.
template <>
std::vector<std::string> mode_names<scaling_mode>()
{
    return {"halve", "unscaled", "block-float"};
}
template <>
std::vector<std::string> mode_names<rounding_mode>()
{
    return all_names(rounding_names);
}
template <>
std::vector<std::string> mode_names<overflow_mode>()
{
    return all_names(overflow_names);
}
template <>
std::vector<std::string> mode_names<product_mode>()
{
    return all_names(product_names);
}
template <>
std::vector<std::string> mode_names<direction_mode>()
{
    return all_names(direction_names);
}
template <>
std::vector<std::string> mode_names<order_mode>()
{
    return all_names(order_names);
}

// The inverse of parse_scaling: a schedule is written as its list, any other scaling by its name.
std::string scaling_text(const datapath_config& config)
{
    return config.scaling == scaling_mode::schedule ? schedule_list(config.schedule) : mode_name(config.scaling);
}

std::string shown_value(std::string_view text, bool quoted)
{
    const std::string quote = quoted ? "\"" : "";
    if (text.size() <= 40)
        return quote + std::string(text) + quote;
    // Cut between UTF-8 characters, never inside one.
    std::size_t cut = 32;
    // text[cut] is the first byte dropped. While it is a continuation byte (binary 10xxxxxx) its
    // character began earlier, so the cut moves back to that start. A three-byte character at
    // bytes 31 to 33 moves the cut from 32 to 31 and is dropped whole.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return quote + std::string(text.substr(0, cut)) + "..." + quote + " (" + std::to_string(text.size()) +
           " characters)";
}

// Takes a scaling name or a list of shifts. config is written only on success; on failure it stays
// as it was and `why` holds the reason.
bool parse_scaling(std::string_view text, datapath_config& config, std::string& why)
{
    scaling_mode m;
    if (parse_mode(text, m)) {
        config.scaling = m;
        // A schedule left from an earlier setting has to go: check_datapath refuses one beside a
        // named scaling.
        config.schedule.clear();
        return true;
    }
    // A list of shifts, one a rank: digits separated by commas.
    std::vector<int> shifts;
    std::size_t at = 0;
    while (true) {
        // Spaces are skipped before a number only: "2, 2" is read, while "2 ,2" stops at the comma
        // test below.
        while (at < text.size() && text[at] == ' ')
            ++at;
        int v = 0;
        const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), v);
        // Also catches an empty text, a number too large for an int, and a trailing comma, after
        // which no digits follow. A negative or too large shift such as -1 or 7 does parse; its
        // range and the number of shifts are left to check_datapath, which knows the points.
        if (ec != std::errc{} || end == text.data() + at) {
            why = shown_value(text) + " is neither " + listed(mode_names<scaling_mode>()) +
                  " nor a schedule of shifts, one a rank (2,2,1,0)";
            return false;
        }
        shifts.push_back(v);
        at = static_cast<std::size_t>(end - text.data());
        if (at == text.size())
            break;
        if (text[at] != ',') {
            why = shown_value(text) + ": a schedule is shifts separated by commas (2,2,1,0)";
            return false;
        }
        ++at;
    }
    config.scaling = scaling_mode::schedule;
    config.schedule = shifts;
    return true;
}

register_minimum minimum_registers(const datapath_config& c)
{
    const int b = c.input_bits, ranks = static_cast<int>(rank_count(c.points));
    switch (c.scaling) {
    // With 16-bit samples and 2 ranks (16 points) both registers need 16 + 4 + 2 = 22 bits.
    case scaling_mode::unscaled:
        // Parts of magnitude up to 2^(B-1) make |x| <= sqrt 2 2^(B-1); after
        // rank r a value is at most 4^(r+1) sqrt 2 2^(B-1), and the
        // 3-multiply pre-adder xr - xi and the products at most sqrt 2 times
        // that: 2^(B + 2r + 1) at the last rank, and one bit more for the
        // rounding and the phase factors' magnitude a little above 1.
        return {b + 2 * ranks + 2, b + 2 * ranks + 2};
    case scaling_mode::block_float:
        // The shifts keep every rank's inputs near full scale (see
        // fft/ranks.h): its sums, pre-adders and products stay within two
        // bits above the samples.
        return {b + 2, b + 2};
    // Halving counts as a schedule of 2 at every rank, so both share the formula below, with no
    // growth for halving.
    case scaling_mode::halve:
    case scaling_mode::schedule:
        break;
    }
    // The halving datapath holds B-bit data in (B + 1)-bit adders and B-bit
    // products; every bit a rank shifts less than 2 widens both by one.
    int growth = 0;
    // For 16-bit samples and the schedule 2,2,1,0 the growth is 0 + 0 + 1 + 2 = 3, which gives
    // 20-bit adders and 19-bit products.
    if (c.scaling == scaling_mode::schedule)
        for (int s : c.schedule)
            growth += 2 - s;
    return {b + 1 + growth, b + growth};
}

// Returns the first fault found, or an empty error. The order matters: each step relies on what
// the ones before it have established.
datapath_error check_datapath(const datapath_config& c)
{
    if (!is_supported_points(c.points))
        return {datapath_fault::points, "points: " + std::to_string(c.points) + " is not a power of 4 from " +
                                            std::to_string(min_points) + " to " + std::to_string(max_points)};
    // Counted only once the points are known to be a supported power of 4.
    const int ranks = static_cast<int>(rank_count(c.points));
    if (datapath_error e = check_width(c.input_bits, datapath_fault::input_bits, "input_bits"))
        return e;
    if (datapath_error e = check_width(c.phase_bits, datapath_fault::phase_bits, "phase_bits"))
        return e;
    if (datapath_error e = check_mode(scaling_names, c.scaling, datapath_fault::scaling, "scaling"))
        return e;
    if (c.scaling == scaling_mode::schedule) {
        if (static_cast<int>(c.schedule.size()) != ranks)
            return {datapath_fault::scaling,
                    "scaling: the schedule " +
                        (c.schedule.empty() ? std::string("is empty")
                                            : shown_schedule(c.schedule, false) + " has " +
                                                  std::to_string(c.schedule.size()) + " shifts") +
                        ", but " + std::to_string(c.points) + " points have " + std::to_string(ranks) +
                        " ranks: give one shift (0, 1 or 2) a rank"};
        for (std::size_t r = 0; r < c.schedule.size(); ++r)
            if (c.schedule[r] < 0 || c.schedule[r] > 2)
                return {datapath_fault::scaling, "scaling: the shift " + std::to_string(c.schedule[r]) +
                                                     " of rank " + std::to_string(r) + " is not 0, 1 or 2 bits"};
    } else if (!c.schedule.empty()) {
        // A leftover schedule is refused, not ignored, so that a configuration cannot ask for two
        // scalings at once.
        return {datapath_fault::scaling, "scaling: a schedule (" + shown_schedule(c.schedule, true) +
                                             ") is given beside the scaling " + mode_name(c.scaling) +
                                             "; a schedule is a scaling of its own"};
    }
    if (datapath_error e = check_mode(rounding_names, c.rounding, datapath_fault::rounding, "rounding"))
        return e;
    if (datapath_error e = check_mode(overflow_names, c.overflow, datapath_fault::overflow, "overflow"))
        return e;
    if (datapath_error e = check_mode(product_names, c.product, datapath_fault::product, "product"))
        return e;
    if (datapath_error e = check_mode(direction_names, c.direction, datapath_fault::direction, "direction"))
        return e;
    if (datapath_error e = check_mode(order_names, c.order, datapath_fault::order, "order"))
        return e;
    // Last, because the minimum widths are computed from the sample width, the scaling and the
    // shifts, all checked by now.
    const register_minimum least = minimum_registers(c);
    if (datapath_error e =
            check_register(c.adder_bits, least.adder_bits, datapath_fault::adder_bits, "adder_bits", c, ranks))
        return e;
    if (datapath_error e = check_register(c.multiplier_bits, least.multiplier_bits, datapath_fault::multiplier_bits,
                                          "multiplier_bits", c, ranks))
        return e;
    return {};
}

// Expects a configuration that check_datapath accepts; the result holds final widths, with no 0
// left to resolve.
datapath_formats formats_of(const datapath_config& c)
{
    datapath_formats f{};
    f.ranks = static_cast<int>(rank_count(c.points));
    f.input_bits = c.input_bits;
    f.phase_bits = c.phase_bits;
    const register_minimum least = minimum_registers(c);
    register_formats& r = f.registers;
    // One bit of the width is the sign and the rest are fraction: 16-bit samples have 15 fraction
    // bits.
    r.fraction = c.input_bits - 1;
    r.phase_fraction = c.phase_bits - 1;
    r.adder_bits = c.adder_bits != 0 ? c.adder_bits : least.adder_bits;
    r.multiplier_bits = c.multiplier_bits != 0 ? c.multiplier_bits : least.multiplier_bits;
    r.phase_adder_bits = c.phase_bits + 1;  // |wr +- wi| <= sqrt 2: one bit more than a part
    // W^0's real part is 2^G, one bit beyond the phase width: it lives in the
    // phase adder's width, like the pre-added parts.
    const bool narrow = r.adder_bits <= 32 && r.multiplier_bits <= 32 && r.phase_adder_bits <= 32;
    // A single register above 32 bits moves the whole datapath to 64-bit words.
    f.word_bits = narrow ? 32 : 64;
    f.shifts_per_frame = c.scaling == scaling_mode::block_float;
    f.exponent = 0;
    // Runs over the whole array, so that entries past the last rank hold 0.
    for (int k = 0; k < max_ranks; ++k) {
        int s = 0;
        if (k < f.ranks) {
            switch (c.scaling) {
            case scaling_mode::halve: s = 2; break;
            case scaling_mode::schedule: s = c.schedule[static_cast<std::size_t>(k)]; break;
            case scaling_mode::unscaled: s = 0; break;
            // -1 marks a shift that is not known before the frame is run; the sum below leaves it
            // out.
            case scaling_mode::block_float: s = -1; break;
            }
        }
        f.rank_shift[static_cast<std::size_t>(k)] = s;
        // The sum of the fixed shifts: halving through 2 ranks gives 4, the 1/16 scaling of a
        // 16-point transform.
        f.exponent += s > 0 ? s : 0;
    }
    // The sum is 0 here, which would read as unscaled; -1 says that the exponent belongs to each
    // frame.
    if (f.shifts_per_frame)
        f.exponent = -1;
    const default_datapath_formats d;
    // Compares the resolved registers, so an adder width given as its default and one left at 0
    // count alike. Product, direction and order take no part: changing them leaves the flag as it
    // is.
    f.default_datapath = r.fraction == d.fraction && r.phase_fraction == d.phase_fraction &&
                         r.adder_bits == d.adder_bits && r.multiplier_bits == d.multiplier_bits &&
                         r.phase_adder_bits == d.phase_adder_bits && c.scaling == scaling_mode::halve &&
                         c.rounding == rounding_mode::truncate && c.overflow == overflow_mode::wrap;
    return f;
}
