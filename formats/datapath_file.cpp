/*
 * Turns the TOML text of a [datapath] table into a datapath_config and writes one back out.
 * Loading runs as a chain: the file's bytes are read with a size limit, the text is scanned and
 * parsed, field_reader puts each key into a working copy, and check_described judges the finished
 * description. The line each field came from travels beside the values in field_origins, so a
 * fault found only in the whole description can still point at the line that set the field.
 * Functions report failure by returning false with a message in the caller's error string.
 */
#include "formats/datapath_file.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <toml++/toml.h>

#include "formats/toml_scan.h"

namespace {

// Used only to list the accepted keys when an unknown one is refused. A new field also needs a
// branch in field_reader::read, a line in datapath_toml and, if the check can fault it, a case in
// fault_field.
constexpr const char* fields[] = {"points",   "input_bits", "phase_bits", "adder_bits", "multiplier_bits",
                                  "scaling",  "rounding",   "overflow",   "product",    "direction",
                                  "order"};

}  // namespace

// The returned names must be spelled exactly like the TOML keys, since fault_message looks them up
// in origins.of.
const char* fault_field(datapath_fault f)
{
    switch (f) {
    case datapath_fault::points: return "points";
    case datapath_fault::input_bits: return "input_bits";
    case datapath_fault::phase_bits: return "phase_bits";
    case datapath_fault::adder_bits: return "adder_bits";
    case datapath_fault::multiplier_bits: return "multiplier_bits";
    case datapath_fault::scaling: return "scaling";
    case datapath_fault::rounding: return "rounding";
    case datapath_fault::overflow: return "overflow";
    case datapath_fault::product: return "product";
    case datapath_fault::direction: return "direction";
    case datapath_fault::order: return "order";
    // These two belong to no single field and are reported under points. With no default label, a
    // compiler can warn when a new fault is left out of the switch.
    case datapath_fault::none:
    case datapath_fault::address_generator: break;
    }
    return "points";
}

std::string fault_message(const datapath_error& e, const field_origins& origins)
{
    // A field left at its default has no entry, so its message goes out without a prefix.
    const auto at = origins.of.find(fault_field(e.fault));
    return at == origins.of.end() ? e.message : at->second + ": " + e.message;
}

namespace {

std::string all_fields()
{
    std::string s;
    for (const char* f : fields)
        s += (s.empty() ? "" : ", ") + std::string(f);
    return s;
}

std::string where(const std::string& source, const toml::node& node)
{
    return source + ":" + std::to_string(node.source().begin.line) + ": ";
}

// One field of the table into the description; false with the reason.
class field_reader {
public:
    // Keeps references to all three arguments, so the source name, the description and the error
    // string must outlive the reader.
    field_reader(const std::string& source, datapath_config& c, std::string& error)
        : source_(source), c_(c), error_(error)
    {
    }

    bool read(const std::string& key, const toml::node& node)
    {
        // The only field with limits of its own: 0 to 4294967295, the whole range of uint32_t. The
        // integer fields below use the default limits of int32_t, so no cast in these lambdas can
        // lose bits.
        if (key == "points")
            return integer(key, node, [&](int64_t v) { c_.points = static_cast<uint32_t>(v); }, 0,
                           std::numeric_limits<uint32_t>::max());
        if (key == "input_bits")
            return integer(key, node, [&](int64_t v) { c_.input_bits = static_cast<int>(v); });
        if (key == "phase_bits")
            return integer(key, node, [&](int64_t v) { c_.phase_bits = static_cast<int>(v); });
        if (key == "adder_bits")
            return integer(key, node, [&](int64_t v) { c_.adder_bits = static_cast<int>(v); });
        if (key == "multiplier_bits")
            return integer(key, node, [&](int64_t v) { c_.multiplier_bits = static_cast<int>(v); });
        if (key == "scaling")
            return scaling(node);
        if (key == "rounding")
            return mode(key, node, c_.rounding);
        if (key == "overflow")
            return mode(key, node, c_.overflow);
        if (key == "product")
            return mode(key, node, c_.product);
        if (key == "direction")
            return mode(key, node, c_.direction);
        if (key == "order")
            return mode(key, node, c_.order);
        return fail(node, {}, shown_value(key) + " is no field of [datapath]; the fields are " + all_fields());
    }

private:
    // `field`: the field whose value is refused, or empty for a key that is none.
    bool fail(const toml::node& node, const std::string& field, const std::string& why)
    {
        error_ = where(source_, node) + why;
        refused_ = field;
        return false;
    }

