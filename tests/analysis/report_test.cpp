/*
 * Checks the helpers that prepare a report: axis ticks, the SQNR histogram, the escaping,
 * measuring and wrapping of SVG text, and the rule for output names. Nothing is drawn; the results
 * are compared with values worked out by hand or measured in a browser. The wrapping test measures
 * its lines with text_width, so its limits mean something on screen only as long as the width test
 * before it holds.
 */
#include <gtest/gtest.h>

#include <limits>

#include "analysis/report.h"
#include "analysis/svg_plot.h"

TEST(nice_ticks, steps_of_one_two_five)
{
    struct tick_case {
        double lo, hi;
        int wanted;
        std::vector<double> want;
    };
    // The wanted number is a guide, not a count. From -20 to 70 with 6 wanted, 90 / 6 = 15 goes up
    // to a step of 20; the ticks are multiples of the step inside the range, so they end at 60 and
    // there are five.
    const tick_case cases[] = {
        {0, 1, 5, {0, 0.2, 0.4, 0.6, 0.8, 1.0}},
        {-20, 70, 6, {-20, 0, 20, 40, 60}},
        {-0.5, 15.5, 8, {0, 2, 4, 6, 8, 10, 12, 14}},
    };
    for (const tick_case& c : cases) {
        const std::vector<double> got = nice_ticks(c.lo, c.hi, c.wanted);
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], c.want[k], 1e-12);
    }
}

// One-decibel bins from the floor of the lowest to the highest finite
// SQNR; error-free frames counted apart, wrapped frames not at all.
TEST(sqnr_histogram, bins_of_one_decibel)
{
    accuracy_batch batch;
    const double inf = std::numeric_limits<double>::infinity();
    struct entry {
        double sqnr;
        bool wrapped;
    };
    // The lowest counted value, 60.2, puts the first edge at 60. A bin includes its lower edge, so
    // 63.0 belongs to 63..64 and the edges must run on to 64. Had the wrapped frame counted, its 5
    // dB would have moved the first edge down to 5.
    for (const entry e : {entry{60.2, false}, {60.7, false}, {61.5, false}, {63.0, false}, {inf, false}, {5, true}}) {
        frame_accuracy f{};
        f.wrapped = e.wrapped;
        f.fixed.sqnr_db = e.sqnr;
        add_frame(batch, "k", f);
    }
    const histogram h = sqnr_histogram(batch);
    EXPECT_EQ(h.edges, (std::vector<double>{60, 61, 62, 63, 64}));
    EXPECT_EQ(h.counts, (std::vector<double>{2, 1, 0, 1}));
    EXPECT_EQ(h.error_free, 1u);
}

TEST(svg_escape, markup_characters)
{
    EXPECT_EQ(svg_escape("a<b & \"c\">"), "a&lt;b &amp; &quot;c&quot;&gt;");
}

// A file name may hold bytes that XML has no place for: each becomes U+FFFD,
// and whole UTF-8 characters pass.
TEST(svg_escape, control_characters_and_broken_utf8)
{
    const std::string replacement = "\xef\xbf\xbd";
    struct escape_case {
        std::string in, out;
    };
    // Replacement goes byte by byte: a sequence cut after two bytes gives two marks, a surrogate's
    // three bytes give three. The nul case passes its length, 5, because a string built from the
    // bare literal would end at the nul.
    const escape_case cases[] = {
        {"tab\tand\nline", "tab\tand\nline"},
        {std::string("nul\0x", 5), "nul" + replacement + "x"},
        {"bell\x07", "bell" + replacement},
        {"\xc3\xa9t\xc3\xa9 \xe2\x88\x9e \xf0\x9f\x8e\xb5", "\xc3\xa9t\xc3\xa9 \xe2\x88\x9e \xf0\x9f\x8e\xb5"},
        {"lone \x80 continuation", "lone " + replacement + " continuation"},
        {"cut \xe2\x88", "cut " + replacement + replacement},
        {"overlong \xc0\xaf", "overlong " + replacement + replacement},
        {"surrogate \xed\xa0\x80", "surrogate " + replacement + replacement + replacement},
        {"not a character \xef\xbf\xbf", "not a character " + replacement + replacement + replacement},
    };
    for (const escape_case& c : cases)
        EXPECT_EQ(svg_escape(c.in), c.out) << c.in;
}

// Widths that headless Chromium measured with DejaVu Sans (getBBox): the
// estimate may be a little wide, never narrow.
TEST(text_width, covers_what_the_browser_measures)
{
    struct width_case {
        const char* text;
        double size;
        bool bold;
        double measured;
    };
    const width_case cases[] = {
        {"fixed-point: SQNR 72.4 dB, largest error 1.99 LSB", 11, false, 270.80},
        {"(b) error per bin over 5556 frames", 14, true, 272.08},
        {"fraction of frames that wrapped", 12, false, 191.47},
        {"WWW iii 000 ~|~", 11, false, 95.44},
        {"magnitude (dB re 1 LSB)", 12, false, 147.61},
    };
    for (const width_case& c : cases) {
        const double w = text_width(c.text, c.size, c.bold);
        EXPECT_GE(w, c.measured) << c.text;
        // The upper limit keeps the estimate useful: for the first text, 270.80 measured allows up
        // to 292.46.
        EXPECT_LE(w, c.measured * 1.08) << c.text;
    }
}

TEST(wrap_text, lines_that_fit_and_keep_every_word)
{
    const std::string text = "the lowest fixed-point SQNR among the frames that did not wrap, leaving out flat spectra";
    const std::vector<std::string> lines = wrap_text(text, 11, false, 200);
    EXPECT_GT(lines.size(), 1u);
    std::string joined;
    for (const std::string& l : lines) {
        EXPECT_LE(text_width(l, 11, false), 200) << l;
        // A break takes the place of one space, so joining the lines with single spaces must
        // restore the text.
        joined += (joined.empty() ? "" : " ") + l;
    }
    EXPECT_EQ(joined, text);
    // a word wider than the line is cut where it must be, and nothing is lost
    const std::string word(80, 'x');
    // Cuts inside a word drop no character, so these pieces are joined with nothing between them.
    std::string rejoined;
    for (const std::string& l : wrap_text(word, 11, false, 100)) {
        EXPECT_LE(text_width(l, 11, false), 100);
        rejoined += l;
    }
    EXPECT_EQ(rejoined, word);
    // Empty text still gives one line, an empty one, not an empty list.
    EXPECT_EQ(wrap_text("", 11, false, 100), std::vector<std::string>{""});
}

TEST(report_name_error, the_form_follows_the_name)
{
    // An empty message means the name is accepted. Case is ignored and the last extension decides,
    // so a.b.SVG passes while page.html.txt does not.
    for (const char* good : {"page.html", "PAGE.HTM", "dir/report.Html", "plots.svg", "a.b.SVG"})
        EXPECT_EQ(report_name_error(good), "") << good;
    // The name svg has the right letters but no dot before them, so it has no extension.
    for (const char* bad : {"page", "page.png", "page.html.txt", "svg", ".", ""})
        EXPECT_NE(report_name_error(bad), "") << bad;
}
