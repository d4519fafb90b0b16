/*
 * Checks simulation dumps against a vector set and writes a report naming the earliest difference
 * and what may have caused it. compare_dumps opens one stage for each dump, with the set's stream
 * of expected words beside it, then reads all stages in lockstep, one frame at a time. Counts
 * gather in the stage as frames pass, while its first differing frame is copied whole, because the
 * frame buffers are reused. After the frames come a count of surplus words, the closing of the
 * streams and the report, in which hints works from that saved frame.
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

// An unknown word equals nothing, not even another unknown, so an undefined value in a dump can't
// count as a match.
bool same(const word_parts& a, const word_parts& b) { return !a.unknown && !b.unknown && a.re == b.re && a.im == b.im; }

// One comparison: a dump against the set's words of the same place in the
// datapath.
struct stage {
    std::string name;   // "rank 1", "before the reordering", "output"
    std::string unit;   // "position" or "bin"
    std::string words;  // "words" or "bins", for the counts
    int rank = -1;      // the rank, for the rank dumps
    bool reversed = false;
    word_stream expected, dump;
    std::string expected_name, dump_name;

    // Both hold one frame of set.points words and are overwritten frame by frame, so whatever the
    // report needs later has to be copied out.
    std::vector<word_parts> want, got;  // the frame at hand
    uint64_t dump_words = 0;            // read from the dump
    uint64_t differing_words = 0, differing_frames = 0, unknown_words = 0;
    bool ended = false;  // the dump ended before the frames did
    uint64_t extra_words = 0;

    // Until this is set, the first_ vectors and moved_from are empty and must not be indexed.
    bool has_first = false;
    uint64_t first_frame = 0;
    uint32_t first_place = 0;
    std::vector<word_parts> first_want, first_got;  // the whole first differing frame
    std::vector<uint32_t> first_places;             // where it differs
    // Frames whose differing words are all there, in another order.
    std::vector<std::pair<uint32_t, uint32_t>> first_moves;  // (place, whose expected word it holds)
    std::vector<int64_t> moved_from;                         // by place: first_moves, -1 where none
    bool first_permuted = false;
    uint64_t permuted_frames = 0;   // frames whose differing words are all there, in another order
    uint64_t explained_frames = 0;  // frames whose every difference the first frame's moves explain
};

// Whether the first differing frame's moves explain this frame: every
// place that differs holds the expected word of the place it took it from
// there.
bool explained(const stage& s, const std::vector<uint32_t>& places)
{
    // The moves come from the first differing frame, but the words compared are this frame's own.
    // A frame with fewer differences can still be explained: where two exchanged words happen to
    // be equal, no difference shows and the place is not in the list.
    for (uint32_t k : places) {
        const int64_t j = s.moved_from[k];
        // The test for -1 has to come first, because j is then used as an index.
        if (j < 0 || !same(s.got[k], s.want[static_cast<std::size_t>(j)]))
            return false;
    }
    return true;
}


// Puts re in the upper 32 bits and im in the lower, so different words get different keys. The
// cast to uint32_t keeps a negative im from spreading its sign over the upper half: re = 1, im =
// -1 gives 0x00000001FFFFFFFF.
int64_t key_of(const word_parts& w) { return (int64_t{w.re} << 32) ^ static_cast<uint32_t>(w.im); }

// The differing places of a frame, when its dump holds the expected words
// of those places in another order: place k holds the word of place j.
bool moves_of(const std::vector<word_parts>& want, const std::vector<word_parts>& got,
              const std::vector<uint32_t>& places, std::vector<std::pair<uint32_t, uint32_t>>& moves)
{
    moves.clear();
    // A single differing place can't be a reordering, since its word would have to come from
    // another differing place.
    if (places.size() < 2)
        return false;
    std::map<int64_t, std::vector<uint32_t>> free;  // expected words of the differing places, by value
    for (uint32_t k : places) {
        if (want[k].unknown || got[k].unknown)
            return false;
        // The places arrive in ascending order, so among equal expected words the lowest place
        // still free is handed out first.
        free[key_of(want[k])].push_back(k);
    }
    for (uint32_t k : places) {
        auto it = free.find(key_of(got[k]));
        if (it == free.end() || it->second.empty())
            return false;
        // Each expected word is used up when taken, so a word the dump holds twice and the set
        // once fails the search. If places 2 and 5 expect A and B but hold B and A, the moves are
        // (2, 5) and (5, 2). A later failure leaves the moves partly filled, so callers must go by
        // the returned flag.
        moves.emplace_back(k, it->second.front());
        it->second.erase(it->second.begin());
    }
    return true;
}

std::string list_of(const std::vector<uint32_t>& places, std::size_t most)
{
    std::string s;
    for (std::size_t k = 0; k < places.size() && k < most; ++k)
        s += (k ? ", " : "") + std::to_string(places[k]);
    // With most = 16, seventeen places give sixteen numbers and then the dots; exactly sixteen
    // give no dots.
    return places.size() > most ? s + ", ..." : s;
}

std::string where_in(const stage& s, uint64_t frame, uint32_t place, const std::vector<uint32_t>& permutation)
{
    std::string w = "frame " + std::to_string(frame);
    if (s.rank >= 0)
        w += " rank " + std::to_string(s.rank);
    w += " " + s.unit + " " + std::to_string(place);
    // The permutation is read for this stage alone, to give the bin number beside the storage
    // position.
    if (s.reversed)
        w += " before the reordering (bin " + std::to_string(permutation[place]) + ")";
    return w;
}

// What the first differing frame of a stage suggests.
std::vector<std::string> hints(const stage& s, word_packing packing, int bits)
{
    // Needs has_first to be set: the saved frame is indexed at once, and it is empty otherwise.
    std::vector<std::string> out;
    const word_parts& a = s.first_want[s.first_place];
    const word_parts& b = s.first_got[s.first_place];
    if (!a.unknown && !b.unknown && s.first_places.size() == 1) {
        const uint64_t re = part_word(a.re, bits) ^ part_word(b.re, bits), im = part_word(a.im, bits) ^ part_word(b.im, bits);
        // The differing bits of both parts are counted together, so exactly one of re and im is
        // nonzero past this test and the count of trailing zeros is taken of a nonzero value.
        if (__builtin_popcountll(re) + __builtin_popcountll(im) == 1) {
            const bool in_re = re != 0;
            const int bit = __builtin_ctzll(in_re ? re : im);
            std::string h = "one bit differs: bit " + std::to_string(bit) + " of the " + (in_re ? "real" : "imaginary") +
                            " part";
            if (packing != word_packing::split) {
                // The real part is the upper one for re_im, the imaginary part for the other
                // joined packing. With 16-bit parts, bit 3 of the upper part is bit 19 of the
                // word. Split words have no joined form, so they get no such number.
                const bool high = (packing == word_packing::re_im) == in_re;
                h += ", bit " + std::to_string(bit + (high ? bits : 0)) + " of the word";
            }
            out.push_back(h);
        }
    }
    if (s.first_permuted) {
        // The moves are plain exchanges when each (k, j) has its opposite (j, k). Moves (2, 5) and
        // (5, 2) read as "2 and 5 exchanged", while a ring such as (1, 2), (2, 3), (3, 1) is
        // listed move by move.
        bool exchanges = true;
        for (const auto& move : s.first_moves) {
            const auto back = std::find_if(s.first_moves.begin(), s.first_moves.end(),
                                           [&](const auto& m) { return m.first == move.second; });
            exchanges = exchanges && back != s.first_moves.end() && back->second == move.first;
        }
        std::string h = "the frame holds the expected words in another order: " + (exchanges ? s.words + " " : "");
        std::size_t listed = 0;
        for (const auto& [k, j] : s.first_moves) {
            // Each exchange is in the moves twice, once from either end; only the entry with the
            // smaller place first is printed.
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
        // The first differing frame is in both counts, so a result of 1 of 5 means that its moves
        // explain no other frame.
        out.push_back("the same " + std::string(exchanges ? "exchanges" : "moves") + " explain " +
                      std::to_string(s.explained_frames) + " of the " + std::to_string(s.differing_frames) +
                      " differing frames");
    }
    // Twice (or half) the expected words: a halving left out (or one too many).
    int twice = 0, half = 0, counted = 0;
    for (uint32_t k : s.first_places) {
        const word_parts& e = s.first_want[k];
        const word_parts& d = s.first_got[k];
        // The tolerance below is at least 8, which would let small words pass as almost any
        // multiple, so a word whose larger part is under 16 is no evidence either way. Unknown
        // words have no values to compare.
        if (e.unknown || d.unknown || std::max(std::abs(int64_t{e.re}), std::abs(int64_t{e.im})) < 16)
            continue;
        ++counted;
        // The products truncate after the doubling: a few LSBs apart.
        const auto near = [](int64_t x, int64_t y) { return std::abs(x - y) <= std::max<int64_t>(8, std::abs(y) / 64); };
        // For an expected part of 1000 the target is 2000 and the tolerance 2000 / 64 = 31, so
        // 1969 to 2031 count as twice. Both parts must agree.
        twice += near(d.re, 2 * int64_t{e.re}) && near(d.im, 2 * int64_t{e.im});
        // Doubling the dump's part instead of halving the expected one avoids losing a bit to
        // integer division.
        half += near(2 * int64_t{d.re}, e.re) && near(2 * int64_t{d.im}, e.im);
    }
    // A hint is given only if every counted word agrees, and counted > 0 keeps a frame of small or
    // unknown words from passing with nothing tested.
    const std::string in = s.rank >= 0 ? " in rank " + std::to_string(s.rank) : "";
    if (counted > 0 && twice == counted)
        out.push_back("every differing word of the frame is about twice the expected one: a halving left out" + in +
                      "?");
    else if (counted > 0 && half == counted)
        out.push_back("every differing word of the frame is about half the expected one: a halving too many" + in +
                      "?");
    return out;
}

bool open_stage(stage& s, const vector_set& set, const std::string& dump, const std::string& dump_im,
                std::string& error)
{
    s.dump_name = dump_im.empty() ? dump : dump + " and " + dump_im;
    // The rank is tested first, then reversed; a stage with neither is the output and is held
    // against the set's spectrum.
    if (s.rank >= 0 ? !open_set_rank(set, static_cast<uint32_t>(s.rank), s.expected, s.expected_name, error)
        : s.reversed ? !open_set_reversed(set, s.expected, s.expected_name, error)
                     : !open_set_spectrum(set, s.expected, s.expected_name, error))
        return false;
    if (!open_dump_words(s.dump, dump, dump_im, set.packing, set.part_bits, set.points, error))
        return false;
    // Sized once here, since the frame loop writes by index and never grows them.
    s.want.resize(set.points);
    s.got.resize(set.points);
    return true;
}

// A rank's dump: PREFIX<r>.csv, or the hex file(s) named as the set names its own.
void rank_dump_names(const std::string& prefix, uint32_t r, word_packing packing, std::string& name, std::string& im)
{
    namespace fs = std::filesystem;
    const std::string stem = prefix + std::to_string(r);
    std::error_code ec;
    // The CSV file wins when both kinds are there. The overload with an error code doesn't throw,
    // and a failed lookup counts as no CSV, so the hex name is tried and its opening reports the
    // trouble.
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

std::string value_text(int32_t v, int fraction_bits)
{
    char buf[32];
    // The stored integer is scaled by 2^-fraction_bits: 16384 with 15 fraction bits prints as 0.5.
    std::snprintf(buf, sizeof buf, "%.6g", std::ldexp(static_cast<double>(v), -fraction_bits));
    return buf;
}

}  // namespace

std::string word_shown(const word_parts& w, word_packing packing, int bits, int fraction)
{
    // An unknown word has no numbers to show, so only its text in the set's layout is given.
    if (w.unknown)
        return word_text(w, packing, bits);
    return word_text(w, packing, bits) + " = (" + std::to_string(w.re) + ", " + std::to_string(w.im) + ") = (" +
           value_text(w.re, fraction) + ", " + value_text(w.im, fraction) + ")";
}

compare_result compare_dumps(const compare_request& r)
{
    // The status starts as compare_unusable, so each early return below needs to fill in only the
    // error.
    compare_result result;
    vector_set set;
    if (!read_vector_set(r.set_dir, set, result.error))
        return result;
    if (r.output.empty() && r.rank_prefix.empty() && r.reversed.empty()) {
        result.error = "no dump to compare: give the output dump, --ranks PREFIX or --reversed FILE";
        return result;
    }

    // In datapath order: the ranks, the spectrum before the reordering, the output.
    std::vector<std::unique_ptr<stage>> stages;
    // Opens one dump and appends its stage. The order of the calls is the datapath order, which
    // later settles ties between stages that go wrong in the same frame.
    const auto add = [&](const std::string& name, int rank, bool reversed, const std::string& dump,
                         const std::string& dump_im) {
        auto s = std::make_unique<stage>();
        s->name = name;
        const bool output = rank < 0 && !reversed;
        s->unit = output ? "bin" : "position";
        s->words = output ? "bins" : "words";
        s->rank = rank;
        s->reversed = reversed;
        if (!open_stage(*s, set, dump, dump_im, result.error))
            return false;
        stages.push_back(std::move(s));
        return true;
    };
    if (!r.rank_prefix.empty())
        for (uint32_t k = 0; k < set.ranks; ++k) {
            // Every rank of the set must have its dump: the first that can't be opened ends the
            // comparison.
            std::string name, im;
            rank_dump_names(r.rank_prefix, k, set.packing, name, im);
            if (!add("rank " + std::to_string(k), static_cast<int>(k), false, name, im))
                return result;
        }
    if ((!r.reversed.empty() && !add("before the reordering", -1, true, r.reversed, r.reversed_im)) ||
        (!r.output.empty() && !add("output", -1, false, r.output, r.output_im)))
        return result;
    std::vector<uint32_t> permutation(set.points);
    reorder_index(permutation.data(), set.points);

    // A request for more frames than the set holds is cut to the set's count, so 10 asked of a set
    // of 4 compares 4.
    const uint64_t frames = r.frames ? std::min(r.frames, set.frames) : set.frames;
    const uint32_t n = set.points;
    std::string message;
    for (uint64_t f = 0; f < frames; ++f)
        for (const std::unique_ptr<stage>& sp : stages) {
            stage& s = *sp;
            for (uint32_t k = 0; k < n; ++k) {
                // The expected frame is read in full even after the dump has ended. Running out
                // here is an error of the set, not a mismatch of the dump.
                const word_read got = next_word(s.expected, s.want[k], message);
                if (got != word_read::word) {
                    result.error = got == word_read::bad ? message
                                                         : s.expected_name + " ends in frame " + std::to_string(f) +
                                                               ", but the set's summary says " +
                                                               std::to_string(set.frames) + " frames: the set is damaged";
                    return result;
                }
            }
            // Counts the words the dump really supplied for this frame. Places from present on are
            // not this frame's words, so the comparison below stops there.
            uint32_t present = 0;
            while (!s.ended && present < n) {
                const word_read got = next_word(s.dump, s.got[present], message);
                if (got == word_read::bad) {
                    result.error = message;
                    return result;
                }
                // Once ended, the stream is not read again and dump_words stays put, which lets
                // the report work out where the dump stopped.
                if (got == word_read::end)
                    s.ended = true;
                else
                    ++present, ++s.dump_words;
            }
            std::vector<uint32_t> places;
            for (uint32_t k = 0; k < present; ++k)
                if (!same(s.want[k], s.got[k])) {
                    places.push_back(k);
                    s.unknown_words += s.got[k].unknown;
                }
            if (places.empty())
                continue;
            // Reached only with at least one differing place, so places.front() below is valid.
            ++s.differing_frames;
            s.differing_words += places.size();
            std::vector<std::pair<uint32_t, uint32_t>> moves;
            const bool permuted = moves_of(s.want, s.got, places, moves);
            s.permuted_frames += permuted;
            // Only the first differing frame is kept; later ones just add to the counts.
            if (!s.has_first) {
                s.has_first = true;
                s.first_frame = f;
                s.first_place = places.front();
                s.first_want = s.want;
                s.first_got = s.got;
                s.first_places = places;
                s.first_moves = moves;
                s.first_permuted = permuted;
                s.moved_from.assign(n, -1);
                for (const auto& [k, j] : moves)
                    s.moved_from[k] = j;
            }
            // Must follow the block above, which fills moved_from: the first differing frame is
            // tested against its own moves too.
            s.explained_frames += s.first_permuted && explained(s, places);
        }
    for (const std::unique_ptr<stage>& sp : stages) {
        stage& s = *sp;
        // With a frame limit, words after the last compared frame are to be expected and are not
        // counted. A dump that has already ended has none left.
        if (s.ended || r.frames)
            continue;
        word_parts w;
        for (;;) {
            const word_read got = next_word(s.dump, w, message);
            if (got == word_read::bad) {
                result.error = message;
                return result;
            }
            if (got == word_read::end)
                break;
            ++s.extra_words;
        }
    }
    for (const std::unique_ptr<stage>& sp : stages) {
        close_words(sp->expected);
        close_words(sp->dump);
    }

    // The report: the set, one line a dump, then the first difference in
    // simulation time and what its frame suggests.
    const uint64_t total = frames * n;
    std::string& out = result.report;
    out += "set " + set.dir + ": N = " + std::to_string(n) + ", " + plural(set.frames, "frame", "frames") +
           ", packing " + packing_name(set.packing) + " (" + set.tool + (set.version.empty() ? "" : " " + set.version) +
           ")" + (frames < set.frames ? "; comparing the first " + plural(frames, "frame", "frames") : "") + "\n";
    bool all_match = true;
    const stage* first = nullptr;
    uint64_t first_problem_frame = UINT64_MAX;
    for (const std::unique_ptr<stage>& sp : stages) {
        const stage& s = *sp;
        // For N = 16 and 4 frames the total is 64; a dump of 40 words is short and ends at frame
        // 40 / 16 = 2, place 40 % 16 = 8.
        const bool short_dump = s.dump_words < total;
        const bool ok = !s.has_first && !short_dump && s.extra_words == 0;
        all_match = all_match && ok;
        std::string line = s.name + ": ";
        if (ok) {
            line += "match, " + plural(frames, "frame", "frames") + " of " + std::to_string(n) + " " + s.words + " (" +
                    s.dump_name + ")";
        } else {
            line += "MISMATCH: ";
            if (s.has_first)
                line += std::to_string(s.differing_words) + " of " + std::to_string(total) + " " + s.words +
                        " differ, in " + std::to_string(s.differing_frames) + " of " + std::to_string(frames) +
                        " frames; first at frame " + std::to_string(s.first_frame) + " " + s.unit + " " +
                        std::to_string(s.first_place);
            else
                line += "every word there matches";
            if (s.unknown_words)
                line += "; " + plural(s.unknown_words, "word is", "words are") + " unknown (x or z)";
            if (short_dump)
                line += "; the dump is short: " + std::to_string(s.dump_words) + " of " + std::to_string(total) +
                        " words, it ends at frame " + std::to_string(s.dump_words / n) + " " + s.unit + " " +
                        std::to_string(s.dump_words % n);
            if (s.extra_words)
                line += "; the dump is long: " + plural(s.extra_words, "word", "words") + " after the last frame";
            line += " (" + s.dump_name + " against " + s.expected_name + ")";
            // The earliest frame with a problem; in it, the earliest stage.
            const uint64_t problem = s.has_first ? s.first_frame : s.dump_words / n;
            // The strict comparison leaves a tie with the stage added earlier. A stage with
            // nothing but surplus words is not a candidate, so first can stay null.
            if ((s.has_first || short_dump) && problem < first_problem_frame) {
                first_problem_frame = problem;
                first = &s;
            }
        }
        out += line + "\n";
    }
    if (all_match) {
        out += "match: every word of " + plural(stages.size(), "dump", "dumps") + ", " +
               plural(frames, "frame", "frames") + "\n";
        result.status = compare_match;
        return result;
    }
    result.status = compare_mismatch;
    if (!first) {  // only words after the last frame
        for (const std::unique_ptr<stage>& sp : stages)
            if (sp->extra_words) {
                out += "MISMATCH length: " + sp->dump_name + " holds " + plural(sp->extra_words, "word", "words") +
                       " after the last of the set's " + plural(frames, "frame", "frames") + "\n";
                break;
            }
        return result;
    }
    const stage& s = *first;
    const int bits = set.part_bits;
    // The other branch is for a stage whose words all matched until its dump ran out, so there is
    // no saved frame to show or to give hints from.
    if (s.has_first && s.first_frame == first_problem_frame) {
        out += "MISMATCH first at " + where_in(s, s.first_frame, s.first_place, permutation) + ": dump " +
               word_shown(s.first_got[s.first_place], set.packing, bits, set.fraction_bits) + ", expected " +
               word_shown(s.first_want[s.first_place], set.packing, bits, set.fraction_bits) + " (" + s.dump_name + " against " +
               s.expected_name + ")\n";
        out += "frame " + std::to_string(s.first_frame) + (s.rank >= 0 ? " rank " + std::to_string(s.rank) : "") +
               (s.reversed ? " before the reordering" : "") + ": " + std::to_string(s.first_places.size()) + " of " +
               std::to_string(n) + " " + s.words + " differ: " + s.unit + (s.first_places.size() > 1 ? "s " : " ") +
               list_of(s.first_places, 16) + "\n";
        for (const std::string& h : hints(s, set.packing, bits))
            out += "  " + h + "\n";
    } else {
        out += "MISMATCH first at " + where_in(s, s.dump_words / n, static_cast<uint32_t>(s.dump_words % n), permutation) +
               ": the dump ends there (" + s.dump_name + ", " + std::to_string(s.dump_words) + " words; the set has " +
               std::to_string(total) + ")\n";
    }
    // Where the stages agree and disagree tells which part of the core is wrong.
    const auto matches = [](const stage& x) { return !x.has_first && x.extra_words == 0; };
    const stage* last = nullptr;
    const stage* out_stage = nullptr;
    // After the loop, last is the stage nearest the output among those given: the spectrum before
    // the reordering if there is one, otherwise the highest rank.
    for (const std::unique_ptr<stage>& sp : stages) {
        if (sp->name == "output")
            out_stage = sp.get();
        else
            last = sp.get();
    }
    // The conclusion holds only if the matching stage sits directly before the reordering, hence
    // the test for reversed or the final rank.
    if (out_stage && last && out_stage->has_first && matches(*last) &&
        (last->reversed || last->rank == static_cast<int>(set.ranks) - 1))
        out += "  the words before the reordering match: the difference is in the reordering or after it\n";
    return result;
}
