// The whole-set commit: a set appears whole or not at all, with its
// manifest, an earlier set survives every failure, a page outside the set
// changes with it, and the lock keeps two runs apart without ever being left
// blocking by a run that died.
#include "batch/output_set.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct scratch_dir {
    fs::path path;
    scratch_dir()
    {
        char name[] = "/tmp/output-set-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~scratch_dir() { fs::remove_all(path); }
};

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every entry below `dir` (hidden ones too) with its contents; a link
// with what it points to; a set's manifest as there or not.
std::map<std::string, std::string> tree(const fs::path& dir)
{
    std::map<std::string, std::string> t;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().lexically_relative(dir).string();
        t[name] = e.is_symlink()                         ? "-> " + fs::read_symlink(e.path()).string()
                  : e.is_directory()                     ? "<dir>"
                  : e.path().filename() == "manifest.json" ? "<manifest>"
                                                           : read(e.path());
    }
    return t;
}

bool any_name(const std::string&) { return true; }
bool set_names(const std::string& name)
{
    return name == "a.hex" || name == "b.hex" || name == "page.svg" || name == "manifest.json";
}

// An earlier set of two files in d/out.
void earlier_set(const scratch_dir& d)
{
    fs::create_directory(d.path / "out");
    put(d.path / "out/a.hex", "earlier a\n");
    put(d.path / "out/b.hex", "earlier b\n");
}

bool start(output_set& s, const scratch_dir& d, std::string& error)
{
    return plan_output_set(s, (d.path / "out").string(), error) && claim_output_set(s, set_names, error);
}

TEST(output_set, commit_replaces_the_whole_set_and_leaves_nothing_beside_it)
{
    scratch_dir d;
    earlier_set(d);
    std::string error;
    {
        output_set s;
        ASSERT_TRUE(start(s, d, error)) << error;
        set_file* a = add_set_file(s, "a.hex", error);
        ASSERT_NE(a, nullptr) << error;
        write_text(*a, "new a\n");
        // Nothing of the new set is visible until the commit.
        EXPECT_EQ(read(d.path / "out/a.hex"), "earlier a\n");
        ASSERT_TRUE(commit_output_set(s, error)) << error;
    }
    // b.hex belonged to the earlier set only: it goes with it.
    EXPECT_EQ(tree(d.path), (std::map<std::string, std::string>{
                                {"out", "<dir>"}, {"out/a.hex", "new a\n"}, {"out/manifest.json", "<manifest>"}}));
}

TEST(output_set, a_set_that_is_not_committed_leaves_everything_as_it_was)
{
    scratch_dir d;
    earlier_set(d);
    put(d.path / "page.svg", "earlier page\n");
    const auto before = tree(d.path);
    std::string error;
    {
        output_set s;
        ASSERT_TRUE(start(s, d, error)) << error;
        write_text(*add_set_file(s, "a.hex", error), "new a\n");
        write_text(*add_linked_file(s, "page.svg", (d.path / "page.svg").string(), error), "new page\n");
        // Leaving the scope without a commit: the path an exception takes.
    }
    EXPECT_EQ(tree(d.path), before);
}

TEST(output_set, a_new_directory_and_its_parents_appear_only_with_the_set)
{
    scratch_dir d;
    std::string error;
    {
        output_set s;
        ASSERT_TRUE(plan_output_set(s, (d.path / "p/q/out").string(), error)) << error;
        ASSERT_TRUE(claim_output_set(s, any_name, error)) << error;
        add_set_file(s, "a.hex", error);
        discard_output_set(s);
    }
    EXPECT_TRUE(tree(d.path).empty());
    {
        output_set s;
        ASSERT_TRUE(plan_output_set(s, (d.path / "p/q/out").string(), error)) << error;
        ASSERT_TRUE(claim_output_set(s, any_name, error)) << error;
        write_text(*add_set_file(s, "a.hex", error), "a\n");
        ASSERT_TRUE(commit_output_set(s, error)) << error;
    }
    EXPECT_EQ(read(d.path / "p/q/out/a.hex"), "a\n");
    EXPECT_EQ(tree(d.path).size(), 5u);  // p, p/q, p/q/out, the file, the manifest: no lock, no temporary
}

