// A file of a set read from start to end in chunks (for its digest, or for
// a JSON file held whole), with one message for a file that cannot be read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Each chunk to `take` in order, until it returns false or the file ends;
// false with a message naming the file when it cannot be opened or read.
bool read_chunks(const std::string& path, const std::function<bool(const char* data, std::size_t size)>& take,
                 std::string& error);
