/*
 * Checks the output streams that write to a stdio file and carry their own number base. The tests
 * look at the bytes that have reached the file, not at what was handed to stdio, so they can tell
 * buffered text from flushed text. They also cover streams with no file behind them, which must
 * accept writes and do nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "formats/streams.h"

namespace {

// What has reached the file itself, past any stdio buffer.
std::string on_disk(std::FILE* f)
{
    std::string t;
    char buf[512];
    off_t at = 0;
    ssize_t n;
    // pread takes its own offset and leaves the file position alone, so looking at the file in the
    // middle of a test does not move the place where the stream writes next. The loop ends at the
    // end of the file or on an error.
    while ((n = ::pread(fileno(f), buf, sizeof buf, at)) > 0) {
        t.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    return t;
}

struct tmp_stream {
    out_stream s{std::tmpfile(), false, 0};
    ~tmp_stream() { std::fclose(s.file); }
    std::string text()
    {
        // Without the flush, text not yet ended by endl would be missing from the file.
        std::fflush(s.file);
        return on_disk(s.file);
    }
};

TEST(streams, base_governs_only_integers)
{
    tmp_stream t;
    t.s << "v=" << int32_t{-16384} << ' ' << uint32_t{32} << '\t' << 0.5f << endl;
    // Negative values print as their 32-bit pattern, ffffc000, and masking with 0xffff leaves
    // c000. The 0.5 and the text stay as they were in decimal.
    t.s << hex_mode << int32_t{-16384} << ' ' << (int32_t{-16384} & 0xffff) << ' ' << uint32_t{32} << ' '
        << int32_t{0} << ' ' << 0.5f << " text" << "\\h" << endl;
    t.s << dec_mode << int32_t{-5} << endl;
    EXPECT_EQ(t.text(), "v=-16384 32\t0.5\nffffc000 c000 20 0 0.5 text\\h\n-5\n");
}

TEST(streams, each_stream_and_each_copy_keeps_its_own_base)
{
    tmp_stream a, b;
    a.s << hex_mode;
    b.s << uint32_t{255} << endl;
    EXPECT_EQ(b.text(), "255\n");  // b untouched by a's switch

    // The base is copied but the file is shared, so what both write lands in one file in the order
    // of the calls.
    out_stream copy = a.s;  // same file, starts in the source's base
    copy << uint32_t{255} << ' ';
    copy << dec_mode << uint32_t{255} << ' ';
    a.s << uint32_t{255} << endl;  // the source is still hexadecimal
    EXPECT_EQ(a.text(), "ff 255 ff\n");
}

TEST(streams, end_of_line_flushes_to_the_file)
{
    tmp_stream t;
    t.s << "rank = " << uint32_t{1};
    // A temporary file is fully buffered, so this short text waits in memory until endl flushes
    // it.
    EXPECT_EQ(on_disk(t.s.file), "");  // still in the buffer
    t.s << endl;
    EXPECT_EQ(on_disk(t.s.file), "rank = 1\n");
}

TEST(streams, failed_stream_ignores_every_write)
{
    out_stream failed{};
    failed << "text" << 'c' << int32_t{-1} << uint32_t{1} << 1.5f << hex_mode << endl;
    EXPECT_EQ(failed.file, nullptr);
    // Even hex_mode leaves no trace on a stream without a file.
    EXPECT_FALSE(failed.hex);
    EXPECT_EQ(failed.error, 0);
}

TEST(streams, named_file_starts_decimal_and_a_failed_open_goes_on)
{
    // This has to be a writable array, since mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/streams_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/out.dat";

    named_file f = open_named_file(path.c_str());
    ASSERT_NE(f.out.file, nullptr);
    EXPECT_FALSE(f.out.hex);
    f.out << uint32_t{255} << endl << hex_mode << uint32_t{255} << endl;
    close_named_file(f);
    EXPECT_EQ(f.out.file, nullptr);

    std::FILE* in = std::fopen(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(on_disk(in), "255\nff\n");
    std::fclose(in);

    // A second open truncates.
    named_file again = open_named_file(path.c_str());
    // Nothing is written between open and close, so the empty file below comes from the open
    // alone.
    close_named_file(again);
    in = std::fopen(path.c_str(), "r");
    EXPECT_EQ(on_disk(in), "");
    std::fclose(in);

    // No such directory: the stream is failed, writes and close do nothing.
    named_file missing = open_named_file((std::string(dir) + "/no/such/dir.dat").c_str());
    EXPECT_EQ(missing.out.file, nullptr);
    missing.out << "x" << uint32_t{1} << endl;
    close_named_file(missing);
    // The failure is remembered outside the object, so it can still be asked for after the close.
    EXPECT_TRUE(named_file_failed());

    // The file goes first because rmdir removes only an empty directory.
    std::remove(path.c_str());
    ::rmdir(dir);
}

}  // namespace