TEST(output_set, a_link_that_cannot_take_its_place_leaves_everything_as_it_was)
{
    scratch_dir d;
    earlier_set(d);
    auto before = tree(d.path);
    std::string error;
    output_set s;
    ASSERT_TRUE(start(s, d, error)) << error;
    write_text(*add_set_file(s, "a.hex", error), "new a\n");
    write_text(*add_linked_file(s, "page.svg", (d.path / "page.svg").string(), error), "new page\n");
    // The page's name becomes a directory with a file in it after the run began.
    fs::create_directory(d.path / "page.svg");
    put(d.path / "page.svg/keep", "keep\n");
    before["page.svg"] = "<dir>";
    before["page.svg/keep"] = "keep\n";
    EXPECT_FALSE(commit_output_set(s, error));
    EXPECT_NE(error.find("page.svg"), std::string::npos) << error;
    EXPECT_EQ(tree(d.path), before);
}

TEST(output_set, a_held_lock_refuses_a_second_run_naming_the_holder)
{
    scratch_dir d;
    earlier_set(d);
    const fs::path lock = d.path / ".out.lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    ASSERT_EQ(::write(fd, "4242\n", 5), 5);
    const auto before = tree(d.path);
    std::string error;
    {
        output_set s;
        EXPECT_FALSE(start(s, d, error));
    }
    EXPECT_NE(error.find("process 4242"), std::string::npos) << error;
    EXPECT_NE(error.find("--out"), std::string::npos) << error;
    EXPECT_EQ(tree(d.path), before);
    ::close(fd);
}

TEST(output_set, what_a_killed_run_left_never_blocks_and_is_cleared)
{
    scratch_dir d;
    earlier_set(d);
    // A lock file nobody holds, and a staging directory of a dead run.
    put(d.path / ".out.lock", "999999\n");
    fs::create_directory(d.path / ".out.new-999999");
    put(d.path / ".out.new-999999/a.hex", "half a set\n");
    std::string error;
    output_set s;
    ASSERT_TRUE(start(s, d, error)) << error;
    write_text(*add_set_file(s, "a.hex", error), "new a\n");
    ASSERT_TRUE(commit_output_set(s, error)) << error;
    EXPECT_EQ(tree(d.path), (std::map<std::string, std::string>{
                                {"out", "<dir>"}, {"out/a.hex", "new a\n"}, {"out/manifest.json", "<manifest>"}}));
}

// A set whose page is shown outside it, at d/page.svg: what a run of the
// tool does, with the page named in the set or beside it.
void set_with_page(const scratch_dir& d, const std::string& a, const std::string& page, bool page_in_set)
{
    std::string error;
    output_set s;
    ASSERT_TRUE(start(s, d, error)) << error;
    write_text(*add_set_file(s, "a.hex", error), a);
    set_file* f = page_in_set ? add_set_file(s, "page.svg", error)
                              : add_linked_file(s, "page.svg", (d.path / "page.svg").string(), error);
    ASSERT_NE(f, nullptr) << error;
    write_text(*f, page);
    ASSERT_TRUE(commit_output_set(s, error)) << error;
}

TEST(output_set, a_page_outside_the_set_changes_with_the_one_swap)
{
    scratch_dir d;
    earlier_set(d);
    set_with_page(d, "first a\n", "first page\n", false);
    const std::map<std::string, std::string> first{{"out", "<dir>"},
                                                   {"out/a.hex", "first a\n"},
                                                   {"out/page.svg", "first page\n"},
                                                   {"out/manifest.json", "<manifest>"},
                                                   {"page.svg", "-> out/page.svg"}};
    EXPECT_EQ(tree(d.path), first);
    // The next run finds the page in the set through the link: the swap
    // alone changes what the link shows, and the link stays as it is.
    set_with_page(d, "second a\n", "second page\n", true);
    EXPECT_EQ(read(d.path / "page.svg"), "second page\n");
    EXPECT_EQ(tree(d.path).at("page.svg"), "-> out/page.svg");
}

