/*
 * Compares a core's dumped words with those of a vector set, frame by frame, and reports where
 * they first part and what that suggests. compare_dumps checks the set and the request, opens a
 * stage for each dump given, and reads the stage's two streams in step. The stage is the shared
 * state: note_frame adds to its counts and keeps its first differing frame whole, and the report
 * functions read it afterwards. The streams are read forward, so skipping, comparing and reading
 * the rest must run in that order. A failure in any of them leaves an error and no report.
 */
#include "batch/dump_compare.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "batch/set_reader.h"
#include "fft/reorder.h"

namespace {

// An unknown word equals nothing, not even another unknown one, so x or z digits in a dump count
// as a difference.
bool same(const word_parts& a, const word_parts& b) { return !a.unknown && !b.unknown && a.re == b.re && a.im == b.im; }

// exponents and wraps hold one value a frame; the other three hold N complex words. stage::scalar
// draws that line, and most of the wording and checks below depend on it.
enum class stage_kind { rank, reversed, output, exponents, wraps };

// One comparison: a dump against the set's words of the same place in the
// datapath.
struct stage {
    std::string name;   // "rank 1", "before the reordering", "output", "exponents"
    std::string unit;   // "position", "bin" or "frame"
    std::string words;  // "words", "bins" or "exponents", for the counts
    stage_kind kind = stage_kind::output;
    int rank = -1;           // the rank, for the rank dumps
    uint32_t per_frame = 0;  // words a frame: N, or one exponent
    int bits = 0;            // of a part of the set's words
    word_stream expected, dump;
    std::string expected_name, dump_name;

    // Sized once in open_stages and overwritten by each frame. When a dump ends inside a frame,
    // the tail of got still holds older words, so only the places read for this frame may be
    // compared.
    std::vector<word_parts> want, got;  // the frame at hand
    // Counts words inside the compared frames only; what follows them goes to extra_words. A dump
    // is short when this stays below frames times per_frame.
    uint64_t dump_words = 0;            // read from the dump
    uint64_t differing_words = 0, differing_frames = 0, unknown_words = 0;
    // Once this is set the dump is not read again, neither for later frames nor for the count of
    // extra words.
    bool ended = false;  // the dump ended before the frames did
    uint64_t extra_words = 0;

    // The first_ fields below mean something only while this is true. They are filled once and
    // then left alone, because want and got are overwritten by the next frame.
    bool has_first = false;
    uint64_t first_frame = 0;
    uint32_t first_place = 0;
    std::vector<word_parts> first_want, first_got;  // the whole first differing frame
    std::vector<uint32_t> first_places;             // where it differs
    // Frames whose differing words are all there, in another order.
    std::vector<std::pair<uint32_t, uint32_t>> first_moves;  // (place, whose expected word it holds)
    // Signed and wider than a place, so that -1 can't be mistaken for one. It gets its size at the
    // first differing frame.
    std::vector<int64_t> moved_from;                         // by place: first_moves, -1 where none
    bool first_permuted = false;
    uint64_t permuted_frames = 0;   // frames whose differing words are all there, in another order
    // Includes the first differing frame itself when that frame is a permutation, and stays 0 when
    // it is not.
    uint64_t explained_frames = 0;  // frames whose every difference the first frame's moves explain

