#include "batch/sha256.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <openssl/evp.h>
#include <vector>

namespace {

struct digest {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;

    void add(const void* data, std::size_t size) { ok = ok && EVP_DigestUpdate(ctx.get(), data, size) == 1; }

    std::string hex()
    {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (!ok || EVP_DigestFinal_ex(ctx.get(), md, &size) != 1)
            throw std::bad_alloc();  // libcrypto fails here only for want of memory
        static const char digits[] = "0123456789abcdef";
        std::string s;
        for (unsigned int k = 0; k < size; ++k) {
            s += digits[md[k] >> 4];
            s += digits[md[k] & 15];
        }
        return s;
    }
};

}  // namespace

std::string sha256_hex(const void* data, std::size_t size)
{
    digest d;
    d.add(data, size);
    return d.hex();
}

bool sha256_file(const std::string& path, std::string& hex, uint64_t& bytes, std::string& error)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    digest d;
    std::vector<unsigned char> buf(std::size_t{1} << 18);
    bytes = 0;
    std::size_t got;
    while ((got = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
        d.add(buf.data(), got);
        bytes += got;
    }
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) {
        error = "cannot read " + path + ": " + std::strerror(err ? err : EIO);
        return false;
    }
    hex = d.hex();
    return true;
}
