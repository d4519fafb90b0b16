#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/console_input.h"
#include "formats/streams.h"

namespace {

void put(int fd, const std::string& text)
{
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// A reader over a pipe that already holds `text` and then ends.
struct piped_reader {
    input_reader in{};
    explicit piped_reader(const std::string& text)
    {
        int p[2];
        if (::pipe(p) != 0)
            std::abort();
        put(p[1], text);
        ::close(p[1]);
        in.fd = p[0];
    }
    ~piped_reader() { ::close(in.fd); }
};

// One read: 'i' an integer, 'w' a word, with what it should give.
struct step {
    char kind;
    read_status status;
    int32_t value = 0;
    std::string word = "";
};

constexpr read_status ok = read_status::ok;
constexpr read_status nan_ = read_status::not_a_number;
constexpr read_status end = read_status::end_of_input;

TEST(console_input, integer_and_word_reads)
{
    // The long inputs are built before the table (GCC 12 warns of an
    // overflow that is not there when they are built inside it).
    const std::string longest(max_word, 'n'), too_long(3 * max_word + 5, 'n');
    const std::string straddling(sizeof(input_reader::buf) - 1, ' ');
    const struct {
        std::string input;
        std::vector<step> steps;
    } cases[] = {
        {"010", {{'i', ok, 8}, {'i', end, -7}}},
        {"0x1f\n", {{'i', ok, 31}, {'i', end, -7}}},
        {"0X1F", {{'i', ok, 31}}},
        {"  \n\t-12 +7 -0x10 0", {{'i', ok, -12}, {'i', ok, 7}, {'i', ok, -16}, {'i', ok, 0}, {'i', end, -7}}},
        {"2147483647 -2147483648", {{'i', ok, INT32_MAX}, {'i', ok, INT32_MIN}}},
        // The character after a number stays in the input.
        {"12abc", {{'i', ok, 12}, {'w', ok, 0, "abc"}}},
        {"09", {{'i', ok, 0}, {'i', ok, 9}}},  // 9 is no octal digit
        {"1\n3\n7\nin.txt out.txt\n",
         {{'i', ok, 1}, {'i', ok, 3}, {'i', ok, 7}, {'w', ok, 0, "in.txt"}, {'w', ok, 0, "out.txt"}, {'w', end, 0, "kept"}}},
        // Not a number: 0 is stored and the input stays failed for good.
        {"abc 5 name", {{'i', nan_, 0}, {'i', end, -7}, {'w', end, 0, "kept"}}},
        {"- 5", {{'i', nan_, 0}, {'i', end, -7}}},
        {"2147483648 1", {{'i', nan_, 0}, {'i', end, -7}}},
        // The input ends before a number or a word: nothing is stored.
        {"", {{'i', end, -7}}},
        {"  \n ", {{'w', end, 0, "kept"}, {'i', end, -7}}},
        // A word is kept up to the longest path; the rest of it is read and dropped.
        {longest + " b", {{'w', ok, 0, longest}, {'w', ok, 0, "b"}}},
        {too_long + "\nb", {{'w', read_status::too_long, 0, longest}, {'w', ok, 0, "b"}}},
        // A number that straddles the reader's buffer.
        {straddling + "42 x", {{'i', ok, 42}, {'w', ok, 0, "x"}}},
    };
    for (const auto& c : cases) {
        piped_reader r(c.input);
        for (std::size_t k = 0; k < c.steps.size(); ++k) {
            const step& s = c.steps[k];
            SCOPED_TRACE("input \"" + c.input.substr(0, 40) + "\", read " + std::to_string(k));
            if (s.kind == 'i') {
                int32_t v = -7;  // -7: untouched
                EXPECT_EQ(read_integer(r.in, v), s.status);
                EXPECT_EQ(v, s.value);
            } else {
                std::string w = "kept";
                EXPECT_EQ(read_word(r.in, w), s.status);
                EXPECT_EQ(w, s.word);
            }
        }
    }
}

// The pauses read the dialogue's buffer: key presses that came in the same
// write as the answers are taken by the pauses, one character each. The first
// pause drops the rest of the last answer's line, its line end included.
TEST(console_input, pauses_share_the_dialogue_buffer)
{
    // 'w' a word read, 'p' a pause.
    const struct {
        std::string input;
        std::string ops;
        std::vector<std::string> words;  // of the 'w' steps, "" for the end of input
    } cases[] = {
        // "y" and the line end are the rest of the answer's line; 'a' is the key.
        {"x y\nab cd", "wpwpwpw", {"x", "b", "cd", ""}},
        {"0\nin.dat\nout.dat\n\n\n", "wwwppw", {"0", "in.dat", "out.dat", ""}},
        // One key fewer than pauses: the last pause meets the end and returns.
        {"out.dat\nk", "wppw", {"out.dat", ""}},
        // No line end after the last answer: nothing for the pause to drop.
        {"out.dat", "wpw", {"out.dat", ""}},
        // Only the first pause drops a line; later ones take line ends as keys.
        {"a\n\n\nz", "wpppw", {"a", ""}},
        {"a\n\n\nz", "wppw", {"a", "z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input \"" + c.input + "\", steps " + c.ops);
        piped_reader r(c.input);
        std::size_t w = 0;
        for (char op : c.ops) {
            if (op == 'p') {
                pause_for_key(r.in);
                continue;
            }
            std::string word = "kept";
            const read_status st = read_word(r.in, word);
            ASSERT_LT(w, c.words.size());
            if (c.words[w].empty())
                EXPECT_EQ(st, end);
            else
                EXPECT_EQ(word, c.words[w]);
            ++w;
        }
    }
}

// With the pipe still open, a pause takes a key that came with the answers and
// does not wait for more: run in a child with a pipe on fd 0 whose writer stays
// open; a pause that waited would hang, and the alarm ends it.
TEST(console_input, keys_in_the_answers_write_do_not_wait_for_more)
{
    EXPECT_EXIT(
        {
            ::alarm(10);
            int p[2];
            if (::pipe(p) != 0 || ::dup2(p[0], 0) < 0)
                std::_Exit(2);
            put(p[1], "in.dat\n\n\n");
            std::string word;
            if (read_word(dialogue_input(), word) != read_status::ok || word != "in.dat")
                std::_Exit(3);
            wait_key();
            wait_key();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A prompt is on the screen before its answer is read; a pause does not flush.
TEST(console_input, reads_flush_the_console_and_the_pause_does_not)
{
    EXPECT_EXIT(
        {
            ::alarm(10);
            int screen[2];
            int keys[2];
            if (::pipe(screen) != 0 || ::pipe(keys) != 0 || ::dup2(screen[1], 1) < 0 || ::dup2(keys[0], 0) < 0)
                std::_Exit(2);
            ::fcntl(screen[0], F_SETFL, O_NONBLOCK);
            put(keys[1], "5 ");
            ::close(keys[1]);
            char shown[64];
            console() << "start butterfly = ";
            int32_t v = 0;
            if (read_integer(dialogue_input(), v) != read_status::ok || v != 5)
                std::_Exit(3);
            const ssize_t n = ::read(screen[0], shown, sizeof shown);
            if (n < 0 || std::string(shown, static_cast<std::size_t>(n)) != "start butterfly = ")
                std::_Exit(4);
            console() << "waiting";
            wait_key();
            if (::read(screen[0], shown, sizeof shown) != -1)
                std::_Exit(5);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
