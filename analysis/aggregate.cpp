/*
 * Gathers the error figures of a run frame by frame and turns them into summaries per kind and per
 * bin. add_frame counts a frame and, if it did not wrap, appends a fixed-size record to the figure
 * store and adds to the bin sums. The records stay in memory until spill_figures gives the store a
 * file. summarise reads them back in several parallel passes, with order keys for the medians and
 * exact sums for the means. Failed reads and writes are kept in the store, so figures_error has to
 * be asked after the work.
 */
#include "analysis/aggregate.h"

#include "analysis/parallel.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

// Positive doubles already compare like their bits, so the top bit only lifts them above the
// negative ones, whose bits run backwards and are inverted. 1.0 (0x3ff0...) becomes 0xbff0...,
// -1.0 (0xbff0...) becomes 0x400f...
uint64_t order_key(double v)
{
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    constexpr uint64_t sign = uint64_t{1} << 63;
    return bits & sign ? ~bits : bits | sign;
}

double from_order_key(uint64_t key)
{
    constexpr uint64_t sign = uint64_t{1} << 63;
    return std::bit_cast<double>(key & sign ? key & ~sign : ~key);
}

// Adds v at its place in the long number without rounding, so the order of the calls does not
// matter. NaN is not caught here: the callers drop it first.
void add_value(exact_sum& sum, double v)
{
    if (std::isinf(v)) {
        (v > 0 ? sum.plus_infinity : sum.minus_infinity) = true;
        return;
    }
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const int exponent = static_cast<int>(bits >> 52 & 0x7ff);
    uint64_t significand = bits & ((uint64_t{1} << 52) - 1);
    if (exponent)
        significand |= uint64_t{1} << 52;
    // In units of 2^-1074 the value is significand << (exponent - 1), or the
    // significand itself below the normal range.
    const int at = exponent ? exponent - 1 : 0;
    // 1.0 has exponent 1023, so at is 1022: word 15, bit 62. Its significand 2^52 then leaves 0 in
    // word 15 and 2^50 in word 16, bit 1074 of the number. The largest double ends in word 32,
    // which leaves the top word to carries and the sign.
    const std::size_t word = static_cast<std::size_t>(at / 64);
    const int bit = at % 64;
    const uint64_t part[2] = {significand << bit, bit ? significand >> (64 - bit) : 0};
    const bool negative = bits >> 63;
    uint64_t carry = 0;
    for (std::size_t k = word; k < sum.words.size(); ++k) {
        if (k - word >= 2 && carry == 0)
            break;
        const uint64_t add = k - word < 2 ? part[k - word] : 0;
        const uint64_t w = sum.words[k];
        // Subtraction with borrow. Below zero the borrow runs on through the top word and leaves
        // two's complement: 0 minus the smallest double sets every bit.
        if (negative) {
            const uint64_t d = w - add - carry;
            carry = (w < add || (w == add && carry)) ? 1 : 0;
            sum.words[k] = d;
        } else {
            const uint64_t d = w + add + carry;
            // d == w can still carry: an add of all ones plus a carry of 1 adds 2^64, which leaves
            // the word as it was.
            carry = (d < w || (d == w && (add || carry))) ? 1 : 0;
            sum.words[k] = d;
        }
    }
}

// The division's 128-bit steps (a GCC and Clang extension).
__extension__ typedef unsigned __int128 wide_word;

