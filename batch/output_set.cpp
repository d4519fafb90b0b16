#include "batch/output_set.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr std::size_t buffer_bytes = std::size_t{1} << 20;

std::string describe(const std::string& what, const std::string& path, int err)
{
    return "cannot " + what + " " + path + ": " + std::strerror(err ? err : EIO);
}

void note_failure(set_file& f)
{
    if (!f.failed) {
        f.failed = true;
        f.error = errno;
    }
}

}  // namespace

bool open_output_set(output_set& s, const std::string& dir, std::string& error)
{
    s.dir = dir.empty() ? "." : dir;
    std::error_code ec;
    std::filesystem::create_directories(s.dir, ec);
    if (ec) {
        error = "cannot create the output directory " + s.dir + ": " + ec.message();
        return false;
    }
    if (!std::filesystem::is_directory(s.dir, ec)) {
        error = "the output path " + s.dir + " is not a directory";
        return false;
    }
    return true;
}

set_file* add_set_file(output_set& s, const std::string& name, std::string& error)
{
    auto f = std::make_unique<set_file>();
    f->name = name;
    f->path = s.dir + "/" + name;
    f->temp_path = s.dir + "/." + name + "." + std::to_string(::getpid()) + ".tmp";
    f->file = std::fopen(f->temp_path.c_str(), "wb");
    if (!f->file) {
        error = describe("create", f->temp_path, errno);
        return nullptr;
    }
    f->buffer = std::make_unique<char[]>(buffer_bytes);
    std::setvbuf(f->file, f->buffer.get(), _IOFBF, buffer_bytes);
    s.files.push_back(std::move(f));
    return s.files.back().get();
}

set_file* add_scratch_file(output_set& s, const std::string& name, std::string& error)
{
    set_file* f = add_set_file(s, name, error);
    if (f)
        f->scratch = true;
    return f;
}

void write_bytes(set_file& f, const char* data, std::size_t size)
{
    if (f.failed)
        return;
    if (std::fwrite(data, 1, size, f.file) != size)
        note_failure(f);
}

void reserve_patch(set_file& f, std::size_t width)
{
    if (!f.failed)
        std::fflush(f.file);
    f.patch_offset = std::ftell(f.file);
    f.patch.assign(width, ' ');
    write_text(f, f.patch);
}

void set_patch(set_file& f, const std::string& text)
{
    // Right-aligned in the reserved field; a longer text is refused at commit.
    if (text.size() <= f.patch.size())
        f.patch = std::string(f.patch.size() - text.size(), ' ') + text;
    else
        f.patch = text;
}

bool commit_output_set(output_set& s, std::string& error)
{
    error.clear();
    for (auto& f : s.files) {
        if (!f->failed && f->patch_offset >= 0) {
            if (std::fflush(f->file) != 0 || std::fseek(f->file, f->patch_offset, SEEK_SET) != 0)
                note_failure(*f);
            else if (std::fwrite(f->patch.data(), 1, f->patch.size(), f->file) != f->patch.size())
                note_failure(*f);
        }
        if (f->file && std::fclose(f->file) != 0)
            note_failure(*f);
        f->file = nullptr;
        if (f->failed && error.empty())
            error = describe("write", f->path, f->error);
    }
    if (error.empty()) {
        for (auto& f : s.files)
            if (!f->scratch && std::rename(f->temp_path.c_str(), f->path.c_str()) != 0) {
                error = describe("rename the finished file to", f->path, errno);
                break;
            }
    }
    if (!error.empty()) {
        discard_output_set(s);
        return false;
    }
    for (auto& f : s.files)
        if (f->scratch)
            std::remove(f->temp_path.c_str());
    s.files.clear();
    return true;
}

void discard_output_set(output_set& s)
{
    for (auto& f : s.files) {
        if (f->file)
            std::fclose(f->file);
        f->file = nullptr;
        std::remove(f->temp_path.c_str());
    }
    s.files.clear();
}
