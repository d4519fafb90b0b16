/*
 * Checks the TOML form of a datapath description, from the writer through the reader to the file
 * loader. datapath_toml turns a configuration into text, and read_datapath_toml reads text into a
 * configuration that already holds values, changing the fields the text gives; a round trip over
 * six configurations ties the two together. load_datapath_file takes its text from disk and also
 * refuses values that do not fit one another. Refusals are judged by their messages as well as by
 * the returned false.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fft/datapath.h"
#include "formats/datapath_file.h"

namespace {

TEST(datapath_toml, the_default_description_names_every_field)
{
    // The text is compared as a whole, so a changed default, field order or trailing remark shows
    // here. A width of 0 is written as 0; the width it comes to, 17 or 16 bits here, stands only
    // in the remark.
    EXPECT_EQ(datapath_toml(datapath_config{}),
              "# The datapath: every field of its description. The model reads this\n"
              "# file back as the same datapath (fft-vectors --config FILE).\n"
              "[datapath]\n"
              "points = 16\n"
              "input_bits = 16          # samples Q1.15\n"
              "phase_bits = 16          # phase factors Q1.15\n"
              "adder_bits = 0           # as the scaling needs: 17-bit adders\n"
              "multiplier_bits = 0      # as the scaling needs: 16-bit products\n"
              "scaling = \"halve\"\n"
              "rounding = \"truncate\"\n"
              "overflow = \"wrap\"\n"
              "product = \"3-multiply\"\n"
              "direction = \"forward\"\n"
              "order = \"natural\"\n");
}

TEST(datapath_toml, what_it_writes_reads_back_as_the_same_description)
{
    // configs[0] stays at the defaults. Between them the other five give each field a value other
    // than its default at least once, so a field lost on the way out or back makes a comparison
    // fail.
    std::vector<datapath_config> configs(6);
    configs[1].points = 256;
    configs[1].scaling = scaling_mode::schedule;
    // One shift for each of the four ranks of 256 points (4 * 4 * 4 * 4).
    configs[1].schedule = {2, 2, 1, 0};
    configs[1].rounding = rounding_mode::convergent;
    configs[2].points = 4096;
    configs[2].input_bits = 32;
    configs[2].phase_bits = 24;
    configs[2].scaling = scaling_mode::unscaled;
    configs[2].overflow = overflow_mode::saturate;
    configs[3].scaling = scaling_mode::block_float;
    configs[3].product = product_mode::four_multiply;
    configs[3].direction = direction_mode::inverse;
    configs[3].order = order_mode::digit_reversed;
    configs[4].adder_bits = 20;
    configs[4].multiplier_bits = 18;
    configs[4].rounding = rounding_mode::half_up;
    configs[5].points = 64;
    configs[5].input_bits = 8;
    configs[5].phase_bits = 10;
    for (const datapath_config& c : configs) {
        // The result of check_datapath tests true when there is a fault, so false means the
        // description is accepted. This keeps the round trip to descriptions that are valid in
        // themselves.
        ASSERT_FALSE(check_datapath(c)) << check_datapath(c).message;
        const std::string text = datapath_toml(c);
        datapath_config back;
        // The reader keeps what the text does not give, so a default-made target would hide a
        // field the writer left out. With 1024 here, a missing points line would leave 1024 where
        // configs[0] has 16.
        back.points = 1024;  // every field is set by the text, whatever was there
        back.rounding = rounding_mode::half_up;
        std::string error;
        ASSERT_TRUE(read_datapath_toml(text, "written.toml", back, error)) << error << "\n" << text;
        EXPECT_EQ(back, c) << text;
    }
}

TEST(read_datapath_toml, fields_not_given_keep_what_was_there)
{
    datapath_config c;
    c.points = 64;
    c.rounding = rounding_mode::convergent;
    std::string error;
    field_origins origins;
    // The blank third line of the text still counts, which puts scaling at a.toml:4. The one array
    // sets two fields: scaling becomes schedule and the shifts go to c.schedule.
    ASSERT_TRUE(read_datapath_toml("[datapath]\ninput_bits = 12\n\nscaling = [2, 1, 0]\n", "a.toml", c, error,
                                   &origins));
    EXPECT_EQ(c.points, 64u);
    EXPECT_EQ(c.input_bits, 12);
    EXPECT_EQ(c.rounding, rounding_mode::convergent);
    EXPECT_EQ(c.scaling, scaling_mode::schedule);
    EXPECT_EQ(c.schedule, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(origins.of.at("input_bits"), "a.toml:2");
    EXPECT_EQ(origins.of.at("scaling"), "a.toml:4");
    // The 64 points were there before the read, so they have no origin in the text.
    EXPECT_EQ(origins.of.count("points"), 0u);
    // an empty table changes nothing
    datapath_config d = c;
    ASSERT_TRUE(read_datapath_toml("[datapath]\n", "b.toml", d, error));
    EXPECT_EQ(d, c);
}

TEST(read_datapath_toml, every_refusal_names_the_source_the_line_and_the_field)
{
    // Each error is only the beginning of the expected message; whatever follows, such as the
    // detail after "not a TOML file: ", is left open.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[datapath]\npoints = \n", "c.toml:2: not a TOML file: "},
        {"[datapath]\nroundng = \"convergent\"\n",
         "c.toml:2: \"roundng\" is no field of [datapath]; the fields are points, input_bits, phase_bits, "
         "adder_bits, multiplier_bits, scaling, rounding, overflow, product, direction, order"},
        {"[datapath]\npoints = \"64\"\n", "c.toml:2: points: a whole number is expected"},
        {"[datapath]\ninput_bits = 16.0\n", "c.toml:2: input_bits: a whole number is expected"},
        {"[datapath]\npoints = -1\n", "c.toml:2: points: -1 is far outside the range of the field"},
        {"[datapath]\nadder_bits = 9999999999\n", "c.toml:2: adder_bits: 9999999999 is far outside the range"},
        {"[datapath]\n\nrounding = \"round\"\n",
         "c.toml:3: rounding: \"round\" is not one of \"truncate\", \"half-up\", \"convergent\""},
        {"[datapath]\nproduct = 3\n",
         "c.toml:2: product: a name is expected, one of \"3-multiply\", \"4-multiply\""},
        {"[datapath]\nscaling = \"schedule\"\n",
         "c.toml:2: scaling: one of \"halve\", \"unscaled\", \"block-float\", or a schedule of shifts"},
        {"[datapath]\nscaling = [2, \"1\"]\n",
         "c.toml:2: scaling: a schedule is a list of shifts, one a rank, each 0, 1 or 2 bits"},
        {"points = 16\n", "c.toml:1: \"points\" is not the [datapath] table, the only content of the file"},
        {"[datapath]\n[stimulus]\nkind = 1\n", "c.toml:2: \"stimulus\" is not the [datapath] table"},
        {"# nothing\n", "c.toml: no [datapath] table"},
        // beyond the limits, refused before the TOML library reads the text
        {"[datapath]\nscaling = [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[2]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]\n",
         "c.toml:2: nests deeper than 32 levels (a part of a dotted key or of a table's name, an array, an inline "
         "table: a level each); a [datapath] table needs 3"},
    };
    // The limits' edges: 32 levels are read (and the key is no field), 33 are
    // not; a megabyte of text is read, a byte more is not.
    std::string deepest = "[datapath]\n", too_deep = deepest;
    // The table is level 1, the thirty a's are levels 2 to 31 and the final b is level 32; the
    // extra a in too_deep pushes b to 33.
    for (int k = 0; k < 30; ++k)
        deepest += "a.";
    too_deep = deepest + "a.";
    const std::string table = "[datapath]\npoints = 64\n";
    // The table, a comment line of # signs and its newline come to exactly max_datapath_text
    // bytes. The edge case below appends a second points line to this, and the size message it
    // expects shows that the length is judged before the repeated key.
    const std::string most = table + std::string(max_datapath_text - table.size() - 1, '#') + "\n";
    const struct {
        std::string text;
        const char* error;
    } edges[] = {
        {deepest + "b = 1\n", "c.toml:2: \"a\" is no field of [datapath]"},
        {too_deep + "b = 1\n", "c.toml:2: nests deeper than 32 levels"},
        {most + "points = 16\n", "c.toml is larger than 1 MiB: a [datapath] table is a few lines"},
    };
    for (const auto& c : edges) {
        datapath_config config;
        std::string error;
        EXPECT_FALSE(read_datapath_toml(c.text, "c.toml", config, error));
        // substr cuts the message to the length of the expected beginning. A message shorter than
        // that is taken whole, so it fails the comparison instead of throwing.
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << error;
    }
    datapath_config at_most;
    std::string why;
    EXPECT_TRUE(read_datapath_toml(most, "c.toml", at_most, why)) << why;
    EXPECT_EQ(at_most.points, 64u);
    for (const auto& c : cases) {
        datapath_config config;
        // A value that is neither the default nor in any of the texts, so the last check can tell
        // an untouched configuration from one reset or partly filled.
        config.points = 256;
        std::string error;
        EXPECT_FALSE(read_datapath_toml(c.text, "c.toml", config, error)) << c.text;
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.text;
        EXPECT_EQ(config.points, 256u) << "changed by a refused text: " << c.text;
    }
}

TEST(load_datapath_file, checks_the_whole_description_and_names_the_line_of_the_field)
{
    const std::string path = testing::TempDir() + "datapath_file_test.toml";
    const auto load = [&](const std::string& text, std::string& error) {
        // The stream is a temporary, closed at the end of this statement, so the text is on file
        // before the loader opens it. Opening it also empties the file, so nothing of the previous
        // text remains.
        std::ofstream(path) << text;
        datapath_config c;
        const bool ok = load_datapath_file(path, c, error);
        return std::make_pair(ok, c);
    };
    std::string error;
    auto [ok, c] = load("[datapath]\npoints = 256\nscaling = [2, 2, 1]\n", error);
    EXPECT_FALSE(ok);
    // The text reads without error; it is the 3 shifts against the 4 ranks of 256 points that do
    // not fit. The line named is that of scaling, not that of points.
    EXPECT_EQ(error, path + ":3: scaling: the schedule 2,2,1 has 3 shifts, but 256 points have 4 ranks: give one "
                            "shift (0, 1 or 2) a rank");
    // ok and c are already declared by the structured binding above, so std::tie assigns to them
    // anew.
    std::tie(ok, c) = load("[datapath]\nscaling = \"unscaled\"\nadder_bits = 18\n", error);
    EXPECT_FALSE(ok);
    const std::string narrow = path + ":3: adder_bits: 18 is too narrow";
    EXPECT_EQ(error.substr(0, narrow.size()), narrow);
    std::tie(ok, c) = load("[datapath]\npoints = 1024\nscaling = \"block-float\"\n", error);
    EXPECT_TRUE(ok) << error;
    EXPECT_EQ(c.points, 1024u);
    EXPECT_EQ(c.scaling, scaling_mode::block_float);
    // A megabyte of comments is a description of nothing, a byte more is no
    // configuration file.
    const std::string table = "[datapath]\npoints = 64\n";
    // The limit is spelled out as 1 << 20 here, so a changed max_datapath_text would show. The
    // table's 23 bytes, 1048552 # signs and a newline make 1048576 bytes; the next text has one #
    // more.
    std::tie(ok, c) = load(table + std::string((1 << 20) - table.size() - 1, '#') + "\n", error);
    EXPECT_TRUE(ok) << error;
    EXPECT_EQ(c.points, 64u);
    std::tie(ok, c) = load(table + std::string((1 << 20) - table.size(), '#') + "\n", error);
    EXPECT_FALSE(ok);
    // The loader words this refusal itself, naming the configuration file, unlike the reader's
    // message for an overlong text above.
    EXPECT_EQ(error, "the configuration file " + path + " is larger than 1 MiB: a [datapath] table is a few lines");
    std::remove(path.c_str());
    // Called directly, because the load helper would write the file again and the missing file
    // could not be tested.
    EXPECT_FALSE(load_datapath_file(path, c, error));
    EXPECT_EQ(error, "cannot read the configuration file " + path);
}

}  // namespace
