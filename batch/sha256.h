// SHA-256 of a set's files, for its manifest: libcrypto's (OpenSSL), which
// uses the processor's SHA instructions where it has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The digest of `size` bytes, as 64 lower-case hex digits.
std::string sha256_hex(const void* data, std::size_t size);

// The digest and the size of a file's bytes; false with a message naming
// the file when it cannot be read.
bool sha256_file(const std::string& path, std::string& hex, uint64_t& bytes, std::string& error);
