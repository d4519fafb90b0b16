#include "batch/output_set.h"

#include "batch/set_manifest.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t buffer_bytes = std::size_t{1} << 20;

std::string describe(const std::string& what, const std::string& path, int err)
{
    // A short write or a failed close need not leave an error number; EIO then keeps the message
    // from ending in a success text.
    return "cannot " + what + " " + path + ": " + std::strerror(err ? err : EIO);
}

void note_failure(set_file& f)
{
    // The first failure is the one worth reporting, so later ones do not replace it. errno is read
    // here, so no other call may come between the failing one and this.
    if (!f.failed) {
        f.failed = true;
        f.error = errno;
    }
}

std::string pid_text() { return std::to_string(static_cast<long long>(::getpid())); }

fs::path parent_of(const std::string& target) { return fs::path(target).parent_path(); }
std::string name_of(const std::string& target) { return fs::path(target).filename().string(); }

bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The process id a lock file names, as text for a message.
std::string holder_of(int fd)
{
    // One byte is held back, so at most 31 are read. The holder may have locked the file without
    // having written its process id yet; empty or non-numeric text then gives the general wording.
    char buf[32] = {};
    const ssize_t got = ::pread(fd, buf, sizeof buf - 1, 0);
    std::string text(buf, got > 0 ? static_cast<std::size_t>(got) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return "another run";
    return "another run, process " + text;
}

// The lock is taken on the file the path names when the lock is granted: a
// holder removes its lock file before it lets go, so a run that waited on the
// removed file must try again on the new one.
bool take_lock(path_lock& l, const std::string& path, const std::string& what, const std::string& option,
               std::string& error)
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        // O_NOFOLLOW refuses a symbolic link under the lock's name, and O_CLOEXEC keeps the
        // descriptor, and with it the lock, from passing to a program started by this process.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            error = describe("create the lock file", path, errno);
            return false;
        }
        // The kernel drops this lock when its holder ends, however it ends, so a lock file left by
        // a killed run does not block the next one. LOCK_NB reports a busy set at once instead of
        // waiting.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK)
                error = what + " is being written by " + holder_of(fd) + " (lock file " + path +
                        "); wait for that run to end, or choose another " + option;
            else
                error = describe("lock", path, err);
            ::close(fd);
            return false;
        }
        struct stat held {}, named {};
        // Equal device and inode numbers show that the locked file is still the one under this
        // name; otherwise the lock would guard a file that no other run can open.
        if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
            held.st_ino != named.st_ino) {
            ::close(fd);
            continue;
        }
        const std::string pid = pid_text() + "\n";
        // Emptied first, since a shorter id would leave the tail of a longer one: 99 written over
        // 123456 would be followed by 456 on the next line.
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
            error = describe("write the lock file", path, errno);
            ::unlink(path.c_str());
            ::close(fd);
            return false;
        }
        l.path = path;
        l.fd = fd;
        return true;
    }
    error = "cannot lock " + path + ": it keeps being replaced";
    return false;
}

// The file is removed while the lock is still held. Removing it after the close could delete a
// lock file that another run had just taken. With fd at -1 a second call does nothing.
void release_lock(path_lock& l)
{
    if (l.fd < 0)
        return;
    ::unlink(l.path.c_str());
    ::close(l.fd);
    l.fd = -1;
}

// Linux swaps two directories in one step; where the file system cannot,
// the earlier set is moved aside and the new one renamed into its place.
bool exchange(const std::string& a, const std::string& b, bool& unsupported)
{
    unsupported = false;
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    // These two codes mean that the file system or the kernel lacks the exchange; the caller then
    // takes the two-step way. Other errors are real failures.
    unsupported = errno == EINVAL || errno == ENOSYS;
    return false;
}

bool make_missing_dirs(const fs::path& dir, const std::string& shown, std::vector<std::string>& made,
                       std::string& error)
{
    std::vector<fs::path> missing;
    fs::path p = dir;
    struct stat st {};
    while (::stat(p.c_str(), &st) != 0) {
        // Only a missing component lets the walk go on upwards; a refused permission, for
        // instance, ends it.
        if (errno != ENOENT || p == p.root_path()) {
            error = describe("create the output directory", shown, errno);
            return false;
        }
        missing.push_back(p);
        p = p.parent_path();
    }
    if (!S_ISDIR(st.st_mode)) {
        error = describe("create the output directory", shown, ENOTDIR);
        return false;
    }
    // The list runs from the innermost directory outwards, so it is walked backwards. With /a
    // present and /a/b/c wanted, it holds /a/b/c, /a/b, and /a/b is made first. Directories made
    // before a failure stay in `made` for the discard to remove.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0777) == 0)
            made.push_back(it->string());
        else if (errno != EEXIST) {  // made by a run beside this one: not ours to remove
            error = describe("create the output directory", shown, errno);
            return false;
        }
    }
    return true;
}

