// The readers of a vector set's files and the comparison, on arbitrary
// bytes: every file they take from disk (summary.json, the spectrum's words
// in output.hex, the split pair, vectors.bin or vectors.csv, exponents.hex,
// manifest.json) and a dump beside the set. Whatever the bytes, they end
// with a message or a comparison, never a crash, an abort or undefined
// behaviour.
//
// The input: a flag byte, then length-prefixed parts (two bytes, little
// endian): summary.json, the spectrum's file, the dump; the rest is the
// third file the flags choose (exponents.hex, manifest.json or
// vectors.bin.json).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "batch/dump_compare.h"
#include "batch/set_reader.h"

extern "C" {
const char* __asan_default_options() { return "detect_leaks=1"; }
}

namespace fs = std::filesystem;

namespace {

std::string dir;

bool take(const uint8_t*& data, std::size_t& size, std::string& part)
{
    if (size < 2)
        return false;
    const std::size_t n = std::min<std::size_t>(size - 2, data[0] | std::size_t{data[1]} << 8);
    part.assign(reinterpret_cast<const char*>(data + 2), n);
    data += 2 + n;
    size -= 2 + n;
    return true;
}

void put(const std::string& name, const std::string& bytes)
{
    if (std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void read_all(word_stream& w)
{
    word_parts p;
    std::string message;
    while (next_word(w, p, message) == word_read::word) {
    }
    close_words(w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (dir.empty()) {
        char name[] = "/tmp/set-reader-fuzz-XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        dir = name;
    }
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    ++data, --size;
    std::string summary, spectrum, dump;
    if (!take(data, size, summary) || !take(data, size, spectrum) || !take(data, size, dump))
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data), size);
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
        fs::remove_all(e.path(), ec);
    const fs::path set = fs::path(dir) / "set";
    fs::create_directory(set, ec);
    const std::string in_set = "set/";
    put(in_set + "summary.json", summary);
    static const char* const spectra[] = {"output.hex", "vectors.bin", "vectors.csv", "output_re.hex"};
    put(in_set + spectra[flags & 3], spectrum);
    if ((flags & 3) == 3)
        put(in_set + "output_im.hex", spectrum);
    static const char* const thirds[] = {"exponents.hex", "manifest.json", "vectors.bin.json", "rank0.hex"};
    put(in_set + thirds[(flags >> 2) & 3], rest);
    put((flags & 16) ? "dump.csv" : "dump.hex", dump);

    vector_set s;
    std::string note, error;
    if (check_vector_set(set.string(), s, note, error) || read_vector_set(set.string(), s, error)) {
        word_stream w;
        std::string source;
        if (open_set_spectrum(s, w, source, error))
            read_all(w);
        if (open_set_input(s, w, source, error))
            read_all(w);
        if (open_set_exponents(s, w, source, error))
            read_all(w);
        if (open_set_rank(s, 0, w, source, error))
            read_all(w);
    }
    compare_request r;
    r.set_dir = set.string();
    r.output = dir + ((flags & 16) ? "/dump.csv" : "/dump.hex");
    if (flags & 32)
        r.exponents = r.output;
    r.no_exponents = (flags & 64) != 0 && !(flags & 32);
    if (flags & 128)
        r.frames = 1 + (flags & 3);
    compare_dumps(r);
    return 0;
}
