#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/coe_files.h"
#include "phase/phase_table.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The ROM files as written by hand for the 16-point table.
const fs::path fixtures = fs::path(__FILE__).parent_path().parent_path() / "fixtures";

// Runs in a directory of its own: the ROM files have fixed names.
struct in_temp_dir {
    fs::path old = fs::current_path();
    fs::path dir;
    in_temp_dir()
    {
        std::string t = (fs::temp_directory_path() / "fft16-coe-XXXXXX").string();
        dir = mkdtemp(t.data());
        fs::current_path(dir);
    }
    ~in_temp_dir()
    {
        fs::current_path(old);
        fs::remove_all(dir);
    }
};

TEST(coe_files, corrected_table_gives_the_rom_files_and_uncorrected_entry_0_reads_7fff)
{
    const std::string cos_rom = slurp(fixtures / "cos1615b.coe");
    const std::string sin_rom = slurp(fixtures / "sin1615b.coe");
    ASSERT_FALSE(cos_rom.empty());
    in_temp_dir here;
    cmplx table[16];
    fill_phase_table(16, table, 1, 15);

    // Before the correction W^0's real part is the saturated 32767: 7fff in
    // the 15-bit word, where the corrected 32768 gives 0.
    write_coe_files(table, 16, 15);
    std::string uncorrected = cos_rom;
    const std::string first_word = "MemData=\n0,\n";
    uncorrected.replace(uncorrected.find(first_word), first_word.size(), "MemData=\n7fff,\n");
    EXPECT_EQ(slurp("cos1615b.coe"), uncorrected);
    EXPECT_EQ(slurp("sin1615b.coe"), sin_rom);

    apply_unity_correction(table, 15);
    write_coe_files(table, 16, 15);  // replaces both files
    EXPECT_EQ(slurp("cos1615b.coe"), cos_rom);
    EXPECT_EQ(slurp("sin1615b.coe"), sin_rom);
}

}  // namespace