    // Only checks that the value fits the field's type; whether a width makes sense is left to the
    // check of the whole description. For example, input_bits = 3000000000 is refused here, while
    // input_bits = 1000 is stored.
    template <class Set>
    bool integer(const std::string& key, const toml::node& node, Set set,
                 int64_t lo = std::numeric_limits<int32_t>::min(), int64_t hi = std::numeric_limits<int32_t>::max())
    {
        // value_exact does not convert between TOML types, so 18.0, true and "18" are refused
        // rather than turned into a number.
        const std::optional<int64_t> v = node.value_exact<int64_t>();
        if (!node.is_integer() || !v)
            return fail(node, key, key + ": a whole number is expected");
        if (*v < lo || *v > hi)
            return fail(node, key, key + ": " + std::to_string(*v) + " is far outside the range of the field");
        set(*v);
        return true;
    }

    template <class Mode>
    bool mode(const std::string& key, const toml::node& node, Mode& m)
    {
        const std::optional<std::string_view> text = node.value_exact<std::string_view>();
        if (!text)
            return fail(node, key, key + ": a name is expected, one of " + quoted_mode_names<Mode>());
        if (!parse_mode(*text, m))
            return fail(node, key, key + ": " + shown_value(*text) + " is not one of " + quoted_mode_names<Mode>());
        return true;
    }

    // Takes two forms: an array sets the schedule and its mode together, a string selects a mode
    // by name.
    bool scaling(const toml::node& node)
    {
        if (const toml::array* shifts = node.as_array()) {
            std::vector<int> s;
            for (const toml::node& v : *shifts) {
                const std::optional<int64_t> shift = v.value_exact<int64_t>();
                // The limits of 1000 only keep the cast to int harmless. A shift of 3 passes this
                // step, as the value is not judged against the datapath here. A refused shift is
                // reported at the element's own line, which matters when the array spans several
                // lines.
                if (!v.is_integer() || !shift || *shift < -1000 || *shift > 1000)
                    return fail(v, "scaling", "scaling: a schedule is a list of shifts, one a rank, each 0, 1 or 2 bits");
                s.push_back(static_cast<int>(*shift));
            }
            c_.scaling = scaling_mode::schedule;
            c_.schedule = s;
            return true;
        }
        const std::optional<std::string_view> text = node.value_exact<std::string_view>();
        scaling_mode m;
        if (!text || !parse_mode(*text, m))
            return fail(node, "scaling", "scaling: one of " + quoted_mode_names<scaling_mode>() +
                                  ", or a schedule of shifts, one a rank ([2, 2, 1, 0])");
        c_.scaling = m;
        // The description being filled may already hold a schedule from the caller; it must not
        // linger under a mode chosen by name.
        c_.schedule.clear();
        return true;
    }

    const std::string& source_;
    datapath_config& c_;
    std::string& error_;
    std::string refused_;

public:
    const std::string& refused() const { return refused_; }
};

}  // namespace

// The comments beside the widths come from formats_of, but the values are the fields as
// configured. An adder_bits of 0 is therefore written as 0 with the derived width in the comment,
// and reads back as 0 rather than as a fixed width.
std::string datapath_toml(const datapath_config& c)
{
    const datapath_formats f = formats_of(c);
    std::ostringstream s;
    s << "# The datapath: every field of its description. The model reads this\n"
      << "# file back as the same datapath (fft-vectors --config FILE).\n"
      << "[datapath]\n"
      << "points = " << c.points << "\n"
      << "input_bits = " << c.input_bits << "          # samples Q1." << f.registers.fraction << "\n"
      << "phase_bits = " << c.phase_bits << "          # phase factors Q1." << f.registers.phase_fraction << "\n"
      << "adder_bits = " << c.adder_bits << "           # "
      << (c.adder_bits == 0 ? "as the scaling needs: " : "") << f.registers.adder_bits << "-bit adders\n"
      << "multiplier_bits = " << c.multiplier_bits << "      # "
      << (c.multiplier_bits == 0 ? "as the scaling needs: " : "") << f.registers.multiplier_bits
      << "-bit products\n";
    if (c.scaling == scaling_mode::schedule) {
        s << "scaling = [";
        for (std::size_t r = 0; r < c.schedule.size(); ++r)
            s << (r ? ", " : "") << c.schedule[r];
        s << "]\n";
    } else {
        s << "scaling = \"" << mode_name(c.scaling) << "\"\n";
    }
    s << "rounding = \"" << mode_name(c.rounding) << "\"\n"
      << "overflow = \"" << mode_name(c.overflow) << "\"\n"
      << "product = \"" << mode_name(c.product) << "\"\n"
      << "direction = \"" << mode_name(c.direction) << "\"\n"
      << "order = \"" << mode_name(c.order) << "\"\n";
    return s.str();
}

