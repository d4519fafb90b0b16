/*
 * Compares the names a run reads and writes in two ways: as resolved text, and by device and
 * inode, so that a second name for one file is caught as well. resolve_report settles p.report and
 * p.report_link first and needs p.set already filled in. check_run_paths then takes the finished
 * record and stops at the first clash, with a message built from the names as the user typed them.
 * Its answer holds for the file system as it was at the time of the call.
 */
#include "batch/run_paths.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include "batch/output_set.h"

namespace fs = std::filesystem;

namespace {

struct file_id {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
};

// stat follows links, so a link and its target give the same id. An empty or unreachable path
// gives exists = false, which same() never matches: two files that do not exist yet are not taken
// for one.
file_id id_of(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino};
}

bool same(const file_id& a, const file_id& b) { return a.exists && b.exists && a.dev == b.dev && a.ino == b.ino; }

bool inside(const std::string& path, const std::string& dir)
{
    // Compares text only, so both names must be resolved. The test for '/' keeps /w/set2/a out of
    // /w/set, and the directory itself does not count as inside.
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

std::string parent(const std::string& path) { return fs::path(path).parent_path().string(); }
std::string name(const std::string& path) { return fs::path(path).filename().string(); }

// Files the run creates or removes beside a target: its lock and temporaries.
bool is_workfile_of(const std::string& path, const std::string& target)
{
    return path == lock_path_of(target) || path.rfind(staging_prefix_of(target), 0) == 0;
}

// The files of the set's directory as it is now: an earlier set, replaced as a whole.
std::vector<file_id> ids_in(const std::string& dir)
{
    std::vector<file_id> ids;
    std::error_code ec;
    // With ec given, a directory that does not exist yet yields an empty list instead of an
    // exception. Subfolders are not descended into.
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
        ids.push_back(id_of(e.path().string()));
    return ids;
}

}  // namespace

bool report_in_set(const run_paths& p) { return !p.report.empty() && parent(p.report) == p.set; }

bool resolve_report(run_paths& p, const std::string& given, std::string& error)
{
    p.report = resolved_path(given, error);
    p.report_link.clear();
    struct stat st {};
    // A name that is no symbolic link, or does not exist yet, keeps its resolved form; false here
    // means only that the resolving failed.
    if (p.report.empty() || ::lstat(given.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return !p.report.empty();
    // A bare name such as r.html has an empty parent, so the current folder is resolved in its
    // place.
    const std::string folder = fs::path(given).parent_path().string();
    const std::string resolved = resolved_path(folder.empty() ? "." : folder, error);
    if (resolved.empty())
        return false;
    const std::string name = (fs::path(resolved) / fs::path(given).filename()).string();
    // p.report still holds the link's target here. If /w/r.html leads to /w/set/r.html, the target
    // stays p.report and /w/r.html becomes report_link; a link lying in the set itself leaves
    // report_link empty. If the target is not directly in the set, the link's own name becomes
    // p.report.
    if (report_in_set(p))
        p.report_link = parent(name) == p.set ? std::string() : name;
    else
        p.report = name;
    return true;
}

bool check_run_paths(const run_paths& p, const std::string& shown_input, const std::string& shown_set,
                     const std::string& shown_report, std::string& error)
{
    const std::vector<file_id> earlier = ids_in(p.set);
    auto in_earlier_set = [&](const file_id& id) {
        return std::any_of(earlier.begin(), earlier.end(), [&](const file_id& e) { return same(e, id); });
    };
    const file_id input = id_of(p.input);
    if (!p.input.empty()) {
        if (inside(p.input, p.set) || in_earlier_set(input)) {
            error = "--input " + shown_input + " is a file in the output directory " + shown_set +
                    ", which the run replaces as a whole; move it out of there, or choose another --out";
            return false;
        }
        if (is_workfile_of(p.input, p.set) || (!p.report.empty() && is_workfile_of(p.input, p.report))) {
            error = "--input " + shown_input + " is a lock or temporary file of this run; rename it";
            return false;
        }
    }
    if (p.report.empty())
        return true;
    const file_id report = id_of(p.report);
    // The text is compared too, because same() is false for a report that does not exist yet. For
    // a stimulus neither test can match: p.input is empty and p.report is not.
    if (p.report == p.input || same(report, input)) {
        error = "--report " + shown_report + " is the input file " + shown_input +
                "; the run never writes over its input, so name another file for the report";
        return false;
    }
    if (p.report == p.set) {
        error = "--report " + shown_report + " is the output directory " + shown_set + "; name a file for the report";
        return false;
    }
    // A report directly in the set clashes only with a name this run writes there, so the report
    // of an earlier run may be replaced. Outside the set, reaching a file of the earlier set is a
    // clash.
    const bool set_file_name = report_in_set(p) && std::find(p.set_names.begin(), p.set_names.end(),
                                                             name(p.report)) != p.set_names.end();
    if (set_file_name || (!report_in_set(p) && in_earlier_set(report))) {
        error = "--report " + shown_report + " is a file of the set in " + shown_set +
                ", which the set itself writes; name another file for the report";
        return false;
    }
    if (inside(p.report, p.set) && !report_in_set(p)) {
        error = "--report " + shown_report + " is in a folder inside the output directory " + shown_set +
                ", which the run replaces as a whole; put the report beside the set or directly in it";
        return false;
    }
    if (is_workfile_of(p.report, p.set)) {
        error = "--report " + shown_report + " is a lock or temporary file of the set; name another file";
        return false;
    }
    return true;
}
