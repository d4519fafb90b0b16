// Configurations compared on the same frames: the figures of each as JSON
// and as a report page (a table, the error per bin and the per-frame SQNR of
// every configuration).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "analysis/configurations.h"
#include "analysis/figures_json.h"
#include "analysis/report.h"

struct compared_configuration {
    std::string name;  // where it came from: a file name, or "default"
    datapath_config config;
};

// Every configuration over the same frames, shared out among `threads`
// workers (0: every core); `done` counts finished ones.
std::vector<configuration_accuracy> compare_configurations(const std::vector<compared_configuration>& configs,
                                                           const design_frames& frames, unsigned threads,
                                                           std::atomic<std::size_t>* done = nullptr);

// The frames, then one record a configuration: its name, its description
// (datapath_json) and its figures.
figures_json_value comparison_json(const design_frames& frames, const std::vector<compared_configuration>& configs,
                                   const std::vector<configuration_accuracy>& results);

// The page: run description, the table of figures, the per-bin SNR and the
// per-frame SQNR spread of every configuration.
report_page comparison_report(const report_run& run, const design_frames& frames,
                              const std::vector<compared_configuration>& configs,
                              const std::vector<configuration_accuracy>& results);

// The frames' stimulus, N, count, amplitude and seed as JSON.
figures_json_value frames_json(const design_frames& frames);

// The figures as a text table, one row a configuration.
std::string comparison_table(const std::vector<compared_configuration>& configs,
                             const std::vector<configuration_accuracy>& results);

// The frames in words for a page or a table: "64 frames of random at 0.5, 1024 points, seed 1".
std::string frames_description(const design_frames& frames);
