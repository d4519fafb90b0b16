// fft-rtl: the streaming core (rtl/stream/) for a datapath: its wrapper
// module with the datapath's parameters and each rank's phase-factor ROM,
// from the model's own plan. The files are made by batch/stream_core.h; this
// front end parses the options and writes them.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "batch/stream_core.h"
#include "batch/tool_options.h"
#include "fft/plan.h"
#include "fft_version.h"
#include "formats/datapath_file.h"

namespace {

// Refusals go to standard error, apart from the summary that standard output carries.
void complain(const std::string& message) { std::fprintf(stderr, "fft-rtl: %s\n", message.c_str()); }

// Joined by single spaces without quoting, beginning with the program's name as it was called; it
// is passed on in the request for the core's files.
std::string command_line(int argc, char** argv)
{
    std::string s;
    for (int k = 0; k < argc; ++k)
        s += (k ? " " : "") + std::string(argv[k]);
    return s;
}

// Every refusal of the datapath comes before the directory is made, so status 2 leaves the disk
// untouched. Status 1 begins with the directory and covers what fails from there on.
int run(int argc, char** argv)
{
    CLI::App app{"Writes the streaming core (rtl/stream/fft_stream.sv, one sample a clock, AXI4-Stream) for a "
                 "datapath into DIR: fft_stream_top.sv, the core with the datapath's widths and modes as its "
                 "parameters, and rank<r>.mem, the phase factors of each rank, from the model's plan of the "
                 "datapath (the words its products take), with datapath.toml, the description. Build it with "
                 "DIR/fft_stream_top.sv and rtl/stream/*.sv; rtl/stream/cosim.sh proves it against a vector set "
                 "of fft-vectors. The datapath is the default one unless --config FILE or the options of its "
                 "fields describe another, as for fft-vectors. Block floating point is refused: a rank would "
                 "hold a whole frame before it could choose its shift. Exit status: 0 the files written, 1 a file "
                 "could not be written, 2 a usage error or a datapath the core cannot take.",
                 "fft-rtl"};
    add_examples(app, {{"fft-rtl --points 1024 --out core1024", "the core of a 1024-point datapath, fft16's widths"},
                       {"fft-rtl --config my.toml --input-width 20 --out mycore",
                        "the core of the datapath of my.toml, taking 20-bit input parts"}});
    datapath_options dp;
    add_datapath_options(app, dp);
    std::string out;
    app.add_option("--out", out, "the directory of the files (made if it does not exist)")->required();
    // Zero means that the option was not given and the datapath's own input width holds. The range
    // check refuses a typed 0, so the two cannot be confused. The lower limit named in the help
    // depends on the datapath, which is not known while parsing; the width goes to
    // stream_core_refusal together with the configuration.
    int input_width = 0;
    app.add_option("--input-width", input_width,
                   "the core's input parts, from the datapath's input width (the default) to 32 bits: wider "
                   "words reach the first adders whole, as the model takes a set's widened samples")
        ->check(CLI::Range(1, 32));
    std::string rom_path;
    app.add_option("--rom-path", rom_path,
                   "the prefix $readmemh finds the ROM files by, rank r's being PREFIX<r>.mem (default: DIR/rank, "
                   "DIR made absolute)");
    // Declared before its option because capture_default_str copies the module name it holds at
    // that moment into the help text.
    stream_core_request request;
    app.add_option("--module", request.module, "the wrapper's module name")->capture_default_str();
    bool quiet = false;
    app.add_flag("--quiet", quiet, "no summary on standard output");
    app.set_version_flag("--version", FFT_VERSION);
    if (const std::optional<int> status = parse_tool_options(app, argc, argv))
        return *status;

    datapath_config config;
    std::string error;
    if (!resolve_datapath(dp, config, error)) {
        complain(error);
        return 2;
    }
    // An empty reason means that the core can take this datapath. Asked before the plan is built,
    // so a refused datapath costs no phase factors.
    if (const std::string why = stream_core_refusal(config, input_width); !why.empty()) {
        complain(why);
        return 2;
    }
    // Both the wrapper and the ROMs are made from this one plan, which keeps the parameters and
    // the phase factors in agreement.
    fft_plan plan;
    if (const datapath_error e = build_plan(config, plan)) {
        complain(e.message);
        return 2;
    }
    std::error_code ec;
    // Missing parent directories are made too, and an existing directory is no error. The call
    // returns false for an existing one, which is why the error code is tested and not the return
    // value.
    std::filesystem::create_directories(out, ec);
    if (ec) {
        complain(out + ": cannot make the directory: " + ec.message());
        return 1;
    }
    // The simulator may run in another directory, so the default prefix is absolute: --out
    // core1024 in /work gives /work/core1024/rank, and rank 0 is then found as
    // /work/core1024/rank0.mem. A prefix given by the user is kept as it is, even if relative.
    if (rom_path.empty())
        rom_path = (std::filesystem::absolute(out, ec) / "rank").string();
    // The module name is already in the request from the parser; these fields complete it, and
    // stream_core_top needs them all.
    request.input_width = input_width;
    request.rom_prefix = rom_path;
    request.version = std::string("fft-rtl ") + FFT_VERSION;
    request.command_line = command_line(argc, argv);

    const std::string dir = out + "/";
    // The texts are complete before finish_tool is asked to write a file.
    const std::string top = stream_core_top(plan, request), toml = datapath_toml(config);
    std::vector<std::string> roms, names;
    // The two lists run in step: roms[r] is the content of names[r]. A plan of 5 ranks gives
    // rank0.mem to rank4.mem, the same endings the default prefix leads to.
    for (uint32_t r = 0; r < plan.ranks; ++r) {
        roms.push_back(stream_core_rom(plan, static_cast<int>(r)));
        names.push_back(dir + "rank" + std::to_string(r) + ".mem");
    }
    std::vector<requested_file> files;
    const std::string top_name = dir + "fft_stream_top.sv", toml_name = dir + "datapath.toml";
    // The functions refer to top, toml and roms without copying them, so these must live until
    // finish_tool returns. In the loop below r is captured by value: each function needs its own
    // rank, and the loop variable is gone by the time it is called.
    files.push_back({top_name, [&] { return top; }});
    files.push_back({toml_name, [&] { return toml; }});
    for (std::size_t r = 0; r < roms.size(); ++r)
        files.push_back({names[r], [&, r] { return roms[r]; }});
    // The last ROM is numbered one less than the count of ranks. An input width of 0 is shown as
    // the datapath's own, so the line gives the width the core really takes.
    if (!quiet)
        std::printf("fft-rtl: the streaming core of %u points in %s: %s, rank0.mem .. rank%u.mem; %d-bit parts in, "
                    "%d out; latency %d clocks; build with rtl/stream/*.sv\n",
                    config.points, out.c_str(), request.module.c_str(), plan.ranks - 1,
                    input_width ? input_width : config.input_bits, plan.formats.registers.adder_bits,
                    stream_core_latency(config));
    return finish_tool("fft-rtl", files);
}

}  // namespace

// run's status passes through tool_main, and the last argument is advice for saving memory: the
// ROMs grow with N.
int main(int argc, char** argv) { return tool_main("fft-rtl", argc, argv, run, "a smaller N needs less"); }
