/*
 * Asks for the run's settings and file names on the console and opens the two files. Each question
 * is printed before its answer is read from the shared input reader, so the order of the calls is
 * the order in which piped answers must arrive. An unusable answer or a failed open ends the
 * process here, so callers need no error path.
 */
#include "driver/dialogue.h"

#include <string>

#include "driver/console_input.h"
#include "driver/streams.h"

namespace {

[[noreturn]] void no_answer(const char* question, read_status st)
{
    console() << endl;
    report_error(std::string("no usable answer to \"") + question + "\": " +
                 (st == read_status::end_of_input ? "the input ended" : "not a number") +
                 "; nothing was written");
    fatal_exit(-1);
}

int32_t ask_integer(const char* question)
{
    console() << question;
    int32_t v = 0;
    const read_status st = read_integer(dialogue_input(), v);
    if (st != read_status::ok)
        no_answer(question, st);
    return v;
}

std::string ask_word(const char* question)
{
    console() << question;
    std::string word;
    const read_status st = read_word(dialogue_input(), word);
    if (st != read_status::ok)
        no_answer(question, st);
    return word;
}

}  // namespace

void ask_tracing(uint32_t& n, int32_t& trace_on, int32_t& start_butterfly, int32_t& end_butterfly,
                 int32_t& mult_alg)
{
    n = 16;
    trace_on = ask_integer("butterfly tracing on/off (1/0): ");
    // Any answer other than 1 skips both questions and leaves the window as the caller set it.
    if (trace_on == 1) {
        start_butterfly = ask_integer("start butterfly = ");
        end_butterfly = ask_integer("end butterfly = ");
    }
    mult_alg = 0;
}

void open_user_files(std::FILE*& input, std::FILE*& output)
{
    // Names of any length are taken; the file is what the user named, nothing
    // is added to or taken from the path.
    const std::string input_name = ask_word("input file name: ");
    input = std::fopen(input_name.c_str(), "r");
    if (!input) {
        console() << "fail on input file open" << "file name: " << input_name;
        fatal_exit(-1);
    }
    // Asked only once the input is open, so a wrong input name ends the run before "w" creates or
    // empties an output file.
    const std::string output_name = ask_word("output file name: ");
    output = std::fopen(output_name.c_str(), "w");
    if (!output) {
        console() << "fail on output file open" << "file name: " << output_name;
        fatal_exit(-1);
    }
}
