#include "analysis/stream_area.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

// analysis/stream_area.json, built in (stream_area_data.cpp, made by CMake)
extern const char* const fft16_stream_area_json;

namespace {

// The sizes the counts follow, for one datapath:
//   0  1
//   1  adder bits, a rank: the butterfly's adders and registers, the post-adders
//   2  product register bits, a rank: the multipliers' rounding and cuts
//   3  16 x 16 multiplier tiles, a rank: the products' operands in pieces of
//      16 bits beside their sign (yosys maps a 17 x 17 signed product whose
//      operands are sign-extended halvings onto one SB_MAC16)
//   4  memory bits / 1024: the delay lines, the phase ROMs, the natural order's buffer
//      (the block RAMs themselves are counted, not fitted: stream_ram_blocks)
//   5  adder bits of the ranks that saturate or round (comparators, carries)
constexpr std::size_t sizes = 6;
using size_vector = std::array<double, sizes>;

// Which sizes each resource is fitted on.
constexpr std::array<bool, sizes> lut_sizes{true, true, true, false, true, true};
constexpr std::array<bool, sizes> flip_flop_sizes{true, true, true, false, true, true};
constexpr std::array<bool, sizes> multiplier_sizes{false, false, false, true, false, false};

int ceil_div(int a, int b) { return (a + b - 1) / b; }

// SB_RAM40_4K blocks of one memory of depth x width bits, as yosys maps it:
// the cheapest of the block's four shapes; a delay line shallower than 16
// words, or a phase ROM of fewer than 64, stays in logic (what the
// synthesised configurations show: 4-word delay lines and 46-word ROMs in
// logic, 16-word delay lines and 190-word ROMs in blocks).
int ram_blocks(double depth, int width)
{
    static constexpr int shapes[][2] = {{256, 16}, {512, 8}, {1024, 4}, {2048, 2}};
    int best = 0;
    for (const auto& shape : shapes) {
        const int blocks = static_cast<int>(std::ceil(depth / shape[0])) * ceil_div(width, shape[1]);
        best = best == 0 ? blocks : std::min(best, blocks);
    }
    return best;
}

int stream_ram_blocks(const datapath_config& c, int ranks, int adder)
{
    int blocks = 0;
    for (int r = 0; r < ranks; ++r) {
        const double s = static_cast<double>(c.points >> (2 * (r + 1)));
        const int in = r == 0 ? std::max(c.input_bits, adder) : adder;
        if (s >= 16)
            blocks += 3 * ram_blocks(s, 2 * in + 2);
        if (3 * s - 2 >= 64)
            blocks += ram_blocks(3 * s - 2, 2 * c.phase_bits + 1);
    }
    if (c.order == order_mode::natural)
        blocks += ram_blocks(c.points, 2 * adder + 2);
    return blocks;
}

size_vector sizes_of(const datapath_config& c)
{
    const datapath_formats f = formats_of(c);
    const int ranks = f.ranks, adder = f.registers.adder_bits, products = c.product == product_mode::four_multiply ? 4 : 3;
    // The multipliers' operands: data (adder bits) by a phase part or a phase pre-adder.
    const int phase_operand = c.product == product_mode::four_multiply ? c.phase_bits + 1 : f.registers.phase_adder_bits;
    double memory = 0;
    for (int r = 0; r < ranks; ++r) {
        const double s = static_cast<double>(c.points >> (2 * (r + 1)));
        const int in = r == 0 ? std::max(c.input_bits, adder) : adder;
        memory += 3 * s * (2 * in + 2) + (3 * s - 2) * (2 * c.phase_bits + 1);
    }
    if (c.order == order_mode::natural)
        memory += static_cast<double>(c.points) * (2 * adder + 2);
    const bool extra = c.overflow == overflow_mode::saturate || c.rounding != rounding_mode::truncate;
    return {1.0,
            static_cast<double>(ranks * adder),
            static_cast<double>(ranks * products * f.registers.multiplier_bits),
            static_cast<double>(ranks * products * ceil_div(adder - 1, 16) * ceil_div(phase_operand - 1, 16)),
            memory / 1024,
            extra ? static_cast<double>(ranks * adder) : 0.0};
}

// Least squares over the chosen sizes (normal equations, Gaussian
// elimination with partial pivoting; a size no configuration varies gets 0).
size_vector fit(const std::vector<size_vector>& x, const std::vector<double>& y, const std::array<bool, sizes>& use)
{
    std::vector<std::size_t> cols;
    for (std::size_t k = 0; k < sizes; ++k)
        if (use[k])
            cols.push_back(k);
    const std::size_t n = cols.size();
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t p = 0; p < n; ++p) {
            for (std::size_t q = 0; q < n; ++q)
                a[p][q] += x[i][cols[p]] * x[i][cols[q]];
            a[p][n] += x[i][cols[p]] * y[i];
        }
    for (std::size_t p = 0; p < n; ++p) {
        std::size_t pivot = p;
        for (std::size_t q = p + 1; q < n; ++q)
            if (std::fabs(a[q][p]) > std::fabs(a[pivot][p]))
                pivot = q;
        std::swap(a[p], a[pivot]);
        if (std::fabs(a[p][p]) < 1e-12)
            continue;
        for (std::size_t q = 0; q < n; ++q)
            if (q != p) {
                const double f = a[q][p] / a[p][p];
                for (std::size_t k = p; k <= n; ++k)
                    a[q][k] -= f * a[p][k];
            }
    }
    size_vector coefficients{};
    for (std::size_t p = 0; p < n; ++p)
        coefficients[cols[p]] = std::fabs(a[p][p]) < 1e-12 ? 0.0 : a[p][n] / a[p][p];
    return coefficients;
}

