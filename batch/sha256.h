// SHA-256 of a set's files, for its manifest: libcrypto's (OpenSSL), which
// uses the processor's SHA instructions where it has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The digest of `size` bytes, as 64 lower-case hex digits.
std::string sha256_hex(const void* data, std::size_t size);

// A digest taken as the bytes come (a file of a set as it is written).
class sha256_stream {
public:
    sha256_stream();
    ~sha256_stream();
    sha256_stream(const sha256_stream&) = delete;
    sha256_stream& operator=(const sha256_stream&) = delete;
    void add(const void* data, std::size_t size);
    std::string hex();  // once, at the end

private:
    struct state;
    state* s_;
};

// The digest and the size of a file's bytes; false with a message naming
// the file when it cannot be read.
bool sha256_file(const std::string& path, std::string& hex, uint64_t& bytes, std::string& error);
