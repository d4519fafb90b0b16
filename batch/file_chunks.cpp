/*
 * Streams a file through a caller's function in pieces of at most 256 KiB, so the file is not held
 * whole here.
 */
#include "batch/file_chunks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

bool read_chunks(const std::string& path, const std::function<bool(const char* data, std::size_t size)>& take,
                 std::string& error)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<char> buf(std::size_t{1} << 18);
    std::size_t got;
    while ((got = std::fread(buf.data(), 1, buf.size(), f)) > 0 && take(buf.data(), got)) {
    }
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose, which may overwrite errno. A stop by `take` sets no stream error, so it
    // returns true.
    const int err = errno;
    std::fclose(f);
    if (failed)
        error = "cannot read " + path + ": " + std::strerror(err ? err : EIO);
    return !failed;
}