// Stays in integers until the quotient is known and rounds once, from the quotient and its
// remainder together. Turning the sum into a double before dividing would round twice.
double mean_of(const exact_sum& sum, std::size_t count)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (count == 0 || (sum.plus_infinity && sum.minus_infinity))
        return nan;
    if (sum.plus_infinity || sum.minus_infinity)
        return sum.plus_infinity ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    std::array<uint64_t, 34> q = sum.words;
    const bool negative = q.back() >> 63;
    if (negative) {  // the magnitude, two's complement undone
        uint64_t carry = 1;
        for (uint64_t& w : q) {
            w = ~w + carry;
            carry = carry && w == 0;
        }
    }
    // Long division by the count, from the top word down.
    wide_word rest = 0;
    // rest stays below count, so each partial quotient fits in 64 bits and rest << 64 in 128. A
    // count of 0 has already returned.
    for (std::size_t k = q.size(); k-- > 0;) {
        const wide_word part = rest << 64 | q[k];
        q[k] = static_cast<uint64_t>(part / count);
        rest = part % count;
    }
    const auto bit_of = [&](int b) { return b >= 0 && (q[static_cast<std::size_t>(b / 64)] >> (b % 64) & 1); };
    int top = -1;
    for (std::size_t k = q.size(); k-- > 0 && top < 0;)
        if (q[k])
            top = static_cast<int>(k) * 64 + 63 - std::countl_zero(q[k]);
    // The quotient's first 53 bits (at most), the rest decides the rounding:
    // its first bit and whether anything at all follows it.
    const int drop = std::max(0, top - 52);
    // For a mean of 1.0 the top bit is 1074, so drop is 1022, kept becomes 2^52 and the last step
    // scales it by 2^-52. For a zero quotient top is -1, nothing is kept and the remainder alone
    // decides.
    uint64_t kept = 0;
    for (int b = top; b >= drop; --b)
        kept = kept << 1 | static_cast<uint64_t>(bit_of(b));
    bool half, beyond = rest != 0;
    // The last kept bit is worth 2^-1074 here, the finest step a double has. With a count of 3 a
    // remainder of 2 rounds up (4 > 3) and 1 does not; with a count of 2 a remainder of 1 is a
    // tie.
    if (drop == 0) {
        // every bit of the quotient kept: the remainder against half the count
        const wide_word twice = rest * 2;
        half = twice >= count;
        beyond = twice > count;
    } else {
        half = bit_of(drop - 1);
        for (int b = 0; b < drop - 1 && !beyond; ++b)
            beyond = bit_of(b);
    }
    // A tie goes up only from an odd kept. The result may reach 2^53, which a double still holds
    // exactly, so ldexp adds no second rounding.
    if (half && (beyond || (kept & 1)))
        ++kept;
    const double magnitude = std::ldexp(static_cast<double>(kept), drop - 1074);
    return negative ? -magnitude : magnitude;
}

spread spread_of(std::vector<double> values)
{
    std::erase_if(values, [](double v) { return std::isnan(v); });
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (values.empty())
        return spread{0, nan, nan, nan};
    // A plain < would leave -0 and +0 in no fixed order, and the minimum could then come out as
    // either.
    std::sort(values.begin(), values.end(), [](double a, double b) { return order_key(a) < order_key(b); });
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    exact_sum sum;
    for (double v : values)
        add_value(sum, v);
    return spread{n, values.front(), median, mean_of(sum, n)};
}

namespace {

void add_bins(bin_sums& b, const bin_errors& e)
{
    if (b.frames++ == 0) {
        b.re.assign(e.size(), 0);
        b.im.assign(e.size(), 0);
        b.squares.assign(e.size(), 0);
        b.max_abs.assign(e.size(), 0);
    }
    for (std::size_t k = 0; k < e.size() && k < b.re.size(); ++k) {
        b.re[k] += e[k].real();
        b.im[k] += e[k].imag();
        b.squares[k] += std::norm(e[k]);
        b.max_abs[k] = std::max({b.max_abs[k], std::fabs(e[k].real()), std::fabs(e[k].imag())});
    }
}

}  // namespace