TEST(output_set, a_page_of_an_earlier_release_is_replaced_by_the_link)
{
    scratch_dir d;
    earlier_set(d);
    put(d.path / "page.svg", "earlier page\n");
    set_with_page(d, "a\n", "new page\n", false);
    EXPECT_EQ(tree(d.path).at("page.svg"), "-> out/page.svg");
    EXPECT_EQ(read(d.path / "page.svg"), "new page\n");
}

TEST(output_set, a_link_placed_before_a_failed_commit_is_put_back)
{
    // A link to the page of another set is replaced by this run's before
    // the swap; a second link that cannot take its place fails the commit,
    // and the first shows what it showed before.
    scratch_dir d;
    earlier_set(d);
    fs::create_symlink("other/page.svg", d.path / "page.svg");
    auto before = tree(d.path);
    std::string error;
    output_set s;
    ASSERT_TRUE(start(s, d, error)) << error;
    write_text(*add_linked_file(s, "page.svg", (d.path / "page.svg").string(), error), "new page\n");
    ASSERT_NE(add_linked_file(s, "more.svg", (d.path / "more.svg").string(), error), nullptr) << error;
    fs::create_directory(d.path / "more.svg");
    put(d.path / "more.svg/keep", "keep\n");
    before["more.svg"] = "<dir>";
    before["more.svg/keep"] = "keep\n";
    EXPECT_FALSE(commit_output_set(s, error));
    EXPECT_NE(error.find("more.svg"), std::string::npos) << error;
    EXPECT_EQ(tree(d.path), before);
    EXPECT_EQ(tree(d.path).at("page.svg"), "-> other/page.svg");
}

TEST(output_set, an_earlier_set_moved_aside_by_a_killed_run_goes_back)
{
    // Where directories cannot be swapped in one step, the earlier set is
    // moved aside before the new one takes its name; a run killed between
    // the two renames leaves no set in place, and the earlier one beside it.
    scratch_dir d;
    earlier_set(d);
    fs::rename(d.path / "out", d.path / ".out.old-999999");
    std::string error;
    {
        output_set s;
        ASSERT_TRUE(start(s, d, error)) << error;
        EXPECT_EQ(read(d.path / "out/a.hex"), "earlier a\n");
        discard_output_set(s);
    }
    EXPECT_EQ(tree(d.path), (std::map<std::string, std::string>{
                                {"out", "<dir>"}, {"out/a.hex", "earlier a\n"}, {"out/b.hex", "earlier b\n"}}));
}

TEST(output_set, a_directory_with_files_of_its_own_is_not_taken)
{
    scratch_dir d;
    earlier_set(d);
    put(d.path / "out/notes.txt", "mine\n");
    const auto before = tree(d.path);
    std::string error;
    {
        output_set s;
        EXPECT_FALSE(start(s, d, error));
    }
    EXPECT_NE(error.find("notes.txt"), std::string::npos) << error;
    EXPECT_EQ(tree(d.path), before);
}

TEST(output_set, the_earlier_sets_permissions_carry_over)
{
    scratch_dir d;
    earlier_set(d);
    fs::permissions(d.path / "out", fs::perms(0750));
    std::string error;
    output_set s;
    ASSERT_TRUE(start(s, d, error)) << error;
    write_text(*add_set_file(s, "a.hex", error), "a\n");
    ASSERT_TRUE(commit_output_set(s, error)) << error;
    EXPECT_EQ(fs::status(d.path / "out").permissions(), fs::perms(0750));
}

}  // namespace