    bool scalar() const { return kind == stage_kind::exponents || kind == stage_kind::wraps; }
};

using stage_list = std::vector<std::unique_ptr<stage>>;

// The frames compared: [first, first + count).
struct frame_range {
    uint64_t first = 0, count = 0;
};

// Whether the first differing frame's moves explain this frame: every
// place that differs holds the expected word of the place it took it from
// there.
bool explained(const stage& s, const std::vector<uint32_t>& places)
{
    // Only differing places are looked at, since two exchanged places that hold equal words show
    // no difference. If the first frame exchanged 1 and 4, moved_from[1] is 4 and moved_from[4] is
    // 1, and a later frame that differs at 1 alone is explained when its word there is the
    // expected word of 4. The caller must have filled moved_from.
    for (uint32_t k : places) {
        const int64_t j = s.moved_from[k];
        if (j < 0 || !same(s.got[k], s.want[static_cast<std::size_t>(j)]))
            return false;
    }
    return true;
}

// The differing places of a frame, when its dump holds the expected words
// of those places in another order: place k holds the word of place j.
bool moves_of(const std::vector<word_parts>& want, const std::vector<word_parts>& got,
              const std::vector<uint32_t>& places, std::vector<std::pair<uint32_t, uint32_t>>& moves)
{
    // Matches the two sets of words by value, duplicates included. On a false return moves may be
    // partly filled, so it counts only together with a true result.
    moves.clear();
    // A single differing place can't be a permutation: the only expected word on offer is the one
    // it differs from.
    if (places.size() < 2)
        return false;
    // Each value maps to the places that expect it, in rising order because places rises. Unknown
    // words have no value to look up, so one of them ends the attempt.
    std::map<std::pair<int64_t, int64_t>, std::vector<uint32_t>> free;  // expected words of the differing places
    for (uint32_t k : places) {
        if (want[k].unknown || got[k].unknown)
            return false;
        free[{want[k].re, want[k].im}].push_back(k);
    }
    for (uint32_t k : places) {
        auto it = free.find({got[k].re, got[k].im});
        if (it == free.end() || it->second.empty())
            return false;
        // The lowest place still free is taken and then removed, so each expected word is used
        // once. With A, A, B, B expected at places 1 to 4 and B, B, A, A dumped, the moves are 1
        // from 3, 2 from 4, 3 from 1 and 4 from 2.
        moves.emplace_back(k, it->second.front());
        it->second.erase(it->second.begin());
    }
    return true;
}

// Shows at most `most` places and marks a cut with an ellipsis, so a frame of 4096 wrong words
// still gives a short line.
std::string list_of(const std::vector<uint32_t>& places, std::size_t most)
{
    std::string s;
    for (std::size_t k = 0; k < places.size() && k < most; ++k)
        s += (k ? ", " : "") + std::to_string(places[k]);
    return places.size() > most ? s + ", ..." : s;
}

std::string where_in(const stage& s, uint64_t frame, uint32_t place, const std::vector<uint32_t>& permutation)
{
    std::string w = "frame " + std::to_string(frame);
    // A scalar stage has one value a frame, so the frame number already says where it is and the
    // place is left out.
    if (s.scalar())
        return w + (s.kind == stage_kind::wraps ? " wrapped flag" : " exponent");
    if (s.rank >= 0)
        w += " rank " + std::to_string(s.rank);
    w += " " + s.unit + " " + std::to_string(place);
    // Before the reordering a position is not a bin number; the permutation gives the bin whose
    // value lies there. It must have N entries, as place runs up to N - 1.
    if (s.kind == stage_kind::reversed)
        w += " before the reordering (bin " + std::to_string(permutation[place]) + ")";
    return w;
}

// The bits of a part, for words that fit.
uint64_t pattern(int64_t v, int bits) { return part_word(static_cast<int32_t>(v), bits); }

// What the first differing frame of a stage suggests.
std::vector<std::string> hints(const stage& s, word_packing packing)
{
    // The hints are independent of each other, and each appears only when the whole first
    // differing frame supports it. They read the copies kept in first_want and first_got, not the
    // buffers of the frame read last.
    std::vector<std::string> out;
    if (s.scalar())
        return out;
    const int bits = s.bits;
    const word_parts& a = s.first_want[s.first_place];
    const word_parts& b = s.first_got[s.first_place];
    // A flipped bit is suggested only when a single place of the frame differs. The dump's word
    // must also fit the width, or its pattern would not stand for its value.
    if (!a.unknown && !b.unknown && word_fits(b, bits) && s.first_places.size() == 1) {
        // The XOR leaves a one at each bit that differs, and the two counts together must be 1.
        // Expected 5 and dumped 13 give 0101 ^ 1101 = 1000, which is bit 3.
        const uint64_t re = pattern(a.re, bits) ^ pattern(b.re, bits), im = pattern(a.im, bits) ^ pattern(b.im, bits);
        if (__builtin_popcountll(re) + __builtin_popcountll(im) == 1) {
            const bool in_re = re != 0;
            // The builtin is undefined for zero. Exactly one of re and im is nonzero here, and
            // in_re picks that one.
            const int bit = __builtin_ctzll(in_re ? re : im);
            std::string h = "one bit differs: bit " + std::to_string(bit) + " of the " + (in_re ? "real" : "imaginary") +
                            " part";
            if (packing != word_packing::split) {
                // The part named first in the packing is the upper half of the word, so the real
                // part is high for re-im and the imaginary part for im-re. With 16-bit parts in
                // re-im, bit 3 of the real part is bit 19 of the word. Split packing has no common
                // word, hence the test above.
                const bool high = (packing == word_packing::re_im) == in_re;
                h += ", bit " + std::to_string(bit + (high ? bits : 0)) + " of the word";
            }
            out.push_back(h);
        }
    }
    if (s.first_permuted) {
        // Stays true while every move has its mirror image: if k holds the word of j, then j holds
        // the word of k. A cycle of three places fails this and is worded as separate moves.
        bool exchanges = true;
        for (const auto& move : s.first_moves) {
            const auto back = std::find_if(s.first_moves.begin(), s.first_moves.end(),
                                           [&](const auto& m) { return m.first == move.second; });
            exchanges = exchanges && back != s.first_moves.end() && back->second == move.first;
        }
        std::string h = "the frame holds the expected words in another order: " + (exchanges ? s.words + " " : "");
        std::size_t listed = 0;
        for (const auto& [k, j] : s.first_moves) {
            // Each exchange is in the list twice, once from either end; it is told from the lower
            // place only.
            if (exchanges && j < k)
                continue;
            if (listed == 8) {
                h += ", ...";
                break;
            }
            h += (listed++ ? ", " : "") + (exchanges ? std::to_string(k) + " and " + std::to_string(j)
                                                     : s.unit + " " + std::to_string(k) + " holds " + s.unit + " " +
                                                           std::to_string(j) + "'s word");
        }
        out.push_back(h + (exchanges ? " exchanged" : ""));
        // This ratio tells a fixed wiring or addressing pattern from chance: the moves come from
        // the first frame alone and are tried on every later differing frame.
        out.push_back("the same " + std::string(exchanges ? "exchanges" : "moves") + " explain " +
                      std::to_string(s.explained_frames) + " of the " + std::to_string(s.differing_frames) +
                      " differing frames");
    }
    // Twice (or half) the expected words: a halving left out (or one too many).
    int twice = 0, half = 0, counted = 0;
    // Counts how many of the usable differing words are near twice, and near half, the expected
    // ones. Expected words whose parts are both below 16 in size are passed over, because the
    // tolerance of 8 would accept nearly anything there.
    for (uint32_t k : s.first_places) {
        const word_parts& e = s.first_want[k];
        const word_parts& d = s.first_got[k];
        if (e.unknown || d.unknown || !word_fits(d, bits) || std::max(std::abs(e.re), std::abs(e.im)) < 16)
            continue;
        ++counted;
        // The products truncate after the doubling: a few LSBs apart.
        const auto near = [](int64_t x, int64_t y) { return std::abs(x - y) <= std::max<int64_t>(8, std::abs(y) / 64); };
        // Both parts must agree for a word to count. With 1000 expected and 1990 dumped, the
        // target is 2000 and the tolerance 2000 / 64 = 31, so a gap of 10 passes.
        twice += near(d.re, 2 * e.re) && near(d.im, 2 * e.im);
        // The dump's value is doubled instead of halving the expected one, so no bit is lost to an
        // integer division.
        half += near(2 * d.re, e.re) && near(2 * d.im, e.im);
    }
    const std::string in = s.rank >= 0 ? " in rank " + std::to_string(s.rank) : "";
    // All usable words must agree, and there must be at least one; without that test a frame of
    // tiny or unknown words would satisfy 0 == 0.
    if (counted > 0 && twice == counted)
        out.push_back("every differing word of the frame is about twice the expected one: a halving left out" + in +
                      "?");
    else if (counted > 0 && half == counted)
        out.push_back("every differing word of the frame is about half the expected one: a halving too many" + in +
                      "?");
    return out;
}

// A rank's dump: PREFIX<r>.csv, or the hex file(s) named as the set names its own.
void rank_dump_names(const std::string& prefix, uint32_t r, word_packing packing, std::string& name, std::string& im)
{
    namespace fs = std::filesystem;
    const std::string stem = prefix + std::to_string(r);
    std::error_code ec;
    // A CSV file wins over hex files, whatever the packing. The error code keeps exists from
    // throwing, and a path that can't be examined counts as absent. The hex names are returned
    // untested, so a missing file shows when it is opened.
    if (fs::exists(stem + ".csv", ec)) {
        name = stem + ".csv";
        im.clear();
    } else if (packing == word_packing::split) {
        name = stem + "_re.hex";
        im = stem + "_im.hex";
    } else {
        name = stem + ".hex";
        im.clear();
    }
}

std::string plural(uint64_t n, const std::string& one, const std::string& many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string value_text(int64_t v, int fraction_bits)
{
    char buf[32];
    // Scales by a power of two: 8192 with 15 fraction bits is 8192 / 32768 = 0.25.
    std::snprintf(buf, sizeof buf, "%.6g", std::ldexp(static_cast<double>(v), -fraction_bits));
    return buf;
}

std::string scalar_shown(const stage& s, const word_parts& w)
{
    if (w.unknown)
        return "unknown (x or z digits)";
    // Only 0 and 1 have a meaning as a flag; another value falls through and is shown as the plain
    // number.
    if (s.kind == stage_kind::wraps && (w.re == 0 || w.re == 1))
        return w.re ? "1 (wrapped)" : "0 (no wrap)";
    return std::to_string(w.re);
}

// ---- The request against the set ----

bool output_given(const compare_request& r) { return !r.output.empty() || r.output_memory.given; }
bool exponents_given(const compare_request& r) { return !r.exponents.empty() || r.exponents_memory.given; }
bool wraps_given(const compare_request& r) { return !r.wraps.empty() || r.wraps_memory.given; }

// The frames to compare, and whether the request compares all the set
// holds; false with the message when it asks for what the set cannot give.
bool check_request(const compare_request& r, const vector_set& set, frame_range& range, std::string& error)
{
    // Checked first, because with no dump there would be no stage, and an empty list of stages
    // would pass as a match.
    if (!output_given(r) && r.rank_prefix.empty() && r.reversed.empty() && !exponents_given(r) && !wraps_given(r)) {
        error = "no dump to compare: give the output dump, --ranks PREFIX or --reversed FILE";
        return false;
    }
    if (exponents_given(r) && set.exponents_files.empty()) {
        error = "the set " + set.dir + " holds no exponents (its datapath's scaling is the same for every frame): "
                "leave out --exponents";
        return false;
    }
    // When the set has an exponent for each frame, the words alone don't fix the spectrum: equal
    // words with different exponents are different values. The request must therefore supply the
    // exponents or say openly that they are left out.
    if (output_given(r) && !set.exponents_files.empty() && !exponents_given(r) && !r.no_exponents) {
        error = "the set's spectrum is the DFT / 2^e, e each frame's exponent (" + set.dir + "/" +
                set.exponents_files[0] + "): give the core's exponents with --exponents FILE, or --no-exponents "
                "to compare the words alone";
        return false;
    }
    // This also keeps the subtractions below from wrapping around, as both counts are unsigned. A
    // first frame equal to the number of frames gets through and leaves a count of zero, which
    // compare_dumps turns into an error.
    if (r.first_frame > set.frames) {
        error = "frame " + std::to_string(r.first_frame) + ": the set holds " + plural(set.frames, "frame", "frames");
        return false;
    }
    range.first = r.first_frame;
    // Zero frames asked for means all that remain: from frame 90 of a set of 100 the count is 10.
    range.count = r.frames ? r.frames : set.frames - r.first_frame;
    if (range.count > set.frames - r.first_frame) {
        error = "--frames " + std::to_string(r.frames) + ": the set holds only " +
                plural(set.frames - r.first_frame, "frame", "frames") +
                (r.first_frame ? " from frame " + std::to_string(r.first_frame) : std::string());
        return false;
    }
    return true;
}

bool open_dump(stage& s, const std::string& dump, const std::string& dump_im, const memory_dump& memory,
               const vector_set& set, std::string& error)
{
    // Words in memory take precedence over a file name, and their given name takes the file's
    // place in the report.
    if (memory.given) {
        s.dump_name = memory.name;
        open_memory_words(s.dump, memory.re, memory.im, memory.words);
        return true;
    }
    s.dump_name = dump_im.empty() ? dump : dump + " and " + dump_im;
    // A flag is one bit wide and an exponent exponent_bits wide. Other dumps are read with the
    // set's own packing, part width and N, so they must be written the way the set is.
    if (s.kind == stage_kind::wraps)
        return open_scalar_words(s.dump, dump, 1, "wrapped", error);
    if (s.scalar())
        return open_scalar_words(s.dump, dump, exponent_bits, "exponent", error);
    return open_dump_words(s.dump, dump, dump_im, set.packing, set.part_bits, set.points, error);
}

bool open_expected(stage& s, const vector_set& set, std::string& error)
{
    switch (s.kind) {
    case stage_kind::rank:
        return open_set_rank(set, static_cast<uint32_t>(s.rank), s.expected, s.expected_name, error);
    case stage_kind::reversed: return open_set_reversed(set, s.expected, s.expected_name, error);
    case stage_kind::output: return open_set_spectrum(set, s.expected, s.expected_name, error);
    case stage_kind::exponents: return open_set_exponents(set, s.expected, s.expected_name, error);
    case stage_kind::wraps: return open_set_wraps(set, s.expected, s.expected_name, error);
    }
    return false;
}

// In datapath order: the ranks, the spectrum before the reordering, the
// output, its exponents, the frame's overflow flag.
bool open_stages(const compare_request& r, const vector_set& set, stage_list& stages, std::string& error)
{
    // Opens both streams of one stage and appends it. The order of the calls matters: write_report
    // blames the earliest stage in the list when several fail in the same frame, and
    // agreement_line relies on it too.
    const auto add = [&](stage_kind kind, int rank, const std::string& dump, const std::string& dump_im,
                         const memory_dump& memory) {
        auto s = std::make_unique<stage>();
        s->kind = kind;
        s->rank = rank;
        s->name = kind == stage_kind::rank        ? "rank " + std::to_string(rank)
                  : kind == stage_kind::reversed  ? "before the reordering"
                  : kind == stage_kind::output    ? "output"
                  : kind == stage_kind::exponents ? "exponents"
                                                  : "wraps";
        s->unit = kind == stage_kind::output ? "bin" : s->scalar() ? "frame" : "position";
        s->words = kind == stage_kind::output      ? "bins"
                   : kind == stage_kind::exponents ? "exponents"
                   : kind == stage_kind::wraps     ? "flags"
                                                   : "words";
        s->per_frame = s->scalar() ? 1 : set.points;
        s->bits = s->scalar() ? exponent_bits : set.part_bits;
        // The set's side is opened first, so a set that lacks these words is reported before the
        // dump is touched.
        if (!open_expected(*s, set, error) || !open_dump(*s, dump, dump_im, memory, set, error))
            return false;
        s->want.resize(s->per_frame);
        s->got.resize(s->per_frame);
        stages.push_back(std::move(s));
        return true;
    };
    // A prefix asks for every rank of the set; one rank whose dump can't be opened ends the
    // request.
    if (!r.rank_prefix.empty())
        for (uint32_t k = 0; k < set.ranks; ++k) {
            std::string name, im;
            rank_dump_names(r.rank_prefix, k, set.packing, name, im);
            if (!add(stage_kind::rank, static_cast<int>(k), name, im, {}))
                return false;
        }
    // A stage that was not asked for counts as success, and the first failure stops the chain with
    // its message in error.
    return (r.reversed.empty() || add(stage_kind::reversed, -1, r.reversed, r.reversed_im, {})) &&
           (!output_given(r) || add(stage_kind::output, -1, r.output, r.output_im, r.output_memory)) &&
           (!exponents_given(r) || add(stage_kind::exponents, -1, r.exponents, {}, r.exponents_memory)) &&
           (!wraps_given(r) || add(stage_kind::wraps, -1, r.wraps, {}, r.wraps_memory));
}

void close_stages(stage_list& stages)
{
    for (const std::unique_ptr<stage>& s : stages) {
        close_words(s->expected);
        close_words(s->dump);
    }
}

// ---- Reading, frame by frame ----

std::string damaged(const stage& s, const vector_set& set, uint64_t words)
{
    return s.expected_name + " holds " + plural(words, "word", "words") + ", but the set's summary says " +
           plural(set.frames, "frame", "frames") + " of " + plural(s.per_frame, "word", "words") + " (" +
           std::to_string(set.frames * s.per_frame) + "): the set is damaged";
}

// The set's words of one frame into s.want.
bool read_expected_frame(stage& s, const vector_set& set, std::vector<word_parts>& into, std::string& error)
{
    // The reader's message is caught here so that the set's directory can be added to it; the user
    // then knows that the fault lies in the set and not in the dump.
    std::string message;
    for (uint32_t k = 0; k < s.per_frame; ++k) {
        const word_read got = next_word(s.expected, into[k], message);
        if (got == word_read::bad) {
            error = message + " (a file of the set " + set.dir + ")";
            return false;
        }
        // The end of the set's file inside the frames that its summary promises is an error,
        // unlike the end of a dump, which is a result to report.
        if (got == word_read::end) {
            error = damaged(s, set, s.expected.words);
            return false;
        }
        // Unknown words have no value to measure, and scalars have a width of their own. The
        // reader has already counted this word, hence the minus one in the message.
        if (!s.scalar() && !into[k].unknown && !word_fits(into[k], set.part_bits)) {
            error = s.expected_name + ": word " + std::to_string(s.expected.words - 1) + " does not fit the set's " +
                    std::to_string(set.part_bits) + "-bit parts: the set is damaged";
            return false;
        }
    }
    return true;
}

// The dump's words of one frame into s.got; `present` of them are there.
bool read_dump_frame(stage& s, uint32_t& present, std::string& error)
{
    present = 0;
    // Reaching the end is no failure: with N = 16, a dump of 40 words gives 16, 16 and 8 words
    // present, and 0 for each frame after that. Only a word that can't be read returns false.
    while (!s.ended && present < s.per_frame) {
        const word_read got = next_word(s.dump, s.got[present], error);
        if (got == word_read::bad)
            return false;
        if (got == word_read::end)
            s.ended = true;
        else
            ++present, ++s.dump_words;
    }
    return true;
}

// One frame of a stage: its differences counted, the first kept whole.
// True when the frame differs.
bool note_frame(stage& s, uint64_t frame, uint32_t present)
{
    std::vector<uint32_t> places;
    // Missing words are not differences; stage_line reports them as a short dump.
    for (uint32_t k = 0; k < present; ++k)
        if (!same(s.want[k], s.got[k])) {
            places.push_back(k);
            s.unknown_words += s.got[k].unknown;
        }
    if (places.empty())
        return false;
    ++s.differing_frames;
    s.differing_words += places.size();
    std::vector<std::pair<uint32_t, uint32_t>> moves;
    const bool permuted = moves_of(s.want, s.got, places, moves);
    s.permuted_frames += permuted;
    // Frames arrive in rising order, so the first one to get here is the earliest that differs.
    if (!s.has_first) {
        s.has_first = true;
        s.first_frame = frame;
        s.first_place = places.front();
        s.first_want = s.want;
        s.first_got = s.got;
        s.first_places = places;
        s.first_moves = moves;
        s.first_permuted = permuted;
        // Filled even when the frame is no permutation, but first_permuted then keeps it from
        // being used, since moves may be incomplete.
        s.moved_from.assign(s.per_frame, -1);
        for (const auto& [k, j] : moves)
            s.moved_from[k] = j;
    }
    // Must come after the block above: for the first differing frame it tests the moves just
    // stored, so that frame counts as explained by itself.
    s.explained_frames += s.first_permuted && explained(s, places);
    return true;
}

// The set's frames before the first one compared.
bool skip_frames(stage_list& stages, const vector_set& set, uint64_t frames, std::string& error)
{
    // Only the set's streams move on. A dump is taken to begin at the first frame compared, so its
    // first word belongs to that frame and not to frame 0.
    for (uint64_t f = 0; f < frames; ++f)
        for (const std::unique_ptr<stage>& s : stages)
            if (!read_expected_frame(*s, set, s->want, error))
                return false;
    return true;
}

// Every stage frame by frame; the count of frames that differ anywhere.
bool compare_frames(stage_list& stages, const vector_set& set, const frame_range& range, uint64_t& differing,
                    std::string& error)
{
    differing = 0;
    for (uint64_t f = range.first; f < range.first + range.count; ++f) {
        bool any = false;
        for (const std::unique_ptr<stage>& s : stages) {
            uint32_t present = 0;
            if (!read_expected_frame(*s, set, s->want, error) || !read_dump_frame(*s, present, error))
                return false;
            // note_frame stands on the left of the || so that it runs for every stage. The other
            // way round, a difference in one stage would leave the later ones uncounted in that
            // frame.
            any = note_frame(*s, f, present) || any;
        }
        // A frame adds one however many of its stages differ, unlike the counts kept in each
        // stage.
        differing += any;
    }
    return true;
}

// After the frames compared: the set's files hold exactly the frames its
// summary says, and what the dumps hold beyond is counted.
bool read_the_rest(stage_list& stages, const vector_set& set, std::string& error)
{
    for (const std::unique_ptr<stage>& sp : stages) {
        stage& s = *sp;
        word_parts w;
        word_read got;
        std::string message;
        // Reads the set's file to its end even when only some frames were compared, so the length
        // check below covers the whole file, surplus words included.
        while ((got = next_word(s.expected, w, message)) == word_read::word) {
        }
        if (got == word_read::bad) {
            error = message + " (a file of the set " + set.dir + ")";
            return false;
        }
        if (s.expected.words != set.frames * s.per_frame) {
            error = damaged(s, set, s.expected.words);
            return false;
        }
        // s.ended is tested first, as a finished dump must not be read again. In that case got
        // still describes the set's stream, which is why the test for a bad word below asks for
        // s.ended too.
        while (!s.ended && (got = next_word(s.dump, w, error)) == word_read::word)
            ++s.extra_words;
        if (!s.ended && got == word_read::bad)
            return false;
    }
    return true;
}

// ---- The report ----

bool stage_ok(const stage& s, const frame_range& range)
{
    // A match needs all three: no difference, every word present, and nothing after the last
    // frame. A short dump whose words are all right fails here through its count.
    return !s.has_first && s.dump_words == range.count * s.per_frame && s.extra_words == 0;
}

std::string set_line(const vector_set& set, const frame_range& range, const std::string& checked)
{
    std::string line = "set " + set.dir + ": N = " + std::to_string(set.points) + ", " +
                       plural(set.frames, "frame", "frames") + ", packing " + packing_name(set.packing) + " (" +
                       set.tool + (set.version.empty() ? "" : " " + set.version) + ")";
    // With first = 4 and count = 6 this reads "frames 4 to 9". A comparison of the whole set adds
    // nothing to the line.
    if (range.first > 0)
        line += "; comparing frames " + std::to_string(range.first) + " to " +
                std::to_string(range.first + range.count - 1);
    else if (range.count < set.frames)
        line += "; comparing the first " + plural(range.count, "frame", "frames");
    return line + "; " + checked + "\n";
}

std::string stage_line(const stage& s, const frame_range& range, uint32_t n)
{
    const uint64_t total = range.count * s.per_frame;
    std::string line = s.name + ": ";
    if (stage_ok(s, range))
        return line + "match, " + plural(range.count, "frame", "frames") +
               (s.scalar() ? "" : " of " + std::to_string(n) + " " + s.words) + " (" + s.dump_name + ")\n";
    line += "MISMATCH: ";
    if (s.has_first) {
        line += std::to_string(s.differing_words) + " of " + std::to_string(total) + " " + s.words + " differ";
        if (!s.scalar())
            line += ", in " + std::to_string(s.differing_frames) + " of " + std::to_string(range.count) + " frames";
        line += "; first at frame " + std::to_string(s.first_frame) +
                (s.scalar() ? "" : " " + s.unit + " " + std::to_string(s.first_place));
    } else {
        // Reached when the words compared are right but the dump has the wrong length; the parts
        // added below say which way.
        line += "every word there matches";
    }
    if (s.unknown_words)
        line += "; " + plural(s.unknown_words, "word is", "words are") + " unknown (x or z)";
    // The end is the place of the first missing word: 40 words at N = 16, compared from frame 10,
    // end at frame 10 + 40 / 16 = 12, position 40 % 16 = 8.
    if (s.dump_words < total)
        line += "; the dump is short: " + std::to_string(s.dump_words) + " of " + std::to_string(total) +
                (s.scalar() ? " " + s.words : std::string(" words")) + ", it ends at frame " + std::to_string(range.first + s.dump_words / s.per_frame) +
                (s.scalar() ? "" : " " + s.unit + " " + std::to_string(s.dump_words % s.per_frame));
    if (s.extra_words)
        line += "; the dump is long: " + plural(s.extra_words, "word", "words") + " after the last frame";
    return line + " (" + s.dump_name + " against " + s.expected_name + ")\n";
}

// The frame of a stage's first problem: a difference, or the end of a short dump.
uint64_t problem_frame(const stage& s, const frame_range& range)
{
    // A difference goes before the end of a short dump, since it lies among the words that were
    // read and so comes no later. UINT64_MAX means that no frame is at fault: the stage matches or
    // has only extra words.
    return s.has_first ? s.first_frame
           : s.dump_words < range.count * s.per_frame ? range.first + s.dump_words / s.per_frame
                                                      : UINT64_MAX;
}

// The first difference in simulation time, and what its frame suggests.
std::string first_difference_lines(const stage& s, const vector_set& set, const frame_range& range,
                                   const std::vector<uint32_t>& permutation)
{
    std::string out;
    // Without a difference the caller has chosen this stage for its early end, so the place named
    // is that of the first missing word.
    if (!s.has_first) {
        const uint32_t place = static_cast<uint32_t>(s.dump_words % s.per_frame);
        return "MISMATCH first at " + where_in(s, problem_frame(s, range), place, permutation) +
               ": the dump ends there (" + s.dump_name + ", " + plural(s.dump_words, "word", "words") + "; the set has " +
               std::to_string(range.count * s.per_frame) + ")\n";
    }
    const word_parts& got = s.first_got[s.first_place];
    const word_parts& want = s.first_want[s.first_place];
    const auto shown = [&](const word_parts& w) {
        return s.scalar() ? scalar_shown(s, w) : word_shown(w, set.packing, s.bits, set.fraction_bits);
    };
    out += "MISMATCH first at " + where_in(s, s.first_frame, s.first_place, permutation) + ": dump " + shown(got) +
           ", expected " + shown(want) + " (" + s.dump_name + " against " + s.expected_name + ")\n";
    if (s.scalar())
        return out;
    out += "frame " + std::to_string(s.first_frame) + (s.rank >= 0 ? " rank " + std::to_string(s.rank) : "") +
           (s.kind == stage_kind::reversed ? " before the reordering" : "") + ": " +
           std::to_string(s.first_places.size()) + " of " + std::to_string(s.per_frame) + " " + s.words + " differ: " +
           s.unit + (s.first_places.size() > 1 ? "s " : " ") + list_of(s.first_places, 16) + "\n";
    for (const std::string& h : hints(s, set.packing))
        out += "  " + h + "\n";
    return out;
}

// Where the stages agree and disagree tells which part of the core is wrong.
std::string agreement_line(const stage_list& stages, const vector_set& set, const frame_range& range)
{
    // The stages are in datapath order, so last ends as the non-scalar stage nearest to the
    // output: the dump before the reordering if there is one, otherwise the highest rank.
    const stage* last = nullptr;
    const stage* output = nullptr;
    for (const std::unique_ptr<stage>& s : stages) {
        if (s->kind == stage_kind::output)
            output = s.get();
        else if (!s->scalar())
            last = s.get();
    }
    // The conclusion holds only if the matching words are the ones that enter the reordering. A
    // match at an earlier rank would leave the ranks after it open, so nothing is said then.
    if (output && last && output->has_first && stage_ok(*last, range) &&
        (last->kind == stage_kind::reversed || last->rank == static_cast<int>(set.ranks) - 1))
        return "  the words before the reordering match: the difference is in the reordering or after it\n";
    return {};
}

void write_report(const stage_list& stages, const compare_request& r, const vector_set& set,
                  const frame_range& range, const std::string& checked, compare_result& result)
{
    std::string& out = result.report;
    out += set_line(set, range, checked);
    bool all_match = true;
    const stage* first = nullptr;
    for (const std::unique_ptr<stage>& s : stages) {
        out += stage_line(*s, range, set.points);
        all_match = all_match && stage_ok(*s, range);
        // The strict comparison keeps the earlier stage on a tie. If rank 1 and the output both go
        // wrong first in frame 3, rank 1 is named, as the output's error may simply follow from
        // it.
        if (problem_frame(*s, range) != UINT64_MAX && (!first || problem_frame(*s, range) < problem_frame(*first, range)))
            first = s.get();
        result.differing_words += s->differing_words;
    }
    // True only if the set has exponents that were passed over; --no-exponents on a set without
    // them changes nothing in the report.
    const bool words_alone = r.no_exponents && !set.exponents_files.empty();
    if (words_alone)
        out += "exponents: not compared (--no-exponents)\n";
    if (all_match) {
        out += "match: every word of " + plural(stages.size(), "dump", "dumps") + ", " +
               plural(range.count, "frame", "frames") + (words_alone ? "; the exponents not compared" : "") + "\n";
        result.status = compare_match;
        return;
    }
    result.status = compare_mismatch;
    // All stages are free of differences and early ends here, so at least one dump is too long;
    // the first of them is named.
    if (!first) {  // only words after the last frame
        for (const std::unique_ptr<stage>& s : stages)
            if (s->extra_words) {
                out += "MISMATCH length: " + s->dump_name + " holds " + plural(s->extra_words, "word", "words") +
                       " after the last of the " + plural(range.count, "frame", "frames") + " compared\n";
                break;
            }
        return;
    }
    // Built only now, because a matching run has no use for it. It gives where_in the bin of each
    // position before the reordering.
    std::vector<uint32_t> permutation(set.points);
    reorder_index(permutation.data(), set.points);
    out += first_difference_lines(*first, set, range, permutation);
    out += agreement_line(stages, set, range);
    // A dump that merely ended early has no pair of words to give, so result.first is left as it
    // was.
    if (first->has_first)
        result.first = {true, first->name, first->first_frame, first->first_place, first->first_got[first->first_place],
                        first->first_want[first->first_place]};
}

}  // namespace

std::string word_shown(const word_parts& w, word_packing packing, int bits, int fraction)
{
    // Digits of x or z have no numeric value, so the word's text stands alone. Otherwise it is
    // followed by the integers and by the fractions they stand for.
    if (w.unknown)
        return word_text(w, packing, bits);
    return word_text(w, packing, bits) + " = (" + std::to_string(w.re) + ", " + std::to_string(w.im) + ") = (" +
           value_text(w.re, fraction) + ", " + value_text(w.im, fraction) + ")";
}

compare_result compare_dumps(const compare_request& r)
{
    // A nonempty error means that the comparison could not be done, as distinct from a mismatch:
    // status and report are set by write_report alone, at the very end.
    compare_result result;
    vector_set set;
    frame_range range;
    stage_list stages;
    std::string checked;
    if (!check_vector_set(r.set_dir, set, checked, result.error) || !check_request(r, set, range, result.error))
        return result;
    // The chain stops at the first failure, and each step starts where the one before it left the
    // streams.
    const bool read = open_stages(r, set, stages, result.error) &&
                      skip_frames(stages, set, range.first, result.error) &&
                      compare_frames(stages, set, range, result.differing_frames, result.error) &&
                      read_the_rest(stages, set, result.error);
    // Comes before the test of the result, so the opened stages are closed after a failed read as
    // well.
    close_stages(stages);
    if (!read)
        return result;
    // With no frames every stage would pass stage_ok, 0 words wanted and 0 read, and the report
    // would claim a match. The test stands after the reading so that a damaged set is reported as
    // such first.
    if (range.count == 0) {
        result.error = "the set " + set.dir + " holds no frames: nothing to compare";
        return result;
    }
    write_report(stages, r, set, range, checked, result);
    return result;
}