namespace {

constexpr std::size_t records_at_once = 4096;  // what is written or read in one call

using frame_figures = std::array<double, figures_per_frame>;

// Sets the column order used from here on: three images of five figures, image i starting at
// column 5 * i. figures_at and summaries_of rely on it and have to change with it.
frame_figures columns_of(const frame_accuracy& f)
{
    frame_figures v{};
    std::size_t at = 0;
    for (const error_figures* e : {&f.fixed, &f.flt, &f.ideal})
        for (double x : {e->sqnr_db, e->max_error_lsb, e->bias_re, e->bias_im, e->gain})
            v[at++] = x;
    return v;
}

error_figures figures_at(const frame_figures& v, std::size_t image)
{
    const double* x = v.data() + 5 * image;
    return error_figures{x[0], x[1], x[2], x[3], x[4]};  // the energies went to the run's SQNR
}

// io(offset, count) until `size` bytes have moved: 0, or the errno of the
// failure (`short_error` for a call that moved nothing).
template <class Io>
int move_all(std::size_t size, int short_error, Io io)
{
    // A call may move only part of the bytes, so the next one goes on from there. One interrupted
    // by a signal is repeated; one that moves nothing ends the loop, which would otherwise never
    // finish.
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = io(done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : short_error;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Counts and clears the pending records only once all of them are written, so a record belongs to
// exactly one of the two places. After an error nothing more is written.
void flush_figures(figure_store& s)
{
    if (s.fd < 0 || s.error || s.pending.empty())
        return;
    s.error = move_all(s.pending.size(), ENOSPC, [&](std::size_t at, std::size_t count) {
        return ::write(s.fd, s.pending.data() + at, count);
    });
    if (s.error)
        return;
    s.spilled += s.pending.size() / figure_record_bytes;
    s.pending.clear();
}

// The record has no padding: the kind in bytes 0 to 3, the doubles from byte 4 on. They are not
// aligned there, hence memcpy in both directions.
void store_figures(figure_store& s, std::size_t kind, const frame_accuracy& f)
{
    unsigned char record[figure_record_bytes];
    const uint32_t k = static_cast<uint32_t>(kind);
    const frame_figures v = columns_of(f);
    std::memcpy(record, &k, 4);
    std::memcpy(record + 4, v.data(), 8 * figures_per_frame);
    s.pending.insert(s.pending.end(), record, record + figure_record_bytes);
    if (s.fd >= 0 && s.pending.size() >= records_at_once * figure_record_bytes)
        flush_figures(s);
}

uint64_t records_in(const figure_store& s) { return s.spilled + s.pending.size() / figure_record_bytes; }

// Records [first, first + count) in order, those in the file before those
// still pending: 0, or the errno of a failed read.
template <class Each>
int read_figure_range(const figure_store& s, uint64_t first, uint64_t count, Each each)
{
    const auto records = [&](const unsigned char* at, std::size_t n) {
        for (std::size_t r = 0; r < n; ++r, at += figure_record_bytes) {
            uint32_t kind;
            frame_figures v;
            std::memcpy(&kind, at, 4);
            std::memcpy(v.data(), at + 4, 8 * figures_per_frame);
            each(static_cast<std::size_t>(kind), v);
        }
    };
    const uint64_t end = first + count;
    // With 4096 records spilled and 100 pending, the range [4000, 4150) takes 96 records from the
    // file and the first 54 pending ones.
    if (s.fd >= 0 && first < s.spilled) {
        std::vector<unsigned char> chunk(records_at_once * figure_record_bytes);
        for (uint64_t r = first; r < std::min(end, s.spilled);) {
            const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(records_at_once, std::min(end, s.spilled) - r));
            if (const int e = move_all(n * figure_record_bytes, EIO, [&](std::size_t at, std::size_t size) {
                    // pread leaves the file position alone, so ranges can be read in parallel
                    // through one descriptor and later writes still go to the end.
                    return ::pread(s.fd, chunk.data() + at, size, static_cast<off_t>(r * figure_record_bytes + at));
                }))
                return e;
            records(chunk.data(), n);
            r += n;
        }
    }
    const uint64_t from = std::max(first, s.spilled);  // no record is spilled without a file
    if (end > from)
        records(s.pending.data() + (from - s.spilled) * figure_record_bytes, static_cast<std::size_t>(end - from));
    return 0;
}

// Every record in order.
template <class Each>
void read_figures(const figure_store& s, Each each)
{
    if (!s.error)
        s.error = read_figure_range(s, 0, records_in(s), each);
}

}  // namespace

figure_store::~figure_store()
{
    if (fd >= 0)
        ::close(fd);
}

bool spill_figures(accuracy_batch& batch, const std::string& dir, std::string& error)
{
    figure_store& s = batch.figures;
    // Unlinked from the start where the file system allows it, else at once:
    // nothing is left behind however the run ends.
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string name = dir + "/.figures-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    if (fd < 0) {
        error = "cannot make the temporary file of the accuracy figures in " + dir + ": " + std::strerror(errno);
        return false;
    }
    s.fd = fd;
    s.where = dir;
    // Writes out the records gathered before the file existed. If that fails, the call still
    // returns true and figures_error tells of it.
    flush_figures(s);
    return true;
}

