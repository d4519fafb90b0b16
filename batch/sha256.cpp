/*
 * Computes SHA-256 through OpenSSL's EVP calls for a buffer, a stream of pieces or a file. All
 * three go through one `digest`, which starts when constructed, is fed by add() and is ended by
 * hex().
 */
#include "batch/sha256.h"

#include <memory>
#include <new>
#include <openssl/evp.h>

#include "batch/file_chunks.h"

namespace {

struct digest {
    // Must stay declared before `ok`, whose initialiser uses it: members are initialised in order
    // of declaration.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;

    // Once a step fails `ok` stays false and later data is ignored; the failure surfaces as the
    // exception in hex().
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
            // High four bits first, so the byte 0xaf gives "af".
            s += digits[md[k] >> 4];
            s += digits[md[k] & 15];
        }
        return s;
    }
};

}  // namespace

struct sha256_stream::state {
    digest d;
};

sha256_stream::sha256_stream() : s_(new state) {}
sha256_stream::~sha256_stream() { delete s_; }
void sha256_stream::add(const void* data, std::size_t size) { s_->d.add(data, size); }
std::string sha256_stream::hex() { return s_->d.hex(); }

std::string sha256_hex(const void* data, std::size_t size)
{
    digest d;
    d.add(data, size);
    return d.hex();
}

bool sha256_file(const std::string& path, std::string& hex, uint64_t& bytes, std::string& error)
{
    digest d;
    bytes = 0;
    if (!read_chunks(
            path,
            [&](const char* data, std::size_t size) {
                // Size and digest come from the same chunks, so they describe the same bytes. If
                // reading fails, `hex` is left untouched.
                d.add(data, size);
                bytes += size;
                return true;
            },
            error))
        return false;
    hex = d.hex();
    return true;
}
