// The names a run reads and writes, checked against each other before
// anything is opened for writing: no run overwrites its own input, and no
// file of the run takes the place of another, whether two names are the same
// text or reach the same file through a link.
#pragma once

#include <string>
#include <vector>

struct run_paths {
    std::string input;                   // resolved; empty for a stimulus
    std::string set;                     // resolved directory of the set
    std::vector<std::string> set_names;  // the files this run writes into it
    std::string report;                  // resolved; empty: no report
};

// True when the report goes into the set's own directory (then it is a file
// of the set, under its own name).
bool report_in_set(const run_paths& p);

// False with a message naming the two clashing names and what to change.
// `shown_*` are the names as the user gave them.
bool check_run_paths(const run_paths& p, const std::string& shown_input, const std::string& shown_set,
                     const std::string& shown_report, std::string& error);