std::string figures_error(const accuracy_batch& batch)
{
    const figure_store& s = batch.figures;
    if (!s.error)
        return {};
    return "the temporary file of the accuracy figures in " + s.where + ": " + std::strerror(s.error) +
           " (--no-accuracy writes the set without them)";
}

// Every frame counts for its kind and for the run's SQNR, but only one that did not wrap reaches
// the worst frame, the store and the bins. Frames are numbered from 0 in the order of the calls.
void add_frame(accuracy_batch& batch, const std::string& kind, const frame_accuracy& figures)
{
    if (batch.points == 0)
        batch.points = static_cast<uint32_t>(figures.fixed_error.size());
    auto at = std::find(batch.kinds.begin(), batch.kinds.end(), kind);
    if (at == batch.kinds.end()) {
        at = batch.kinds.insert(batch.kinds.end(), kind);
        batch.counts.emplace_back();
    }
    const std::size_t k = static_cast<std::size_t>(at - batch.kinds.begin());
    ++batch.counts[k].frames;
    batch.summarised = false;
    add_to_sqnr(batch.sqnr, figures.fixed, figures.wrapped);
    if (figures.wrapped) {
        ++batch.counts[k].wrapped;
    } else {
        // Strictly lower, so the first of equal frames stays. batch.frames is still this frame's
        // own number, as it goes up only at the end.
        if (!batch.any_clean || figures.fixed.sqnr_db < batch.worst_sqnr_db) {
            batch.any_clean = true;
            batch.worst = batch.frames;
            batch.worst_sqnr_db = figures.fixed.sqnr_db;
        }
        store_figures(batch.figures, k, figures);
        add_bins(batch.fixed_bins, figures.fixed_error);
        add_bins(batch.float_bins, figures.float_error);
    }
    ++batch.frames;
}

// The kind is an index into batch.kinds. A failed read ends the walk early and shows only in
// figures_error.
void for_each_clean_frame(const accuracy_batch& batch,
                          const std::function<void(std::size_t kind, const error_figures& fixed,
                                                   const error_figures& flt, const error_figures& ideal)>& each)
{
    read_figures(batch.figures, [&](std::size_t kind, const frame_figures& v) {
        each(kind, figures_at(v, 0), figures_at(v, 1), figures_at(v, 2));
    });
}