int evaluate(const size_vector& coefficients, const size_vector& x)
{
    double v = 0;
    for (std::size_t k = 0; k < sizes; ++k)
        v += coefficients[k] * x[k];
    return std::max(0, static_cast<int>(std::lround(v)));
}

datapath_config calibration_datapath(const nlohmann::json& d)
{
    datapath_config c;
    c.points = d.at("points").get<uint32_t>();
    c.input_bits = d.at("input_bits").get<int>();
    c.phase_bits = d.at("phase_bits").get<int>();
    c.adder_bits = d.at("adder_bits").get<int>();
    c.multiplier_bits = d.at("multiplier_bits").get<int>();
    const auto mode = [&](const char* field, auto& m) {
        if (!parse_mode(d.at(field).get<std::string>(), m))
            throw std::runtime_error(std::string("stream_area.json: a datapath's ") + field + " is no mode");
    };
    mode("scaling", c.scaling);
    mode("rounding", c.rounding);
    mode("overflow", c.overflow);
    mode("product", c.product);
    mode("direction", c.direction);
    mode("order", c.order);
    if (const datapath_error e = check_datapath(c))
        throw std::runtime_error("stream_area.json: " + e.message);
    return c;
}

struct stream_area_model {
    stream_area_fit fit;
    size_vector lut4, flip_flops, multipliers;
};

stream_area_model build_model()
{
    const nlohmann::json j = nlohmann::json::parse(fft16_stream_area_json);
    stream_area_model m;
    m.fit.source = j.at("source").get<std::string>();
    std::vector<size_vector> x;
    std::vector<int> blocks;
    std::vector<double> lut, ff, mul, ram;
    for (const nlohmann::json& c : j.at("configurations")) {
        const datapath_config d = calibration_datapath(c.at("datapath"));
        const datapath_formats f = formats_of(d);
        x.push_back(sizes_of(d));
        blocks.push_back(stream_ram_blocks(d, f.ranks, f.registers.adder_bits));
        const nlohmann::json& counts = c.at("ice40_up5k");
        lut.push_back(counts.at("lut").get<double>());
        ff.push_back(counts.at("ff").get<double>());
        mul.push_back(counts.at("mul").get<double>());
        ram.push_back(counts.at("bram").get<double>());
    }
    m.fit.configurations = x.size();
    m.lut4 = fit(x, lut, lut_sizes);
    m.flip_flops = fit(x, ff, flip_flop_sizes);
    m.multipliers = fit(x, mul, multiplier_sizes);

    const auto worst = [&](const size_vector& coefficients, const std::vector<double>& y) {
        double e = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (y[i] > 0)
                e = std::max(e, std::fabs(evaluate(coefficients, x[i]) - y[i]) / y[i]);
        return e;
    };
    m.fit.lut4_error = worst(m.lut4, lut);
    m.fit.flip_flop_error = worst(m.flip_flops, ff);
    m.fit.multiplier_error = worst(m.multipliers, mul);
    for (std::size_t i = 0; i < x.size(); ++i)
        if (ram[i] > 0)
            m.fit.ram_error = std::max(m.fit.ram_error, std::fabs(blocks[i] - ram[i]) / ram[i]);
    return m;
}

const stream_area_model& model()
{
    static const stream_area_model m = build_model();
    return m;
}

}  // namespace

stream_resources estimate_stream_resources(const datapath_config& config)
{
    stream_resources r;
    if (config.scaling == scaling_mode::block_float)
        return r;
    const stream_area_model& m = model();
    const size_vector x = sizes_of(config);
    r.buildable = true;
    r.lut4 = evaluate(m.lut4, x);
    r.flip_flops = evaluate(m.flip_flops, x);
    r.multipliers = evaluate(m.multipliers, x);
    const datapath_formats f = formats_of(config);
    r.ram = stream_ram_blocks(config, f.ranks, f.registers.adder_bits);
    return r;
}

const stream_area_fit& stream_area_calibration() { return model().fit; }
