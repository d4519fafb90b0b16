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
    std::string report_link;             // the report's name, a link from outside the set into it; or empty
};

// True when the report goes into the set's own directory (then it is a file
// of the set, under its own name). A report elsewhere is a file of the set
// too, under the name of the report's file, shown at its name by a link.
bool report_in_set(const run_paths& p);

// p.report from the name given: resolved through links, unless it leads
// outside the set and is itself a symbolic link (the one an earlier run made
// into its set, or one of the user's): then the name, its folder resolved,
// since the run replaces the link and never writes through it. A link that
// leads into the set (the one an earlier run made) is p.report_link. False
// with the message when it cannot be resolved.
bool resolve_report(run_paths& p, const std::string& given, std::string& error);

// False with a message naming the two clashing names and what to change.
// `shown_*` are the names as the user gave them.
bool check_run_paths(const run_paths& p, const std::string& shown_input, const std::string& shown_set,
                     const std::string& shown_report, std::string& error);
