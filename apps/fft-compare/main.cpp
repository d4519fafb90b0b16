// fft-compare: an RTL simulation's dumps against a vector set of
// fft-vectors, word for word; the report names the first frame, rank and
// position or bin that differs. The comparison is compare_dumps
// (batch/dump_compare.h); this front end only parses the options.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "batch/dump_compare.h"
#include "batch/tool_options.h"
#include "fft_version.h"

namespace {

// The status has three meanings that scripts can rely on: match, difference, or nothing compared.
// Each failure outside the comparison itself is therefore turned into compare_unusable, so that it
// is not mistaken for a differing word.
int parse_and_run(int argc, char** argv)
{
    CLI::App app{"Compares an RTL simulation's dumps with a vector set of fft-vectors, word for word: the core's "
                 "output (the bins, in the layout of the set's output.hex), and on request its frame memory after "
                 "every rank and its spectrum before the reordering (the layout of the set's rank files, written by "
                 "fft-vectors --ranks). A dump is $writememh or $fwrite(\"%h\") text, or CSV rows with re and im "
                 "columns (or a word column). The report names the first frame that differs anywhere and in it the "
                 "first rank and position (or bin), with both words in hex and as values, counts the differing "
                 "words and frames of every dump, and says when a dump is short or long. Words are compared whole, "
                 "and a set whose files hold more or fewer frames than its summary says is damaged. Exit status: 0 "
                 "every word matches, 1 any difference, 2 nothing could be compared.",
                 "fft-compare"};
    // The options write straight into the request, and compare_dumps gets it whole; an option that
    // is not given leaves its field at the initial value.
    compare_request r;
    app.add_option("SET", r.set_dir, "the vector set's directory (its summary.json gives N, frames and layout)")
        ->required()
        ->check(not_empty);
    // Positional arguments are filled in the order they are added here: SET, DUMP, DUMP_IM. DUMP
    // is not required, so a command line may name other dumps without it.
    app.add_option("DUMP", r.output,
                   "the core's output dump: the bins in natural order, N words a frame (with the split packing: the "
                   "real parts)")
        ->check(not_empty);
    // Accepted by the parser with any set, since the packing is recorded in the set and nothing of
    // it has been read yet.
    app.add_option("DUMP_IM", r.output_im, "with the split packing: the imaginary parts' dump")->check(not_empty);
    // A set of N = 64 has log4 64 = 3 ranks, so the prefix rank stands for rank0.hex, rank1.hex
    // and rank2.hex.
    app.add_option("--ranks", r.rank_prefix,
                   "the frame memory after every rank: PREFIX<r>.hex (split: PREFIX<r>_re.hex and PREFIX<r>_im.hex) "
                   "or PREFIX<r>.csv for r = 0 .. log4 N - 1, in memory-address order")
        ->check(not_empty);
    app.add_option("--reversed", r.reversed, "the spectrum before the reordering, in memory-address order")
        ->check(not_empty);
    // An imaginary dump without its real one is refused as a usage error. CLI11 looks the needed
    // option up by name at this call, so --reversed has to be added first.
    app.add_option("--reversed-im", r.reversed_im, "with the split packing: its imaginary parts")
        ->needs("--reversed")
        ->check(not_empty);
    // The pointer is kept so that the next flag can exclude this option; the app owns it.
    auto* exponents = app.add_option("--exponents", r.exponents,
                                     "each frame's exponent, one word a frame (a set of block floating point: "
                                     "exponents.hex's layout, or CSV rows with an exponent column)")
                          ->check(not_empty);
    // Asking for the exponents to be compared and to be ignored contradicts itself, so giving both
    // options ends as a usage error.
    app.add_flag("--no-exponents", r.no_exponents,
                 "compare the words of a set of block floating point without the exponents (the report says so)")
        ->excludes(exponents);
    app.add_option("--wraps", r.wraps,
                   "each frame's overflow flag, one word a frame: 1 when a register of the frame wrapped (or "
                   "saturated), against the \"wrapped\" of the set's frames.jsonl (hex words, or CSV rows with a "
                   "wrapped column)")
        ->check(not_empty);
    // Zero is refused here. The upper limit in the help depends on the set, which the parser has
    // not opened, so the range goes up to the largest 64-bit count.
    app.add_option("--frames", r.frames,
                   "the dumps hold the first K frames of the set (a shorter simulation); K at most the set's frames")
        ->check(whole_number(1, UINT64_MAX));
    app.set_version_flag("--version", FFT_VERSION);
    add_examples(app, {{"fft-compare set dump.hex",
                        "the core's bins, dumped with $writememh in the layout of set/output.hex, against the set"},
                       {"fft-compare set dump.hex --ranks rank",
                        "also its frame memory after every rank (rank0.hex, rank1.hex, ...): the first rank that "
                        "differs"},
                       {"fft-compare set short.hex --frames 10", "a shorter simulation: its dump holds the first 10 frames"}});
    // Help or version shown: 0; a usage error or help unwritten: nothing compared.
    if (const std::optional<int> ended = parse_tool_options(app, argc, argv))
        return *ended == 0 ? compare_match : compare_unusable;
    const compare_result result = compare_dumps(r);
    // In this case the error text goes to standard error and no report is printed, so standard
    // output stays empty.
    if (result.status == compare_unusable) {
        std::fprintf(stderr, "fft-compare: %s\n", result.error.c_str());
        return compare_unusable;
    }
    std::fputs(result.report.c_str(), stdout);
    // Standard output may be buffered, so a full disk or a closed pipe can show up only at the
    // flush. Without this test the tool could return a match although its report was lost; the
    // comparison's own result gives way to compare_unusable.
    if (std::fflush(stdout) != 0) {
        std::fputs("fft-compare: cannot write standard output\n", stderr);
        return compare_unusable;
    }
    // compare_unusable has already returned above, so this tells a match from a difference.
    return result.status;
}

}  // namespace

int main(int argc, char** argv)
{
    // An exception that left main would end the process with a status outside the documented ones.
    // Running out of memory is reported as nothing compared, with a fixed message that needs no
    // string to be built.
    try {
        return parse_and_run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("fft-compare: out of memory\n", stderr);
        return compare_unusable;
    }
}
