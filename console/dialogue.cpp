#include "console/dialogue.h"

#include <cerrno>
#include <string>

#include "console/console_input.h"
#include "console/directory_lock.h"
#include "console/run_files.h"
#include "formats/streams.h"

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

// A file name; `too_long` is set for a name longer than any path the system
// takes, of which only the first max_word characters are kept.
std::string ask_name(const char* question, bool& too_long)
{
    console() << question;
    std::string word;
    const read_status st = read_word(dialogue_input(), word);
    too_long = st == read_status::too_long;
    if (st != read_status::ok && !too_long)
        no_answer(question, st);
    return word;
}

[[noreturn]] void open_failed(const char* what, const std::string& name, bool too_long)
{
    console() << "fail on " << what << " file open" << "file name: " << name;
    if (too_long) {
        console() << "...";
        report_error(std::string("the ") + what + " file name is longer than " + std::to_string(max_word) +
                     " characters, more than any path the system takes; only its beginning is shown");
    }
    fatal_exit(-1);
}

}  // namespace

void ask_tracing(uint32_t& n, int32_t& trace_on, int32_t& start_butterfly, int32_t& end_butterfly,
                 int32_t& mult_alg)
{
    n = 16;
    trace_on = ask_integer("butterfly tracing on/off (1/0): ");
    if (trace_on == 1) {
        start_butterfly = ask_integer("start butterfly = ");
        end_butterfly = ask_integer("end butterfly = ");
    }
    mult_alg = 0;
}

void open_user_files(std::FILE*& input, whole_file& output)
{
    // The file is what the user named, nothing is added to or taken from the
    // path; a name too long for any path is refused without an open, since
    // what was kept of it could name another file.
    bool too_long = false;
    const std::string input_name = ask_name("input file name: ", too_long);
    if (too_long)
        open_failed("input", input_name, true);
    errno = 0;
    input = std::fopen(input_name.c_str(), "r");
    if (!input) {
        if (errno == ENOMEM)
            out_of_memory();
        open_failed("input", input_name, false);
    }
    const std::string output_name = ask_name("output file name: ", too_long);
    if (too_long)
        open_failed("output", output_name, true);

    // Under the lock, so that what the names lead to stays as it was checked.
    hold_working_directory();
    const std::string collision = run_file_collision(input_name, fileno(input), output_name);
    if (!collision.empty()) {
        console() << endl;
        report_error(collision + "; nothing was written");
        fatal_exit(-1);
    }
    const int error = prepare_whole_file(output_name, true, output);
    if (error == ENOMEM)
        out_of_memory();
    if (error)
        open_failed("output", output_name, false);
}