void remove_made_dirs(std::vector<std::string>& made)
{
    // Innermost first, as a parent can be removed only after its child.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        ::rmdir(it->c_str());  // only while empty: anything else is not ours
    made.clear();
}

// Staging directories of runs that were killed (the lock is ours, so no live
// run owns them). A set moved aside by the fallback swap, with no set in its
// place, is the earlier set: it goes back.
void clean_stale(const output_set& s)
{
    const fs::path parent = parent_of(s.target);
    // The staging prefix is a full path and is compared with whole entry paths, while `aside` is a
    // bare file name. Neither contains a process id, so leftovers of any earlier run match.
    const std::string prefix = staging_prefix_of(s.target);
    const std::string aside = "." + name_of(s.target) + ".old-";
    std::error_code ec;
    std::vector<fs::path> stale, moved;
    for (const fs::directory_entry& e : fs::directory_iterator(parent, ec)) {
        const std::string path = e.path().string();
        if (starts_with(path, prefix))
            stale.push_back(e.path());
        else if (starts_with(e.path().filename().string(), aside))
            moved.push_back(e.path());
    }
    // A run that ended between the two renames of the commit's fallback leaves this state: no
    // target, and the earlier set under its .old- name. Where the target exists, the sets moved
    // aside have been superseded.
    if (!moved.empty() && !fs::exists(s.target, ec))
        if (::rename(moved.front().c_str(), s.target.c_str()) == 0)
            moved.erase(moved.begin());
    for (const fs::path& p : stale)
        fs::remove_all(p, ec);
    for (const fs::path& p : moved)
        fs::remove_all(p, ec);
}

set_file* open_file(std::vector<std::unique_ptr<set_file>>& into, const std::string& name, const std::string& path,
                    const std::string& target, std::string& error)
{
    auto f = std::make_unique<set_file>();
    f->name = name;
    f->path = path;
    f->target = target;
    // A new file only: nothing the name may already stand for is written through.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    f->file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f->file) {
        error = describe("create", target, errno);
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    f->buffer = std::make_unique<char[]>(buffer_bytes);
    f->digest = std::make_unique<sha256_stream>();
    std::setvbuf(f->file, f->buffer.get(), _IOFBF, buffer_bytes);
    into.push_back(std::move(f));
    return into.back().get();
}

bool finish_file(set_file& f, bool sync)
{
    if (!f.failed && f.patch_offset >= 0) {
        if (std::fflush(f.file) != 0 || std::fseek(f.file, f.patch_offset, SEEK_SET) != 0)
            note_failure(f);
        else if (std::fwrite(f.patch.data(), 1, f.patch.size(), f.file) != f.patch.size())
            note_failure(f);
    }
    if (sync && !f.failed && (std::fflush(f.file) != 0 || ::fsync(::fileno(f.file)) != 0))
        note_failure(f);
    if (f.file && std::fclose(f.file) != 0)
        note_failure(f);
    f.file = nullptr;
    return !f.failed;
}

