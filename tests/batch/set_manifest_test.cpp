// The manifest of a set: SHA-256 against the standard's test vectors, and
// every way a file of a set can differ from the manifest, named.
#include "batch/set_manifest.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "batch/sha256.h"

namespace fs = std::filesystem;

namespace {

// Known-answer test whose message lengths reach different padding paths. SHA-256 appends one byte
// and an 8-byte length to fill 64-byte blocks: 56 + 9 = 65 spills into a second block, while
// 1000000 = 15625 * 64 leaves the padding a block of its own.
TEST(sha256, the_test_vectors_of_fips_180)
{
    // Parentheses select the count-and-character constructor; braces would prefer the
    // initializer-list one.
    const std::string million(1000000, 'a');
    const struct {
        std::string message, digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // A failure prints the length, which is different in each row, instead of a message that may
    // be a million characters long.
    for (const auto& c : cases)
        EXPECT_EQ(sha256_hex(c.message.data(), c.message.size()), c.digest) << c.message.size() << " bytes";
}

// Owns a fresh directory for its lifetime. Keep one object per directory: a copy's destructor
// would delete the files under the other.
struct scratch_dir {
    fs::path path;
    scratch_dir()
    {
        // A writable array, because mkdtemp replaces the X's in place.
        char name[] = "/tmp/set-manifest-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~scratch_dir() { fs::remove_all(path); }
};

// Replaces the whole file. The temporary stream closes at the end of the statement, so the bytes
// can be read back by the next one; binary mode keeps the sizes exact.
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A set of two files and its summary, with its manifest.
void sealed_set(const fs::path& d)
{
    put(d / "output.hex", "abc");
    put(d / "summary.json", "");
    std::vector<manifest_entry> entries;
    std::string error;
    // ASSERT_TRUE returns from the enclosing function, so this helper has to be void.
    ASSERT_TRUE(measure_files(d.string(), {"output.hex", "summary.json"}, 0, entries, error)) << error;
    // The digests are the standard's, and the sizes the files'.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(entries[0].bytes, 3u);
    EXPECT_EQ(entries[1].sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Written last, since it records the digests of the files above; it has no entry for itself.
    put(d / "manifest.json", manifest_text(entries, "0.0"));
}

// What a reader says of the set: empty when it is whole.
std::string damage(const fs::path& d, const std::vector<std::string>& listed)
{
    // The first check fills these for the second, which runs only if the first succeeds.
    bool present = false;
    std::vector<std::string> names;
    std::string note, error;
    if (!check_manifest_files(d.string(), present, names, error) ||
        !check_manifest_lists(d.string(), present, names, listed, note, error))
        return error;
    // rfind(prefix, 0) == 0 tests for a leading prefix. Any other note gives a non-empty result,
    // so a whole set must also be reported with one of these two notes.
    return note.rfind("manifest: ", 0) == 0 || note.rfind("no manifest", 0) == 0 ? "" : "no note: " + note;
}

TEST(set_manifest, every_file_that_differs_is_named)
{
    // Stands in for the names the summary lists, as the summary.json written here is empty.
    const std::vector<std::string> listed = {"output.hex", "manifest.json"};
    const struct {
        const char* what;
        void (*change)(const fs::path&);
        std::vector<std::string> listed;
        std::string message;  // empty: whole
    } cases[] = {
        {"as written", [](const fs::path&) {}, listed, ""},
        {"a digit changed", [](const fs::path& d) { put(d / "output.hex", "abd"); }, listed,
         "output.hex: sha256 differs from the manifest"},
        {"a word more", [](const fs::path& d) { put(d / "output.hex", "abcd"); }, listed,
         "output.hex: size differs from the manifest (4 bytes, the manifest says 3)"},
        {"the summary edited", [](const fs::path& d) { put(d / "summary.json", "{}"); }, listed,
         "summary.json: size differs"},
        {"a file removed", [](const fs::path& d) { fs::remove(d / "output.hex"); }, listed,
         "output.hex: missing or unreadable (the manifest lists it)"},
        {"the manifest removed", [](const fs::path& d) { fs::remove(d / "manifest.json"); }, listed,
         "manifest.json: missing (summary.json lists it)"},
        {"the manifest removed and unlisted (an earlier release's set)",
         [](const fs::path& d) { fs::remove(d / "manifest.json"); }, {"output.hex"}, ""},
        {"a file the summary lists and the manifest does not", [](const fs::path&) {},
         {"output.hex", "input.hex"}, "input.hex: summary.json lists it, the manifest does not"},
        {"a name that leaves the set",
         [](const fs::path& d) {
             // The size and digest are well formed, leaving the name as the reason to refuse the
             // entry.
             put(d / "manifest.json", "{\"tool\": \"fft-vectors\", \"files\": [{\"name\": \"../x\", \"bytes\": 0, "
                                      "\"sha256\": \"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\"}]}");
         },
         listed, "not the manifest of a vector set (an entry of name \"../x\""},
        {"a size that is no number",
         [](const fs::path& d) {
             // The quoted 3 equals the true size, so it is the type that is refused, not the
             // value.
             put(d / "manifest.json", "{\"tool\": \"fft-vectors\", \"files\": [{\"name\": \"output.hex\", "
                                      "\"bytes\": \"3\", \"sha256\": \"\"}]}");
         },
         listed, "\"bytes\" is a string, not a whole number"},
        {"no JSON", [](const fs::path& d) { put(d / "manifest.json", "{"); }, listed, "manifest.json: not JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir d;
        // Sealed before the change, so the manifest describes the old contents: "abd" keeps the 3
        // bytes and reaches the digest comparison, "abcd" already differs in size.
        sealed_set(d.path);
        c.change(d.path);
        const std::string said = damage(d.path, c.listed);
        // Whole sets need their own branch: find("") succeeds in every string and would accept any
        // damage.
        if (c.message.empty())
            EXPECT_EQ(said, "");
        else
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
}

}  // namespace