namespace {

// The median of a column in constant memory: the value of rank (n-1)/2, and
// for an even count also n/2, found by radix selection over the order keys,
// a digit of each per pass over the figures.
constexpr int digit_bits = 11;

// One middle value being searched for. Each pass appends a digit to prefix and makes rank relative
// to the keys that share it.
struct selection {
    uint64_t rank = 0;    // of the value sought, among those with the prefix
    uint64_t prefix = 0;  // the key's digits known so far
    std::vector<uint64_t> counts;
};

struct column {
    std::size_t count = 0;
    uint64_t min_key = ~uint64_t{0};
    exact_sum sum;
    std::vector<selection> middles;  // one for an odd count, two for an even one
};

// What one range of the records adds to a column in a pass.
struct column_part {
    std::size_t count = 0;
    uint64_t min_key = ~uint64_t{0};
    exact_sum sum;
    std::vector<std::vector<uint64_t>> counts;  // per middle sought
};

void add_sum(exact_sum& into, const exact_sum& from)
{
    // Two's complement words: one long addition.
    uint64_t carry = 0;
    // Parts may have either sign: two's complement adds the same way for both, and the carry out
    // of the top word is dropped.
    for (std::size_t k = 0; k < into.words.size(); ++k) {
        const uint64_t a = into.words[k], b = from.words[k];
        const uint64_t d = a + b + carry;
        carry = (d < a || (d == a && (b || carry))) ? 1 : 0;
        into.words[k] = d;
    }
    into.plus_infinity = into.plus_infinity || from.plus_infinity;
    into.minus_infinity = into.minus_infinity || from.minus_infinity;
}

// Every pass reads the records in ranges on every core, each range into
// parts of its own, added up after: counts, minima and exact sums do not
// depend on the order. The ranges' histograms are held to some 8 MB.
std::size_t ranges_for(uint64_t records, std::size_t selections, unsigned threads)
{
    const std::size_t cores = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
    // A histogram takes 16384 bytes. Two kinds make 45 columns, up to 90 selections and 1474560
    // bytes a range, so 5 ranges fit. The + 1 keeps pass 0, which has no histograms, from dividing
    // by zero.
    const std::size_t by_memory = std::max<std::size_t>(1, (std::size_t{8} << 20) / (selections * (8u << digit_bits) + 1));
    const std::size_t by_size = static_cast<std::size_t>(std::max<uint64_t>(1, records / records_at_once));
    return std::min({cores, by_memory, by_size});
}

// Pass 0 finds the count, minimum and exact sum of each column, the later passes the medians, from
// the highest digit down. 64 bits make five digits of 11 bits and one of 9, so the records are
// read seven times unless an error stops it.
std::vector<kind_summary> summaries_of(const accuracy_batch& batch)
{
    const std::size_t groups = batch.kinds.size() + 1;  // every kind, then all of them
    std::vector<column> columns(groups * figures_per_frame);
    const uint64_t records = records_in(batch.figures);
    int known = 0;  // high bits of the keys known after each pass
    for (int pass = 0; known < 64 && !batch.figures.error; ++pass) {
        const int width = std::min(digit_bits, 64 - known);
        const int shift = 64 - known - width;
        const uint64_t mask = (uint64_t{1} << width) - 1;
        const std::size_t ranges = ranges_for(records, pass == 0 ? 0 : 2 * columns.size(), batch.threads);
        std::vector<std::vector<column_part>> parts(ranges, std::vector<column_part>(columns.size()));
        if (pass > 0)
            for (std::vector<column_part>& range : parts)
                for (std::size_t c = 0; c < columns.size(); ++c)
                    range[c].counts.assign(columns[c].middles.size(), std::vector<uint64_t>(std::size_t{1} << width, 0));
        std::vector<int> errors(ranges, 0);
        for_each_parallel(ranges, batch.threads, [&](std::size_t r) {
            std::vector<column_part>& part = parts[r];
            // Neighbouring ranges share a bound, so no record is missed or read twice: 12289
            // records in 3 ranges split at 4096 and 8192.
            const uint64_t first = records * r / ranges, last = records * (r + 1) / ranges;
            errors[r] = read_figure_range(batch.figures, first, last - first, [&](std::size_t kind, const frame_figures& v) {
                for (std::size_t f = 0; f < figures_per_frame; ++f) {
                    if (std::isnan(v[f]))
                        continue;
                    const uint64_t key = order_key(v[f]);
                    for (std::size_t g : {kind, groups - 1}) {
                        const std::size_t at = g * figures_per_frame + f;
                        column_part& p = part[at];
                        if (pass == 0) {
                            ++p.count;
                            p.min_key = std::min(p.min_key, key);
                            add_value(p.sum, v[f]);
                            continue;
                        }
                        const std::vector<selection>& middles = columns[at].middles;
                        // Counts the next digit of the keys that agree with the digits found so
                        // far. At known == 0 there are none yet, and a shift by 64 would be
                        // undefined.
                        for (std::size_t m = 0; m < middles.size(); ++m)
                            if (known == 0 || key >> (64 - known) == middles[m].prefix)
                                ++p.counts[m][static_cast<std::size_t>(key >> shift & mask)];
                    }
                }
            });
        });
        for (int e : errors)
            if (e && !batch.figures.error)
                batch.figures.error = e;
        if (pass == 0) {
            for (std::size_t c = 0; c < columns.size(); ++c)
                for (const std::vector<column_part>& range : parts) {
                    columns[c].count += range[c].count;
                    columns[c].min_key = std::min(columns[c].min_key, range[c].min_key);
                    add_sum(columns[c].sum, range[c].sum);
                }
            // the counts are known now: the ranks sought, and the first digit in the next pass
            for (column& c : columns) {
                // Ranks count from 0: rank 2 of 5 values, ranks 1 and 2 of 4.
                if (c.count)
                    c.middles.push_back({(c.count - 1) / 2, 0, {}});
                if (c.count && c.count % 2 == 0)
                    c.middles.push_back({c.count / 2, 0, {}});
            }
            continue;
        }
        for (std::size_t c = 0; c < columns.size(); ++c)
            for (std::size_t m = 0; m < columns[c].middles.size(); ++m) {
                selection& s = columns[c].middles[m];
                s.counts.assign(std::size_t{1} << width, 0);
                for (const std::vector<column_part>& range : parts)
                    for (std::size_t d = 0; d < s.counts.size(); ++d)
                        s.counts[d] += range[c].counts[m][d];
                // With counts 3, 0, 5 and rank 4 the first two digits are passed over, which
                // leaves rank 1 within digit 2.
                std::size_t d = 0;
                while (s.rank >= s.counts[d])
                    s.rank -= s.counts[d++];
                s.prefix = s.prefix << width | d;
                s.counts = {};
            }
        known += width;
    }
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // After the last pass a prefix is a whole key and turns back into the double itself. An empty
    // column has no middles to read, so it returns first.
    const auto spread_at = [&](std::size_t g, std::size_t f) {
        const column& c = columns[g * figures_per_frame + f];
        if (c.count == 0)
            return spread{0, nan, nan, nan};
        const double low = from_order_key(c.middles.front().prefix), high = from_order_key(c.middles.back().prefix);
        return spread{c.count, from_order_key(c.min_key), c.middles.size() == 1 ? low : (low + high) / 2,
                      mean_of(c.sum, c.count)};
    };
    std::vector<kind_summary> out;
    for (std::size_t g = 0; g < groups; ++g) {
        // The last group has no entry in kinds or counts, so its name is given here and its frames
        // are added up below.
        kind_summary s{g + 1 < groups ? batch.kinds[g] : "all", 0, 0, {}, {}, {}};
        if (g + 1 < groups) {
            s.frames = batch.counts[g].frames;
            s.wrapped = batch.counts[g].wrapped;
        } else {
            for (const kind_count& k : batch.counts) {
                s.frames += k.frames;
                s.wrapped += k.wrapped;
            }
        }
        figure_spreads* images[3] = {&s.fixed, &s.flt, &s.ideal};
        for (std::size_t i = 0; i < 3; ++i)
            *images[i] = {spread_at(g, 5 * i), spread_at(g, 5 * i + 1), spread_at(g, 5 * i + 2), spread_at(g, 5 * i + 3),
                          spread_at(g, 5 * i + 4)};
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

// Reads the records again only if a frame was added since the last call. It writes the cache
// through a const batch, so two threads must not call it on one batch at once.
std::vector<kind_summary> summarise(const accuracy_batch& batch)
{
    if (!batch.summarised) {
        batch.summaries = summaries_of(batch);
        batch.summarised = true;
    }
    return batch.summaries;
}
bin_spread bin_errors_of(const accuracy_batch& batch, image which)
{
    const bin_sums& sums = which == image::fixed ? batch.fixed_bins : batch.float_bins;
    bin_spread b{};
    b.frames = sums.frames;
    // Before any frame that did not wrap: N bins of no error.
    const std::size_t bins = sums.frames ? sums.re.size() : batch.points;
    b.max_abs = sums.frames ? sums.max_abs : std::vector<double>(bins, 0.0);
    b.mean_re.resize(bins);
    b.mean_im.resize(bins);
    b.rms.resize(bins);
    const long double n = sums.frames ? static_cast<long double>(sums.frames) : 1.0L;
    for (std::size_t k = 0; k < bins; ++k) {
        if (sums.frames == 0)
            continue;
        b.mean_re[k] = static_cast<double>(sums.re[k] / n);
        b.mean_im[k] = static_cast<double>(sums.im[k] / n);
        // per part, so that it reads on the same scale as the means
        b.rms[k] = static_cast<double>(std::sqrt(sums.squares[k] / (2 * n)));
    }
    return b;
}

// The batch size is not a frame number, so a caller has to compare before using the result as an
// index.
std::size_t worst_frame(const accuracy_batch& batch) { return batch.any_clean ? batch.worst : batch.frames; }