// A directory's entries on the disk: what a rename in it did survives a
// power loss.
bool sync_dir(const std::string& dir, std::string& error)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        error = describe("sync the directory", dir, errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

// The manifest, the last file of the set: every other file's size and
// digest, taken as it was written, or for a file patched after, from the
// file (on several threads).
bool write_manifest(const output_set& s, std::string& error)
{
    std::vector<std::string> patched;
    for (const auto& f : s.files)
        if (!f->digest)
            patched.push_back(f->name);
    std::vector<manifest_entry> measured, entries;
    if (!measure_files(s.staging, patched, s.threads, measured, error))
        return false;
    std::size_t next = 0;  // `measured` is in the order of `patched`
    for (const auto& f : s.files)
        entries.push_back(f->digest ? manifest_entry{f->name, f->bytes, f->digest->hex()} : measured[next++]);
    // Outside `s.files`: the manifest lists them, not itself.
    std::vector<std::unique_ptr<set_file>> own;
    const std::string target = s.target + "/" + manifest_file;
    set_file* f = open_file(own, manifest_file, s.staging + "/" + manifest_file, target, error);
    if (!f) {
        error = describe("write", target, errno);
        return false;
    }
    write_text(*f, manifest_text(entries, s.version));
    if (!finish_file(*f, s.sync)) {
        error = describe("write", target, f->error);
        return false;
    }
    return true;
}

// A link at its name, in one rename of a new link made beside it.
bool place_link(const std::string& text, const std::string& temporary, const std::string& path)
{
    ::unlink(temporary.c_str());
    if (::symlink(text.c_str(), temporary.c_str()) != 0)
        return false;
    if (::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    const int err = errno;
    ::unlink(temporary.c_str());
    errno = err;
    return false;
}

// The links of the set that go in before the swap (`before`) or after it.
bool place_links(output_set& s, bool before, std::string& error)
{
    for (set_link& l : s.links) {
        if (l.was_file == before)
            continue;
        if (!place_link(l.text, l.temporary, l.path)) {
            error = describe("place the link", l.path, errno);
            return false;
        }
        l.placed = true;
    }
    return true;
}

// Each name a placed link took holds what it held before the run.
void restore_links(output_set& s)
{
    for (set_link& l : s.links) {
        if (!l.placed)
            continue;
        if (l.was_link)
            place_link(l.earlier, l.temporary, l.path);
        else if (!l.was_file)
            ::unlink(l.path.c_str());
        l.placed = false;
    }
}

void close_all(std::vector<std::unique_ptr<set_file>>& files)
{
    // For files about to be deleted, so the result of closing them does not matter.
    for (auto& f : files) {
        if (f->file)
            std::fclose(f->file);
        f->file = nullptr;
    }
}

}  // namespace

std::string resolved_path(const std::string& path, std::string& error)
{
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    // Links and dots are resolved as far as the path exists, so different spellings of one
    // directory lead to the same lock file and the same staging names. On failure the result is
    // empty and `error` is set.
    if (!ec)
        p = fs::weakly_canonical(p, ec);
    if (ec) {
        error = "cannot resolve the path " + path + ": " + ec.message();
        return {};
    }
    if (!p.has_filename() && p != p.root_path())
        p = p.parent_path();  // "out/" is out
    return p.string();
}

std::string lock_path_of(const std::string& target)
{
    // Beside the target, not in it, because the directory itself is swapped: /data/out is locked
    // by /data/.out.lock.
    return (parent_of(target) / ("." + name_of(target) + ".lock")).string();
}

std::string staging_prefix_of(const std::string& target)
{
    // The same parent as the target, so that the final step can be a rename rather than a copy:
    // /data/out gives /data/.out.new-, and the process id follows.
    return (parent_of(target) / ("." + name_of(target) + ".new-")).string();
}

output_set::~output_set()
{
    if (!committed)
        discard_output_set(*this);
}

bool plan_output_set(output_set& s, const std::string& dir, std::string& error)
{
    // Planning only works out and checks paths; nothing is created until claim_output_set.
    s.dir = dir;
    s.target = resolved_path(dir, error);
    if (s.target.empty())
        return false;
    if (fs::path(s.target) == fs::path(s.target).root_path()) {
        error = "--out " + dir + " is the root directory; a set needs a directory of its own";
        return false;
    }
    // The set's directory is replaced as a whole: the working directory, or a
    // directory holding it, would leave the run (and the shell) inside the
    // removed earlier set.
    std::error_code ec;
    const std::string cwd = fs::current_path(ec).string();
    // The added slash keeps siblings apart: working in /data/out2 does not count as being inside
    // /data/out.
    if (!ec && (cwd == s.target || starts_with(cwd, s.target + "/"))) {
        error = "--out " + dir + " is the working directory or holds it; a set replaces its directory as a whole, "
                "so give it a directory of its own (e.g. --out vectors)";
        return false;
    }
    s.staging = staging_prefix_of(s.target) + pid_text();
    return true;
}

bool claim_output_set(output_set& s, const std::function<bool(const std::string& name)>& owned, std::string& error)
{
    // The lock file lies in the parent directory, which therefore has to exist before the lock can
    // be taken.
    if (!make_missing_dirs(parent_of(s.target), s.dir, s.made_dirs, error))
        return false;
    if (!take_lock(s.lock, lock_path_of(s.target), "the set " + s.dir, "--out", error)) {
        remove_made_dirs(s.made_dirs);
        return false;
    }
    // From here on the lock is held, so each refusal goes through the discard, which also removes
    // the staging directory and the parents made above.
    auto refuse = [&](const std::string& message) {
        error = message;
        discard_output_set(s);
        return false;
    };
    // Needs the lock, and has to precede the look at the target: it may put an earlier set back
    // there, which must then be checked and counted as existing.
    clean_stale(s);
    struct stat st {};
    mode_t mode = 0777;
    if (::lstat(s.target.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return refuse("the output path " + s.dir + " is not a directory");
        s.target_existed = true;
        // The permission bits with set-user-id, set-group-id and sticky, without the file type.
        mode = st.st_mode & 07777;
        std::error_code ec;
        std::vector<std::string> files;
        const auto foreign = [&](const std::string& name) {
            return refuse("the output directory " + s.dir + " holds " + name +
                          ", which is not a file of a vector set; a set replaces its directory as a whole, "
                          "so give --out a directory of its own (new, empty or holding an earlier set)");
        };
        // What is no file at all first: whether a file is a set's may take
        // reading the set's summary, which a folder in its place would hide.
        for (const fs::directory_entry& e : fs::directory_iterator(s.target, ec)) {
            // is_regular_file follows links, so a link to a file would pass without the second
            // test.
            if (!e.is_regular_file(ec) || e.is_symlink(ec))
                return foreign(e.path().filename().string());
            files.push_back(e.path().filename().string());
        }
        if (ec)
            return refuse(describe("read the output directory", s.dir, ec.value()));
        for (const std::string& name : files)
            if (!owned(name))
                return foreign(name);
    } else if (errno != ENOENT) {
        return refuse(describe("reach the output directory", s.dir, errno));
    }
    // Open to this user alone until the chmod below gives it the mode worked out for the set.
    if (::mkdir(s.staging.c_str(), 0700) != 0)
        return refuse(describe("create a directory beside", s.dir, errno));
    // An earlier set's permissions carry over; a new one takes the umask.
    if (!s.target_existed) {
        // The mask can be read only by setting it, which for a moment changes it for the whole
        // process, so no other thread should be creating files now. chmod ignores the mask, hence
        // the sum by hand: 0777 with mask 022 gives 0755.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0777 & ~mask;
    }
    if (::chmod(s.staging.c_str(), mode) != 0)
        return refuse(describe("set the permissions of", s.staging, errno));
    return true;
}

set_file* add_set_file(output_set& s, const std::string& name, std::string& error)
{
    // Written under the staging path; the target path serves the messages, since that is where the
    // file will be found after the commit.
    return open_file(s.files, name, s.staging + "/" + name, s.target + "/" + name, error);
}

bool hold_name(output_set& s, const std::string& path, std::string& error)
{
    path_lock lock;
    if (!take_lock(lock, lock_path_of(path), path, "--report", error))
        return false;
    s.outside_locks.push_back(lock);
    // A temporary of a killed run; the lock says no live run owns it.
    std::error_code ec;
    const std::string prefix = staging_prefix_of(path);
    for (const fs::directory_entry& e : fs::directory_iterator(parent_of(path), ec))
        if (starts_with(e.path().string(), prefix) && !e.is_directory(ec))
            fs::remove(e.path(), ec);
    return true;
}

set_file* add_linked_file(output_set& s, const std::string& name, const std::string& link, std::string& error)
{
    struct stat st {};
    const fs::path parent = parent_of(link);
    const int parent_error = ::stat(parent.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (parent_error != 0) {
        error = describe("write " + link + ": the directory", parent.string(), parent_error);
        return nullptr;
    }
    set_link l;
    l.path = link;
    if (::lstat(link.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = "cannot write " + link + ": it is a directory";
            return nullptr;
        }
        l.was_link = S_ISLNK(st.st_mode);
        l.was_file = !l.was_link;
        if (l.was_link) {
            std::error_code ec;
            l.earlier = fs::read_symlink(link, ec).string();
            if (ec) {
                error = "cannot read the link " + link + ": " + ec.message();
                return nullptr;
            }
        }
    }
    if (!hold_name(s, link, error))
        return nullptr;
    // Relative, so that the set and its page can move together.
    l.text = (fs::path(s.target) / name).lexically_relative(parent).string();
    if (l.text.empty())
        l.text = (fs::path(s.target) / name).string();
    l.temporary = staging_prefix_of(link) + pid_text();
    set_file* f = add_set_file(s, name, error);
    if (f)
        s.links.push_back(l);
    return f;
}

void write_bytes(set_file& f, const char* data, std::size_t size)
{
    if (f.failed)
        return;
    if (std::fwrite(data, 1, size, f.file) != size)
        note_failure(f);
    if (f.digest)
        f.digest->add(data, size);
    f.bytes += size;
}

std::string& set_text::of(set_file& f)
{
    // A linear search by address; a file's first use adds an empty text for it.
    for (auto& [file, bytes] : files)
        if (file == &f)
            return bytes;
    return files.emplace_back(&f, std::string()).second;
}

void write_set_text(set_text& t, set_file& f)
{
    for (auto& [file, bytes] : t.files)
        if (file == &f) {
            // The gathered text goes out in one call and the entry stays, empty, for the next
            // round. A file without an entry gets nothing.
            write_bytes(f, bytes.data(), bytes.size());
            bytes.clear();
        }
}

void reserve_patch(set_file& f, std::size_t width)
{
    f.digest.reset();
    if (!f.failed)
        std::fflush(f.file);
    f.patch_offset = std::ftell(f.file);
    f.patch.assign(width, ' ');
    write_text(f, f.patch);
}

// Only the text is prepared here; finish_file writes it. In a field of 10, the text 1234 becomes
// six blanks and 1234.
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
    for (auto& f : s.files)
        if (!finish_file(*f, s.sync) && error.empty())
            error = describe("write", f->target, f->error);
    // The set on the disk before it takes its name; the links that take a
    // name nothing or a link held before the swap, so that the swap changes
    // what they show.
    if (!error.empty() || !write_manifest(s, error) || (s.sync && !sync_dir(s.staging, error)) ||
        !place_links(s, true, error)) {
        discard_output_set(s);
        return false;
    }

    // The set: after this step the directory holds the new set, and `old`
    // the earlier one (if there was one).
    std::string old;
    bool unsupported = false, swapped = false;
    if (s.target_existed && exchange(s.staging, s.target, unsupported)) {
        old = s.staging;
        swapped = true;
    } else if (s.target_existed && unsupported) {
        old = parent_of(s.target) / ("." + name_of(s.target) + ".old-" + pid_text());
        if (::rename(s.target.c_str(), old.c_str()) != 0) {
            error = describe("move the earlier set aside in", s.dir, errno);
        } else if (::rename(s.staging.c_str(), s.target.c_str()) != 0) {
            error = describe("rename the finished set to", s.dir, errno);
            ::rename(old.c_str(), s.target.c_str());
        } else {
            swapped = true;
        }
    } else if (::renameat2(AT_FDCWD, s.staging.c_str(), AT_FDCWD, s.target.c_str(), RENAME_NOREPLACE) == 0 ||
               ((errno == EINVAL || errno == ENOSYS) && ::rename(s.staging.c_str(), s.target.c_str()) == 0)) {
        swapped = true;
    } else {
        error = describe("rename the finished set to", s.dir, errno);
    }
    if (!swapped) {
        discard_output_set(s);
        return false;
    }

    // A page of an earlier release, a file at the link's name, is replaced
    // after the swap, so that a failure leaves it as it was.
    if (!place_links(s, false, error)) {
        // The link cannot take its place: the earlier set goes back, so the
        // run leaves everything as it found it.
        if (!old.empty() && old == s.staging) {
            exchange(s.staging, s.target, unsupported);
        } else if (!old.empty()) {
            ::rename(s.target.c_str(), s.staging.c_str());
            ::rename(old.c_str(), s.target.c_str());
        } else {
            ::rename(s.target.c_str(), s.staging.c_str());
        }
        discard_output_set(s);
        return false;
    }
    std::error_code ec;
    if (!old.empty())
        fs::remove_all(old, ec);
    s.made_dirs.clear();
    s.files.clear();
    for (path_lock& l : s.outside_locks)
        release_lock(l);
    release_lock(s.lock);
    s.committed = true;
    // The swap and the links on the disk. Should that fail, the set is in
    // place all the same: only its durability is in doubt, and the run says so.
    bool synced = !s.sync || sync_dir(parent_of(s.target).string(), error);
    for (const set_link& l : s.links)
        synced = synced && (!s.sync || parent_of(l.path) == parent_of(s.target) ||
                            sync_dir(parent_of(l.path).string(), error));
    s.links.clear();
    if (!synced)
        error = "the set is in place, but " + error;
    return synced;
}

void discard_output_set(output_set& s)
{
    restore_links(s);
    close_all(s.files);
    for (const set_link& l : s.links)
        ::unlink(l.temporary.c_str());
    s.files.clear();
    s.links.clear();
    std::error_code ec;
    if (s.lock.fd >= 0 && !s.staging.empty())
        fs::remove_all(s.staging, ec);
    for (path_lock& l : s.outside_locks)
        release_lock(l);
    s.outside_locks.clear();
    release_lock(s.lock);
    remove_made_dirs(s.made_dirs);  // last: the lock file was in one of them
}
