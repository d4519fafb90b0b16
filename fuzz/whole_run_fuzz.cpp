// A whole fft16 run on arbitrary bytes: the first byte is the length L of the
// dialogue, the next L bytes are standard input (the pauses then meet its end),
// the rest is the file "in.dat" in a fresh working directory.
//
// The run ends the process on every fatal error and keeps process-wide state,
// so each input runs in a forked child. The child's coverage counters are
// handed back to this process before it ends, so that the fuzzer is guided by
// what the run did.
//
// A name answered in the dialogue could point anywhere; every '/' of the
// dialogue is turned into '_', so that every file the run opens lies in the
// working directory.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "coverage_counters.h"
#include "console/run.h"

extern "C" {
void __sanitizer_set_report_fd(void* fd);

// A finding in the child aborts it, so the parent sees it by the signal.
const char* __asan_default_options() { return "abort_on_error=1:detect_leaks=0:quarantine_size_mb=16"; }
const char* __ubsan_default_options() { return "abort_on_error=1:halt_on_error=1:print_stacktrace=1"; }
}

namespace {

uint8_t* counters = nullptr;         // this process's
uint8_t* shared_counters = nullptr;  // the child's, handed back
std::size_t counter_bytes = 0;
std::string base_dir;

void hand_back_counters()
{
    if (shared_counters)
        std::memcpy(shared_counters, counters, counter_bytes);
}

// Runs at std::exit of the child (every fatal error): before any other exit
// handler, so that the fuzzer's own does not take the exit for a finding.
void on_child_exit(int status, void*)
{
    hand_back_counters();
    ::_exit(status);
}

[[noreturn]] void run_child(const uint8_t* dialogue, std::size_t dialogue_size, const std::string& dir,
                            int report_fd)
{
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<uintptr_t>(report_fd)));
    if (::chdir(dir.c_str()) != 0)
        ::_exit(250);
    const int in = memfd_create("dialogue", 0);
    const int null = ::open("/dev/null", O_WRONLY);
    if (in < 0 || null < 0)
        ::_exit(250);
    std::string answers(reinterpret_cast<const char*>(dialogue), dialogue_size);
    for (char& c : answers)
        if (c == '/')
            c = '_';
    if (::write(in, answers.data(), answers.size()) != static_cast<ssize_t>(answers.size()))
        ::_exit(250);
    ::lseek(in, 0, SEEK_SET);
    ::dup2(in, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::close(in);
    ::close(null);
    on_exit(on_child_exit, nullptr);
    const int status = fft16_run();
    std::fflush(nullptr);
    hand_back_counters();
    ::_exit(status & 0xff);
}

void setup()
{
    if (!base_dir.empty())
        return;
    counters = coverage_counters(counter_bytes);
    if (counters) {
        void* m = ::mmap(nullptr, counter_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (m != MAP_FAILED)
            shared_counters = static_cast<uint8_t*>(m);
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "fft16-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    base_dir = pattern;
    std::atexit([] { std::filesystem::remove_all(base_dir); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    setup();
    const std::size_t dialogue_size = std::min<std::size_t>(data[0], size - 1);
    const uint8_t* dialogue = data + 1;
    const uint8_t* file = dialogue + dialogue_size;
    const std::size_t file_size = size - 1 - dialogue_size;

    const std::string dir = base_dir + "/run";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    if (std::FILE* f = std::fopen((dir + "/in.dat").c_str(), "wb")) {
        std::fwrite(file, 1, file_size, f);
        std::fclose(f);
    }
    if (shared_counters)
        std::memset(shared_counters, 0, counter_bytes);

    const int report_fd = ::dup(2);
    const pid_t child = ::fork();
    if (child == 0)
        run_child(dialogue, dialogue_size, dir, report_fd);
    ::close(report_fd);
    int wstatus = 0;
    while (::waitpid(child, &wstatus, 0) < 0) {
    }

    if (shared_counters)
        for (std::size_t k = 0; k < counter_bytes; ++k)
            if (shared_counters[k])
                counters[k] = static_cast<uint8_t>(std::min(255, counters[k] + shared_counters[k]));
    std::filesystem::remove_all(dir);

    // 0: a good run; 255: a refused input or an unwritable file. Anything
    // else (a signal, a sanitizer's status) is a finding.
    const bool good = WIFEXITED(wstatus) && (WEXITSTATUS(wstatus) == 0 || WEXITSTATUS(wstatus) == 255);
    if (!good) {
        std::fprintf(stderr, "whole_run_fuzz: the run ended with %s %d\n",
                     WIFSIGNALED(wstatus) ? "signal" : "status",
                     WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : WEXITSTATUS(wstatus));
        std::abort();
    }
    return 0;
}