bool read_datapath_toml(const std::string& text, const std::string& source, datapath_config& config,
                        std::string& error, field_origins* origins)
{
    // What the library cannot read safely (formats/toml_scan.h), and a
    // text of a size no description has, are refused unread.
    if (text.size() > max_datapath_text) {
        error = source + " is larger than 1 MiB: a [datapath] table is a few lines";
        return false;
    }
    // Must come before toml::parse, which is reached only by text that passes both tests below.
    const toml_scan scan = scan_toml(text, max_datapath_nesting);
    if (scan.depth > max_datapath_nesting) {
        error = source + ":" + std::to_string(scan.line) + ": nests deeper than " +
                std::to_string(max_datapath_nesting) +
                " levels (a part of a dotted key or of a table's name, an array, an inline table: a level each); "
                "a [datapath] table needs 3";
        return false;
    }
    if (scan.stray_line) {
        error = source + ":" + std::to_string(scan.stray_line) +
                ": not a TOML file: a character that is not ASCII outside a string or a comment (a key of other "
                "characters is written in quotes)";
        return false;
    }
    toml::table doc;
    try {
        doc = toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        error = source + ":" + std::to_string(e.source().begin.line) + ": not a TOML file: " +
                std::string(e.description());
        return false;
    }
    // Points into doc, so doc has to live until the fields have been read. It stays null for a
    // text with no keys, such as one holding only comments.
    const toml::table* table = nullptr;
    for (const auto& [key, node] : doc) {
        // An array of tables, [[datapath]], is not a table and is refused; the inline form
        // datapath = { points = 16 } is accepted.
        if (key.str() != "datapath" || !node.is_table()) {
            error = where(source, node) + shown_value(key.str()) +
                    " is not the [datapath] table, the only content of the file";
            return false;
        }
        table = node.as_table();
    }
    if (!table) {
        error = source + ": no [datapath] table";
        return false;
    }
    // Fields are read into a copy, because a later key can fail after earlier ones were stored.
    datapath_config c = config;
    field_reader reader(source, c, error);
    field_origins found;
    // toml++ keeps a table's keys sorted, so with several bad fields the one reported is the first
    // by name, not by line: direction before points.
    for (const auto& [key, node] : *table) {
        if (!reader.read(std::string(key.str()), node)) {
            if (origins)
                origins->refused = reader.refused();
            return false;
        }
        found.of[std::string(key.str())] = source + ":" + std::to_string(node.source().begin.line);
    }
    config = c;
    // Merged rather than replaced: a field this text does not set keeps the origin recorded
    // earlier, just as it keeps its earlier value.
    if (origins)
        for (const auto& [field, at] : found.of)
            origins->of[field] = at;
    return true;
}

bool read_datapath_file(const std::string& path, datapath_config& config, std::string& error,
                        field_origins* origins)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the configuration file " + path;
        return false;
    }
    // A description is a few hundred bytes: a file far beyond that (a
    // device that never ends, a wrong file) is refused, not read whole.
    constexpr std::size_t most = max_datapath_text;
    // One byte more than the limit tells a file of exactly 1048576 bytes, which is accepted, from
    // a longer one, which fills all 1048577.
    std::string text(most + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets eofbit and failbit, which is the normal case here; only
    // badbit means the read itself failed.
    if (in.bad()) {
        error = "cannot read the configuration file " + path;
        return false;
    }
    // Cuts the zero padding off, leaving just the bytes read.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > most) {
        error = "the configuration file " + path + " is larger than 1 MiB: a [datapath] table is a few lines";
        return false;
    }
    return read_datapath_toml(text, path, config, error, origins);
}

bool check_described(const datapath_config& candidate, const field_origins& origins, datapath_config& config,
                     std::string& error)
{
    if (const datapath_error e = check_datapath(candidate)) {
        error = fault_message(e, origins);
        return false;
    }
    config = candidate;
    return true;
}

bool load_datapath_file(const std::string& path, datapath_config& config, std::string& error)
{
    datapath_config c;
    field_origins origins;
    // The check runs only if reading succeeded, and config is assigned only inside
    // check_described, so a failure in either step leaves the caller's description as it was.
    return read_datapath_file(path, c, error, &origins) && check_described(c, origins, config, error);
}
