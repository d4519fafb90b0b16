/*
 * Decides whether two of a run's files are really one, and words the refusal. The input, the
 * output and the fixed names are first resolved to targets, then compared pairwise; the first
 * match found is returned as a message, and an empty string means no match.
 */
#include "console/run_files.h"

#include <vector>

#include "formats/file_targets.h"

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

constexpr const char* same = " (one file, by name, hard link or symlink)";

}  // namespace

std::string run_file_collision(const std::string& input_name, int input_fd, const std::string& output_name)
{
    // Taken from the descriptor, so the comparison concerns the file actually being read, even if
    // its name has since come to lead elsewhere.
    const file_target input = target_of_open_file(input_fd);
    const file_target output = resolve_target(output_name);
    std::vector<file_target> fixed;
    for (const char* name : fixed_file_names)
        fixed.push_back(resolve_target(name));

    if (same_file(output, input))
        return "the output file " + quoted(output_name) + " is the input file " + quoted(input_name) + same +
               ": writing the spectrum would destroy the samples; name another output file";
    // fixed[k] was resolved from fixed_file_names[k], so the shared index gives the name to
    // report.
    for (std::size_t k = 0; k < fixed.size(); ++k) {
        if (same_file(input, fixed[k]))
            return "the input file " + quoted(input_name) + " is the fixed-name file " + quoted(fixed_file_names[k]) +
                   " that the run writes itself" + same + ": the run would replace the samples; copy them to "
                   "another name first";
        if (same_file(output, fixed[k]))
            return "the output file " + quoted(output_name) + " is the fixed-name file " +
                   quoted(fixed_file_names[k]) + " that the run writes itself" + same + "; name another output file";
    }
    // Starting k at j + 1 compares each pair once and no file with itself: 21 pairs for the seven
    // names.
    for (std::size_t j = 0; j < fixed.size(); ++j)
        for (std::size_t k = j + 1; k < fixed.size(); ++k)
            if (same_file(fixed[j], fixed[k]))
                return "the fixed-name files " + quoted(fixed_file_names[j]) + " and " + quoted(fixed_file_names[k]) +
                       " in the working directory are one file (a hard link or symlink), and the run writes both; "
                       "remove the link";
    return "";
}
