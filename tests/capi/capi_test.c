/* The C interface from a program compiled as C: worked values of the ROM and
 * the product, a butterfly and a frame worked out by hand (one with a wrapped
 * product), frames against the DFT, the error statuses, and calls from several
 * threads at once. Prints nothing unless a check fails. */
#include "fft16_capi.h"

#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

static int failures = 0;

#define CHECK(cond, ...)                                              \
    do {                                                              \
        if (!(cond)) {                                                \
            ++failures;                                               \
            fprintf(stderr, "%s:%d: %s: ", __FILE__, __LINE__, #cond); \
            fprintf(stderr, __VA_ARGS__);                             \
            fputc('\n', stderr);                                      \
        }                                                             \
    } while (0)

static const double pi = 3.14159265358979323846;

/* ROM entries from cos and sin of 2 pi k / 16 times 2^15, rounded: 30273.68
 * gives 30274; +1.0 saturates to 32767 except at W^0, held as 32768. */
static void test_phase_factors(void)
{
    static const struct { int32_t k, re, im; } rows[] = {
        {0, 32768, 0},      {1, 30274, -12540}, {2, 23170, -23170}, {4, 0, -32768},
        {8, -32768, 0},     {11, -12540, 30274}, {12, 0, 32767},    {15, 30274, 12540},
    };
    for (size_t n = 0; n < sizeof rows / sizeof rows[0]; ++n) {
        int32_t re = 1, im = 1;
        CHECK(fft16_phase_factor(rows[n].k, &re, &im) == FFT16_OK, "k %d", rows[n].k);
        CHECK(re == rows[n].re && im == rows[n].im, "k %d: (%d, %d)", rows[n].k, re, im);
    }
}

/* (0.5 + 0.25j) times W^1: exactly 18271.78 + 1298.54j in units of 2^-15;
 * the datapath's truncations give 18272 + 1298j. W^0 reproduces x. */
static void test_products(void)
{
    static const struct { int32_t wr, wi, xr, xi, yr, yi; } rows[] = {
        {30274, -12540, 16384, 8192, 18272, 1298},
        {32768, 0, 16384, 8192, 16384, 8192},
        {32768, 0, -32768, 32767, -32768, 32767},
        {0, -32768, 16384, 0, 0, -16384}, /* -j * 0.5 */
    };
    for (size_t n = 0; n < sizeof rows / sizeof rows[0]; ++n) {
        int32_t yr = 0, yi = 0;
        CHECK(fft16_cmplx_mul_3(rows[n].wr, rows[n].wi, rows[n].xr, rows[n].xi, &yr, &yi) == FFT16_OK, "row %zu", n);
        CHECK(yr == rows[n].yr && yi == rows[n].yi, "row %zu: (%d, %d)", n, yr, yi);
    }
}

/* Inputs 1, j, -1, -j at full scale all land in output 1, worked through the
 * two halved adder stages by hand: t1 = 65535 / 2 and t3 = 65535 / 2 give
 * 32767. Output 1 times W^1 overflows the 16-bit multiplier: xr (wr - wi) =
 * 32767 * (42814 / 2) / 2^14 = 42812 wraps to -22724, so re = -12540 - 22724. */
static const int32_t wrap_x_re[4] = {32767, 0, -32768, 0};
static const int32_t wrap_x_im[4] = {0, 32767, 0, -32768};

static void test_butterfly(void)
{
    static const int32_t want_re[4] = {-1, -35264, -1, 0}, want_im[4] = {-1, -12540, 1, 0};
    int32_t y_re[4], y_im[4];
    CHECK(fft16_butterfly(wrap_x_re, wrap_x_im, 1, 2, 3, 0, y_re, y_im) == FFT16_OK, "status");
    for (int k = 0; k < 4; ++k)
        CHECK(y_re[k] == want_re[k] && y_im[k] == want_im[k], "y%d = (%d, %d)", k, y_re[k], y_im[k]);

    /* With W^0 everywhere the products pass the core's outputs through: the
     * plain 4-point DFT / 4 of (0.5, 0.25, 0, 0.25) is 0.25, 0.125, 0, 0.125. */
    static const int32_t x_re[4] = {16384, 8192, 0, 8192}, x_im[4] = {0, 0, 0, 0};
    static const int32_t dft_re[4] = {8192, 4096, 0, 4096};
    CHECK(fft16_butterfly(x_re, x_im, 0, 0, 0, 1, y_re, y_im) == FFT16_OK, "status");
    for (int k = 0; k < 4; ++k)
        CHECK(y_re[k] == dft_re[k] && y_im[k] == 0, "y%d = (%d, %d)", k, y_re[k], y_im[k]);
}

typedef struct {
    int32_t re[16], im[16];
} frame;

static int32_t transform(const frame* in, int32_t mult_alg, frame* out, double* image_re, double* image_im,
                         int32_t* adder_wraps, int32_t* multiplier_wraps)
{
    return fft16_transform(in->re, in->im, mult_alg, out->re, out->im, image_re, image_im, adder_wraps,
                           multiplier_wraps);
}

/* The butterfly above, spread over the frame: samples 1, 5, 9, 13 are 1, j,
 * -1, -j, so X[k] = W^k (1 + j(-j)^k - (-1)^k - j j^k) / 16, which is W^k / 4
 * at k = 1, 5, 9, 13 and 0 elsewhere. Bins 1 and 5 carry the wrapped product,
 * 65536 / 4 = 16384 away from 8192 W^k; the rest is the truncation of the
 * halvings, worked through both ranks by hand. */
static frame wrap_frame(void)
{
    frame f;
    memset(&f, 0, sizeof f);
    for (int k = 0; k < 4; ++k) {
        f.re[1 + 4 * k] = wrap_x_re[k];
        f.im[1 + 4 * k] = wrap_x_im[k];
    }
    return f;
}

static const frame wrap_spectrum = {
    {-1, -8816, -1, 0, -1, -3135, 0, 0, 0, 8816, 0, 0, 0, 3135, 0, 0},
    {-1, -3135, 0, 0, 0, 8816, 0, 0, 0, 3135, 0, 0, 0, -8816, 0, 0},
};

static int frames_equal(const frame* a, const frame* b)
{
    return memcmp(a->re, b->re, sizeof a->re) == 0 && memcmp(a->im, b->im, sizeof a->im) == 0;
}

/* Frames whose spectrum is known in closed form: an impulse at sample m of
 * amplitude a has X[k] = a W^(mk) / 16. */
static frame impulse(int m, int32_t re, int32_t im)
{
    frame f;
    memset(&f, 0, sizeof f);
    f.re[m] = re;
    f.im[m] = im;
    return f;
}

static void test_frames(void)
{
    frame out;
    double image_re[16], image_im[16];
    int32_t adder = -1, mult = -1;

    const frame w = wrap_frame();
    CHECK(transform(&w, 0, &out, NULL, NULL, &adder, &mult) == FFT16_OK, "status");
    CHECK(frames_equal(&out, &wrap_spectrum), "wrap frame spectrum");
    CHECK(adder == 0 && mult == 1, "wraps %d %d", adder, mult);

    /* No state between calls: a quiet frame after the wrapped one reports no
     * wrap, and the wrapped one again gives the same words. */
    const frame quiet = impulse(0, 16384, 0);
    CHECK(transform(&quiet, 0, &out, NULL, NULL, &adder, &mult) == FFT16_OK, "status");
    CHECK(adder == 0 && mult == 0, "wraps %d %d", adder, mult);
    CHECK(transform(&w, 0, &out, NULL, NULL, &adder, &mult) == FFT16_OK, "status");
    CHECK(frames_equal(&out, &wrap_spectrum) && mult == 1, "wrap frame again");

    /* Samples beyond 16 bits meet 17-bit adders, which count modulo 2^17:
     * 40000 at samples 0 and 8 sums to 80000, which wraps to -51072, just as
     * -25536 twice sums to it without a wrap. Both give -25536 / 8 = -3192 in
     * the even bins, where 40000 / 8 = 5000 would be the linear result. */
    frame wide = impulse(0, 40000, 0), narrow = impulse(0, -25536, 0);
    wide.re[8] = 40000;
    narrow.re[8] = -25536;
    for (int n = 0; n < 2; ++n) {
        CHECK(transform(n == 0 ? &wide : &narrow, 0, &out, NULL, NULL, &adder, &mult) == FFT16_OK, "status");
        CHECK(adder == (n == 0 ? 1 : 0) && mult == 0, "%s: wraps %d %d", n == 0 ? "40000" : "-25536", adder, mult);
        for (int k = 0; k < 16; ++k)
            CHECK(out.re[k] == (k % 2 == 0 ? -3192 : 0) && out.im[k] == 0, "bin %d (%d, %d)", k, out.re[k], out.im[k]);
    }

    /* 0.5 at sample 0 is 1/32 in every bin, exactly (1024); the images too. */
    CHECK(transform(&quiet, 0, &out, image_re, image_im, NULL, NULL) == FFT16_OK, "status");
    for (int k = 0; k < 16; ++k) {
        CHECK(out.re[k] == 1024 && out.im[k] == 0, "bin %d (%d, %d)", k, out.re[k], out.im[k]);
        CHECK(image_re[k] == 1.0 / 32 && image_im[k] == 0.0, "bin %d image (%g, %g)", k, image_re[k], image_im[k]);
    }

    /* Off-zero impulses against the closed form, both product algorithms: the
     * bin order and the sign of the phase show here. Four halvings and the
     * products each lose under one unit: 4 units bound the words, and the
     * float images follow the exact value to single precision. */
    static const struct { int m; int32_t re, im; } rows[] = {{1, 16384, 0}, {3, 0, -20000}, {7, 32767, 32767}};
    for (size_t n = 0; n < sizeof rows / sizeof rows[0]; ++n) {
        for (int32_t alg = 0; alg <= 1; ++alg) {
            const frame f = impulse(rows[n].m, rows[n].re, rows[n].im);
            CHECK(transform(&f, alg, &out, image_re, image_im, NULL, NULL) == FFT16_OK, "status");
            for (int k = 0; k < 16; ++k) {
                const double a = -2 * pi * rows[n].m * k / 16;
                const double xr = (rows[n].re * cos(a) - rows[n].im * sin(a)) / 16;
                const double xi = (rows[n].re * sin(a) + rows[n].im * cos(a)) / 16;
                CHECK(fabs(out.re[k] - xr) <= 4 && fabs(out.im[k] - xi) <= 4, "m %d alg %d bin %d: (%d, %d) vs (%.2f, %.2f)",
                      rows[n].m, alg, k, out.re[k], out.im[k], xr, xi);
                CHECK(fabs(image_re[k] - xr / 32768) < 1e-6 && fabs(image_im[k] - xi / 32768) < 1e-6,
                      "m %d alg %d bin %d image", rows[n].m, alg, k);
            }
        }
    }
}

/* Every error returns its status and leaves the outputs as they were. */
static void test_errors(void)
{
    const frame f = impulse(0, 1, 0);
    frame big = f;
    big.im[15] = 65536;
    frame low = f;
    low.re[3] = -65537;
    frame out;
    memset(&out, 0x5a, sizeof out);
    const frame untouched = out;
    int32_t x[4] = {0, 0, 0, 0}, y[4] = {7, 7, 7, 7}, wide[4] = {0, 65536, 0, 0};
    int32_t a = 7, b = 7;

    static const char* const names[] = {"null input", "null output", "mult_alg 2", "mult_alg -1", "word 65536",
                                        "word -65537"};
    const int32_t got[] = {
        fft16_transform(NULL, f.im, 0, out.re, out.im, NULL, NULL, NULL, NULL),
        fft16_transform(f.re, f.im, 0, out.re, NULL, NULL, NULL, NULL, NULL),
        transform(&f, 2, &out, NULL, NULL, NULL, NULL),
        transform(&f, -1, &out, NULL, NULL, NULL, NULL),
        transform(&big, 0, &out, NULL, NULL, NULL, NULL),
        transform(&low, 0, &out, NULL, NULL, NULL, NULL),
    };
    const int32_t want[] = {FFT16_ERR_NULL, FFT16_ERR_NULL, FFT16_ERR_MULT_ALG, FFT16_ERR_MULT_ALG,
                            FFT16_ERR_RANGE, FFT16_ERR_RANGE};
    for (size_t n = 0; n < sizeof want / sizeof want[0]; ++n)
        CHECK(got[n] == want[n], "%s: %d (%s)", names[n], got[n], fft16_status_text(got[n]));
    CHECK(frames_equal(&out, &untouched), "outputs written by a failed transform");

    CHECK(fft16_butterfly(x, x, 0, 16, 0, 0, y, y) == FFT16_ERR_INDEX, "k2 16");
    CHECK(fft16_butterfly(x, x, -1, 0, 0, 0, y, y) == FFT16_ERR_INDEX, "k1 -1");
    CHECK(fft16_butterfly(x, x, 0, 0, 0, 3, y, y) == FFT16_ERR_MULT_ALG, "mult_alg 3");
    CHECK(fft16_butterfly(wide, x, 0, 0, 0, 0, y, y) == FFT16_ERR_RANGE, "x 65536");
    CHECK(fft16_butterfly(x, NULL, 0, 0, 0, 0, y, y) == FFT16_ERR_NULL, "null x_im");
    CHECK(y[0] == 7 && y[3] == 7, "outputs written by a failed butterfly");

    CHECK(fft16_cmplx_mul_3(32769, 0, 0, 0, &a, &b) == FFT16_ERR_RANGE, "w 32769");
    CHECK(fft16_cmplx_mul_3(0, 0, -65537, 0, &a, &b) == FFT16_ERR_RANGE, "x -65537");
    CHECK(fft16_cmplx_mul_3(0, 0, 0, 0, &a, NULL) == FFT16_ERR_NULL, "null y_im");
    CHECK(fft16_phase_factor(16, &a, &b) == FFT16_ERR_INDEX, "k 16");
    CHECK(fft16_phase_factor(0, NULL, &b) == FFT16_ERR_NULL, "null w_re");
    CHECK(a == 7 && b == 7, "outputs written by a failed call");
    CHECK(strcmp(fft16_status_text(12345), "unknown status") == 0, "unknown status text");
}

/* Plans. The 16-point plan computes what fft16_transform computes, word for
 * word, several frames a call; longer plans against the closed form of an
 * impulse; every refusal leaves the outputs as they were. */
static int32_t in_re[4096], in_im[4096], out_re[4096], out_im[4096];

static void test_plan_of_16_points(void)
{
    fftm_datapath d;
    fftm_datapath_init(&d);
    CHECK(d.size == sizeof d && d.points == 16, "defaults: size %u, points %u", d.size, d.points);
    fftm_plan* plan = NULL;
    CHECK(fftm_plan_create(&d, &plan) == FFTM_OK && plan != NULL, "16 points");
    CHECK(fftm_plan_points(plan) == 16, "points %d", fftm_plan_points(plan));

    frame in[3] = {wrap_frame(), impulse(3, 0, -20000), impulse(0, 40000, 0)};
    in[2].re[8] = 40000;
    for (int f = 0; f < 3; ++f)
        for (int k = 0; k < 16; ++k) {
            in_re[16 * f + k] = in[f].re[k];
            in_im[16 * f + k] = in[f].im[k];
        }
    double image_re[48], image_im[48];
    int32_t adder[3], mult[3];
    CHECK(fftm_transform(plan, 3, in_re, in_im, out_re, out_im, image_re, image_im, adder, mult) == FFTM_OK, "status");
    for (int f = 0; f < 3; ++f) {
        frame want;
        double want_re[16], want_im[16];
        int32_t want_adder, want_mult;
        transform(&in[f], 0, &want, want_re, want_im, &want_adder, &want_mult);
        for (int k = 0; k < 16; ++k) {
            CHECK(out_re[16 * f + k] == want.re[k] && out_im[16 * f + k] == want.im[k], "frame %d bin %d", f, k);
            CHECK(image_re[16 * f + k] == want_re[k] && image_im[16 * f + k] == want_im[k], "frame %d image %d", f, k);
        }
        CHECK(adder[f] == want_adder && mult[f] == want_mult, "frame %d wraps %d %d", f, adder[f], mult[f]);
    }
    /* The plan's ROM is fft16's. */
    for (int32_t k = 0; k < 16; ++k) {
        int32_t re = 1, im = 1, want_re = 2, want_im = 2;
        fft16_phase_factor(k, &want_re, &want_im);
        CHECK(fftm_phase_factor(plan, k, &re, &im) == FFTM_OK && re == want_re && im == want_im, "plan W^%d", k);
    }
    fftm_plan_destroy(plan);
}

static void test_longer_plans(void)
{
    static const int32_t lengths[] = {64, 256, 1024, 4096};
    for (size_t n = 0; n < sizeof lengths / sizeof lengths[0]; ++n) {
        const int32_t points = lengths[n];
        int ranks = 0;
        for (int32_t m = points; m > 1; m /= 4)
            ++ranks;
        fftm_datapath d;
        fftm_datapath_init(&d);
        d.points = (uint32_t)points;
        fftm_plan* plan = NULL;
        CHECK(fftm_plan_create(&d, &plan) == FFTM_OK && fftm_plan_points(plan) == points, "%d points", points);
        if (!plan)
            continue;
        /* 0.5 at sample 0 meets only W^0 and halvings of multiples of 4:
         * 16384 / N in every bin, exactly. */
        memset(in_re, 0, sizeof in_re);
        memset(in_im, 0, sizeof in_im);
        in_re[0] = 16384;
        int32_t adder = -1, mult = -1;
        CHECK(fftm_transform(plan, 1, in_re, in_im, out_re, out_im, NULL, NULL, &adder, &mult) == FFTM_OK, "status");
        CHECK(adder == 0 && mult == 0, "%d points: wraps %d %d", points, adder, mult);
        for (int32_t k = 0; k < points; ++k)
            CHECK(out_re[k] == 16384 / points && out_im[k] == 0, "%d points bin %d (%d, %d)", points, k, out_re[k],
                  out_im[k]);
        /* 0.5 at sample 1: 16384 W^k / N. Within the bound the unit tests
         * derive from the truncations, (R - 1) (4 sqrt 2 + 2.12 X / 2^15) +
         * sqrt 2 for an input of magnitude X, here 0.5 of full scale. */
        in_re[0] = 0;
        in_re[1] = 16384;
        CHECK(fftm_transform(plan, 1, in_re, in_im, out_re, out_im, NULL, NULL, NULL, NULL) == FFTM_OK, "status");
        const double bound = (ranks - 1) * (4 * sqrt(2.0) + 2.12 * 0.5) + sqrt(2.0);
        for (int32_t k = 0; k < points; ++k) {
            const double a = -2 * pi * k / points;
            const double er = out_re[k] - 16384 * cos(a) / points, ei = out_im[k] - 16384 * sin(a) / points;
            CHECK(sqrt(er * er + ei * ei) <= bound, "%d points bin %d: (%d, %d)", points, k, out_re[k], out_im[k]);
        }
        fftm_plan_destroy(plan);
    }

    /* The same through the DPI-C frame handle, a word a call: 0.5 at sample 1
     * gives the words of fftm_transform, and the inputs stay for the next
     * frame. */
    void* handle = NULL;
    CHECK(fftm_sv_frame_create(64, &handle) == FFTM_OK && handle != NULL, "sv 64 points");
    int32_t re = 7, im = 7;
    double image_re = 7, image_im = 7;
    CHECK(fftm_sv_get_output(handle, 0, &re, &im, &image_re, &image_im) == FFTM_ERR_INDEX, "output before any");
    CHECK(fftm_sv_set_input(handle, 1, 16384, 0) == FFTM_OK, "sv input");
    CHECK(fftm_sv_set_input(handle, 64, 0, 0) == FFTM_ERR_INDEX, "sv word 64");
    CHECK(fftm_sv_set_input(handle, 2, 65536, 0) == FFTM_ERR_RANGE, "sv word 65536");
    memset(in_re, 0, sizeof in_re);
    memset(in_im, 0, sizeof in_im);
    in_re[1] = 16384;
    double want_re[64], want_im[64];
    CHECK(fftm_transform(NULL, 1, in_re, in_im, out_re, out_im, NULL, NULL, NULL, NULL) == FFTM_ERR_NULL, "null");
    fftm_plan* p64 = NULL;
    fftm_datapath d;
    fftm_datapath_init(&d);
    d.points = 64;
    CHECK(fftm_plan_create(&d, &p64) == FFTM_OK, "64 points");
    CHECK(fftm_transform(p64, 1, in_re, in_im, out_re, out_im, want_re, want_im, NULL, NULL) == FFTM_OK, "64");
    for (int pass = 0; pass < 2; ++pass) {
        int32_t adder = -1, mult = -1;
        CHECK(fftm_sv_transform(handle, &adder, &mult) == FFTM_OK && adder == 0 && mult == 0, "sv transform");
        for (int k = 0; k < 64; ++k) {
            CHECK(fftm_sv_get_output(handle, k, &re, &im, &image_re, &image_im) == FFTM_OK, "sv output %d", k);
            CHECK(re == out_re[k] && im == out_im[k] && image_re == want_re[k] && image_im == want_im[k],
                  "pass %d sv bin %d: (%d, %d)", pass, k, re, im);
        }
    }
    CHECK(fftm_sv_get_output(handle, 64, &re, &im, &image_re, &image_im) == FFTM_ERR_INDEX, "sv bin 64");

    /* The 64-point ROM: W^0 the exact 1.0, the quarter points exact, every
     * other entry the rounded cosine and minus the sine, within half an LSB
     * and the single-precision rounding; the handle reads the plan's. */
    int32_t w_re = 7, w_im = 7;
    CHECK(fftm_phase_factor(p64, 64, &w_re, &w_im) == FFTM_ERR_INDEX && w_re == 7, "W^64");
    CHECK(fftm_phase_factor(p64, -1, &w_re, &w_im) == FFTM_ERR_INDEX && w_re == 7, "W^-1");
    CHECK(fftm_phase_factor(NULL, 0, &w_re, &w_im) == FFTM_ERR_NULL && w_re == 7, "null plan");
    CHECK(fftm_phase_factor(p64, 0, &w_re, NULL) == FFTM_ERR_NULL && w_re == 7, "null output");
    CHECK(fftm_sv_phase_factor(NULL, 0, &w_re, &w_im) == FFTM_ERR_NULL && w_re == 7, "sv null");
    CHECK(fftm_sv_phase_factor(handle, 64, &w_re, &w_im) == FFTM_ERR_INDEX && w_re == 7, "sv W^64");
    static const int32_t quarter[4][2] = {{32768, 0}, {0, -32768}, {-32768, 0}, {0, 32767}};
    for (int32_t k = 0; k < 64; ++k) {
        int32_t sv_re = 7, sv_im = 7;
        CHECK(fftm_phase_factor(p64, k, &w_re, &w_im) == FFTM_OK, "W^%d", k);
        CHECK(fftm_sv_phase_factor(handle, k, &sv_re, &sv_im) == FFTM_OK && sv_re == w_re && sv_im == w_im,
              "sv W^%d: (%d, %d)", k, sv_re, sv_im);
        if (k % 16 == 0) {
            CHECK(w_re == quarter[k / 16][0] && w_im == quarter[k / 16][1], "W^%d: (%d, %d)", k, w_re, w_im);
            continue;
        }
        const double a = 2 * pi * k / 64;
        CHECK(fabs(w_re - 32768 * cos(a)) <= 0.51 && fabs(w_im + 32768 * sin(a)) <= 0.51, "W^%d: (%d, %d)", k,
              w_re, w_im);
    }
    fftm_plan_destroy(p64);
    fftm_sv_frame_destroy(handle);

    /* Other phase-factor widths: the plan's own format, 2^(P-1) for 1.0;
     * at 32 bits W^0's real part 2^31 fits no int32_t, -1.0 still does. */
    fftm_plan* wide = NULL;
    d.phase_bits = 20;
    CHECK(fftm_plan_create(&d, &wide) == FFTM_OK, "20-bit phase factors");
    CHECK(fftm_phase_factor(wide, 0, &w_re, &w_im) == FFTM_OK && w_re == 524288 && w_im == 0, "P 20 W^0: %d", w_re);
    CHECK(fftm_phase_factor(wide, 16, &w_re, &w_im) == FFTM_OK && w_re == 0 && w_im == -524288, "P 20 W^16: %d",
          w_im);
    fftm_plan_destroy(wide);
    d.phase_bits = 32;
    CHECK(fftm_plan_create(&d, &wide) == FFTM_OK, "32-bit phase factors");
    w_re = w_im = 7;
    CHECK(fftm_phase_factor(wide, 0, &w_re, &w_im) == FFTM_ERR_WIDTH && w_re == 7 && w_im == 7, "P 32 W^0");
    CHECK(fftm_phase_factor(wide, 16, &w_re, &w_im) == FFTM_OK && w_re == 0 && w_im == INT32_MIN, "P 32 W^16: %d",
          w_im);
    fftm_plan_destroy(wide);
}

static void test_plan_errors(void)
{
    fftm_plan* const untouched = (fftm_plan*)&failures;
    fftm_plan* plan = untouched;
    fftm_datapath d;
    static const uint32_t refused[] = {0, 1, 4, 8, 32, 48, 128, 8192, 16384, 0xffffffffu};
    for (size_t n = 0; n < sizeof refused / sizeof refused[0]; ++n) {
        fftm_datapath_init(&d);
        d.points = refused[n];
        CHECK(fftm_plan_create(&d, &plan) == FFTM_ERR_POINTS, "points %u", refused[n]);
    }
    fftm_datapath_init(&d);
    d.size = 4;
    CHECK(fftm_plan_create(&d, &plan) == FFTM_ERR_SIZE, "size 4");

    /* A newer caller's description: fields beyond ours at zero are the
     * defaults; a set one is refused. */
    struct {
        fftm_datapath known;
        uint32_t later_field;
    } newer;
    memset(&newer, 0, sizeof newer);
    fftm_datapath_init(&newer.known);
    newer.known.size = sizeof newer;
    newer.known.points = 256;
    newer.later_field = 1;
    CHECK(fftm_plan_create(&newer.known, &plan) == FFTM_ERR_SIZE, "a later field set");
    CHECK(plan == untouched, "plan written by a failed create");
    newer.later_field = 0;
    CHECK(fftm_plan_create(&newer.known, &plan) == FFTM_OK && fftm_plan_points(plan) == 256, "a later field at 0");

    CHECK(fftm_plan_create(NULL, &plan) == FFTM_ERR_NULL, "null datapath");
    CHECK(fftm_plan_create(&d, NULL) == FFTM_ERR_NULL, "null plan");
    CHECK(fftm_plan_points(NULL) == FFTM_ERR_NULL, "points of null");

    memset(in_re, 0, sizeof in_re);
    memset(in_im, 0, sizeof in_im);
    memset(out_re, 0x5a, sizeof out_re);
    in_im[2 * 256 - 1] = -65537; /* the last word of the second frame */
    int32_t adder[2] = {7, 7};
    CHECK(fftm_transform(plan, 2, in_re, in_im, out_re, out_im, NULL, NULL, adder, NULL) == FFTM_ERR_RANGE, "range");
    CHECK(fftm_transform(NULL, 1, in_re, in_im, out_re, out_im, NULL, NULL, NULL, NULL) == FFTM_ERR_NULL, "null plan");
    CHECK(fftm_transform(plan, 1, in_re, NULL, out_re, out_im, NULL, NULL, NULL, NULL) == FFTM_ERR_NULL, "null in_im");
    CHECK(out_re[0] == 0x5a5a5a5a && adder[0] == 7, "outputs written by a failed transform");
    CHECK(fftm_transform(plan, 0, in_re, in_im, out_re, out_im, NULL, NULL, NULL, NULL) == FFTM_OK, "no frames");
    CHECK(out_re[0] == 0x5a5a5a5a, "outputs written for no frames");
    fftm_plan_destroy(plan);
    fftm_plan_destroy(NULL);

    void* handle = &failures;
    CHECK(fftm_sv_frame_create(-16, &handle) == FFTM_ERR_POINTS && handle == &failures, "sv -16 points");
    CHECK(fftm_sv_frame_create(48, &handle) == FFTM_ERR_POINTS && handle == &failures, "sv 48 points");
    CHECK(strcmp(fftm_status_text(FFTM_ERR_POINTS), "points is not a power of 4 from 16 to 4096") == 0, "text");
    CHECK(strcmp(fftm_status_text(12345), "unknown status") == 0, "unknown status text");
}

/* Threads interleaving the wrapped and the quiet frame: a wrap record or an
 * address-generator count shared between calls would show in the words or
 * the counts. */
static void* worker(void* arg)
{
    int* bad = (int*)arg;
    const frame w = wrap_frame(), quiet = impulse(2, -16384, 8192);
    for (int n = 0; n < 200; ++n) {
        frame out;
        int32_t adder = -1, mult = -1;
        const int wrapped = n % 2 == 0;
        transform(wrapped ? &w : &quiet, 0, &out, NULL, NULL, &adder, &mult);
        if (mult != (wrapped ? 1 : 0) || adder != 0 || (wrapped && !frames_equal(&out, &wrap_spectrum)))
            ++*bad;
    }
    return NULL;
}

/* One plan, read by every thread at once: each runs the same frame and must
 * get the words a single call got. */
typedef struct {
    const fftm_plan* plan;
    const int32_t* re;
    const int32_t* im;
    const int32_t* want;
    int bad;
} plan_job;

static void* plan_worker(void* arg)
{
    plan_job* job = (plan_job*)arg;
    int32_t re[256], im[256];
    for (int n = 0; n < 100; ++n) {
        if (fftm_transform(job->plan, 1, job->re, job->im, re, im, NULL, NULL, NULL, NULL) != FFTM_OK ||
            memcmp(re, job->want, sizeof re) != 0)
            ++job->bad;
    }
    return NULL;
}

static void test_threads_share_a_plan(void)
{
    fftm_datapath d;
    fftm_datapath_init(&d);
    d.points = 256;
    fftm_plan* plan = NULL;
    CHECK(fftm_plan_create(&d, &plan) == FFTM_OK, "256 points");
    static int32_t re[256], im[256], want_re[256], want_im[256];
    for (int k = 0; k < 256; ++k) {
        re[k] = (k * 7919) % 20000 - 10000;
        im[k] = (k * 104729) % 20000 - 10000;
    }
    CHECK(fftm_transform(plan, 1, re, im, want_re, want_im, NULL, NULL, NULL, NULL) == FFTM_OK, "status");
    pthread_t t[4];
    plan_job jobs[4];
    for (int k = 0; k < 4; ++k) {
        jobs[k] = (plan_job){plan, re, im, want_re, 0};
        CHECK(pthread_create(&t[k], NULL, plan_worker, &jobs[k]) == 0, "thread %d", k);
    }
    for (int k = 0; k < 4; ++k) {
        pthread_join(t[k], NULL);
        CHECK(jobs[k].bad == 0, "thread %d: %d wrong frames", k, jobs[k].bad);
    }
    fftm_plan_destroy(plan);
}

static void test_threads(void)
{
    pthread_t t[4];
    int bad[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k)
        CHECK(pthread_create(&t[k], NULL, worker, &bad[k]) == 0, "thread %d", k);
    for (int k = 0; k < 4; ++k) {
        pthread_join(t[k], NULL);
        CHECK(bad[k] == 0, "thread %d: %d wrong frames", k, bad[k]);
    }
}

/* Every field of the description has its default from fftm_datapath_init;
 * a fault is a status and a message that names the field. */
static void test_datapath_descriptions(void)
{
    fftm_datapath d;
    fftm_datapath_init(&d);
    CHECK(d.size == sizeof d && d.points == 16 && d.input_bits == 16 && d.phase_bits == 16 && d.adder_bits == 0 &&
              d.multiplier_bits == 0 && d.scaling == FFTM_SCALING_HALVE && d.rounding == FFTM_ROUNDING_TRUNCATE &&
              d.overflow == FFTM_OVERFLOW_WRAP && d.product == FFTM_PRODUCT_3_MULTIPLY &&
              d.direction == FFTM_DIRECTION_FORWARD && d.order == FFTM_ORDER_NATURAL,
          "defaults");
    char message[256];
    CHECK(fftm_datapath_check(&d, message, sizeof message) == FFTM_OK && message[0] == '\0', "default: %s", message);

    static const struct {
        const char* what;
        int field; /* which field is set */
        int32_t value;
        int32_t status;
        const char* message;
    } rows[] = {
        {"points", 0, 48, FFTM_ERR_POINTS, "points: 48 is not a power of 4 from 16 to 4096"},
        {"input bits", 1, 40, FFTM_ERR_CONFIG, "input_bits: 40 is outside 8 to 32 bits"},
        {"rounding", 2, 3, FFTM_ERR_CONFIG, "rounding: 3 is not one of truncate, half-up, convergent (numbered from 0)"},
        {"order", 3, -2, FFTM_ERR_CONFIG, "order: -2 is not one of natural, digit-reversed (numbered from 0)"},
        {"schedule without its scaling", 4, 2, FFTM_ERR_CONFIG,
         "scaling: a schedule (0,2) is given beside the scaling halve; a schedule is a scaling of its own"},
        {"schedule beyond the ranks", 5, 1, FFTM_ERR_CONFIG,
         "scaling: the schedule 2,2,0,0,1 has 5 shifts, but 16 points have 2 ranks: give one shift (0, 1 or 2) a rank"},
    };
    for (size_t n = 0; n < sizeof rows / sizeof rows[0]; ++n) {
        fftm_datapath_init(&d);
        switch (rows[n].field) {
        case 0: d.points = (uint32_t)rows[n].value; break;
        case 1: d.input_bits = rows[n].value; break;
        case 2: d.rounding = rows[n].value; break;
        case 3: d.order = rows[n].value; break;
        case 4: d.schedule[1] = rows[n].value; break;
        case 5:
            d.scaling = FFTM_SCALING_SCHEDULE;
            d.schedule[0] = d.schedule[1] = 2;
            d.schedule[4] = rows[n].value;
            break;
        }
        CHECK(fftm_datapath_check(&d, message, sizeof message) == rows[n].status, "%s", rows[n].what);
        CHECK(strcmp(message, rows[n].message) == 0, "%s: %s", rows[n].what, message);
        fftm_plan* plan = NULL;
        CHECK(fftm_plan_create(&d, &plan) == rows[n].status && plan == NULL, "%s: a plan", rows[n].what);
    }
    /* A short buffer takes what fits; no buffer at all is allowed. */
    fftm_datapath_init(&d);
    d.input_bits = 40;
    CHECK(fftm_datapath_check(&d, message, 11) == FFTM_ERR_CONFIG && strcmp(message, "input_bits") == 0, "%s",
          message);
    CHECK(fftm_datapath_check(&d, NULL, 0) == FFTM_ERR_CONFIG, "no message buffer");
    CHECK(fftm_datapath_check(NULL, message, sizeof message) == FFTM_ERR_NULL, "null description");

    /* A caller built against the first header knows size and points only:
     * every later field takes its default. */
    fftm_datapath_init(&d);
    d.input_bits = 999; /* beyond that caller's size: never read */
    d.size = 8;
    d.points = 64;
    fftm_plan* plan = NULL;
    CHECK(fftm_plan_create(&d, &plan) == FFTM_OK && fftm_plan_points(plan) == 64, "an older caller");
    fftm_formats f;
    CHECK(fftm_plan_formats(plan, &f) == FFTM_OK, "formats");
    CHECK(f.input_bits == 16 && f.fraction_bits == 15 && f.phase_bits == 16 && f.phase_fraction_bits == 15 &&
              f.adder_bits == 17 && f.multiplier_bits == 16 && f.word_bits == 32 && f.exponent == 6,
          "formats of the default: %d %d %d %d", f.adder_bits, f.multiplier_bits, f.word_bits, f.exponent);
    fftm_plan_destroy(plan);
}

/* Samples 0 and 8 of 65535 (beyond full scale, as 17-bit words may be) meet
 * in the first adder of butterfly 0: x0 + x2 = 131070. Wrapped to 17 bits it
 * is -2, halved -1; saturated 65535, halved 32767; the second stage halves
 * again (-1, 16383) into outputs 0 and 2 (W^0), and rank 1 spreads each
 * over its butterfly's four outputs, halving twice: -1 or 4095 in bins 0, 4,
 * 8, 12 (from place 0) and 2, 6, 10, 14 (from place 8). The exact spectrum
 * is 8191.875 in every even bin: saturation holds full scale. */
static void test_saturation(void)
{
    int32_t re[16] = {0}, im[16] = {0}, y_re[16], y_im[16], adder = -1, mult = -1;
    re[0] = re[8] = 65535;
    for (int sat = 0; sat < 2; ++sat) {
        fftm_datapath d;
        fftm_datapath_init(&d);
        d.overflow = sat ? FFTM_OVERFLOW_SATURATE : FFTM_OVERFLOW_WRAP;
        fftm_plan* plan = NULL;
        CHECK(fftm_plan_create(&d, &plan) == FFTM_OK, "plan");
        CHECK(fftm_transform(plan, 1, re, im, y_re, y_im, NULL, NULL, &adder, &mult) == FFTM_OK, "transform");
        CHECK(adder == 1 && mult == 0, "%s: %d adder, %d multiplier events", sat ? "saturate" : "wrap", adder, mult);
        for (int k = 0; k < 16; ++k) {
            const int32_t want = k % 2 == 0 ? (sat ? 4095 : -1) : 0;
            CHECK(y_re[k] == want && y_im[k] == 0, "%s bin %d: (%d, %d)", sat ? "saturate" : "wrap", k, y_re[k],
                  y_im[k]);
        }
        fftm_plan_destroy(plan);
    }
}

/* Block floating point on an impulse of 0.5 at sample 0 (16384, 15
 * magnitude bits): rank 0's sums could reach 4 * 2^15, beyond full scale, so
 * it shifts by 2 and leaves 4096 (13 bits) in places 0, 4, 8, 12; rank 1's
 * reach 4 * 2^13 <= 2^15 and it does not shift. Every bin is 4096 with the
 * exponent 2: 4096 * 2^2 = 16384, the DFT. The halving datapath gives 1024
 * with its fixed exponent 4. Unscaled, a constant frame of 8192 gives
 * 16 * 8192 in bin 0, in a 22-bit register. */
static void test_scalings(void)
{
    int64_t re[16] = {0}, im[16] = {0}, y_re[16], y_im[16];
    int32_t exponent = -1, adder = -1, mult = -1;
    re[0] = 16384;
    fftm_datapath d;
    fftm_datapath_init(&d);
    d.scaling = FFTM_SCALING_BLOCK_FLOAT;
    fftm_plan* plan = NULL;
    CHECK(fftm_plan_create(&d, &plan) == FFTM_OK, "block float");
    fftm_formats f;
    fftm_plan_formats(plan, &f);
    CHECK(f.adder_bits == 18 && f.multiplier_bits == 18 && f.exponent == -1, "block float formats");
    CHECK(fftm_transform64(plan, 1, re, im, y_re, y_im, NULL, NULL, &adder, &mult, &exponent) == FFTM_OK, "bfp");
    CHECK(exponent == 2 && adder == 0 && mult == 0, "exponent %d", exponent);
    for (int k = 0; k < 16; ++k)
        CHECK(y_re[k] == 4096 && y_im[k] == 0, "bfp bin %d: (%lld, %lld)", k, (long long)y_re[k], (long long)y_im[k]);
    fftm_plan_destroy(plan);

    fftm_datapath_init(&d);
    CHECK(fftm_plan_create(&d, &plan) == FFTM_OK, "halving");
    CHECK(fftm_transform64(plan, 1, re, im, y_re, y_im, NULL, NULL, NULL, NULL, &exponent) == FFTM_OK, "halving");
    CHECK(exponent == 4 && y_re[5] == 1024 && y_im[5] == 0, "halving: exponent %d, bin 5 %lld", exponent,
          (long long)y_re[5]);
    fftm_plan_destroy(plan);

    int32_t c_re[16], c_im[16] = {0}, o_re[16], o_im[16];
    for (int k = 0; k < 16; ++k)
        c_re[k] = 8192;
    fftm_datapath_init(&d);
    d.scaling = FFTM_SCALING_UNSCALED;
    CHECK(fftm_plan_create(&d, &plan) == FFTM_OK, "unscaled");
    fftm_plan_formats(plan, &f);
    CHECK(f.adder_bits == 22 && f.exponent == 0, "unscaled formats: %d", f.adder_bits);
    CHECK(fftm_transform(plan, 1, c_re, c_im, o_re, o_im, NULL, NULL, NULL, NULL) == FFTM_OK, "unscaled");
    for (int k = 0; k < 16; ++k)
        CHECK(o_re[k] == (k == 0 ? 16 * 8192 : 0) && o_im[k] == 0, "unscaled bin %d: %d", k, o_re[k]);
    fftm_plan_destroy(plan);
}

/* 32-bit samples, unscaled, at 4096 points: 46-bit registers, 64-bit words.
 * The 32-bit call refuses the plan; the 64-bit one gives 4096 times a
 * constant in bin 0. Inverse and digit-reversed order on the way. */
static int64_t wide_re[4096], wide_im[4096], wide_out_re[4096], wide_out_im[4096];

static void test_wide_words(void)
{
    fftm_datapath d;
    fftm_datapath_init(&d);
    d.points = 4096;
    d.input_bits = 32;
    d.scaling = FFTM_SCALING_UNSCALED;
    fftm_plan* plan = NULL;
    CHECK(fftm_plan_create(&d, &plan) == FFTM_OK, "wide plan");
    fftm_formats f;
    fftm_plan_formats(plan, &f);
    CHECK(f.adder_bits == 46 && f.word_bits == 64 && f.fraction_bits == 31, "wide formats %d", f.adder_bits);
    CHECK(fftm_transform(plan, 1, in_re, in_im, out_re, out_im, NULL, NULL, NULL, NULL) == FFTM_ERR_WIDTH,
          "32-bit words through a 64-bit plan");
    for (int k = 0; k < 4096; ++k) {
        wide_re[k] = -((int64_t)1 << 31);
        wide_im[k] = 12345;
    }
    int32_t adder = -1, mult = -1;
    CHECK(fftm_transform64(plan, 1, wide_re, wide_im, wide_out_re, wide_out_im, NULL, NULL, &adder, &mult, NULL) ==
              FFTM_OK,
          "wide transform");
    CHECK(adder == 0 && mult == 0, "wide overflows");
    CHECK(wide_out_re[0] == -((int64_t)1 << 43) && wide_out_im[0] == 12345 * 4096, "wide bin 0");
    int bad = 0;
    for (int k = 1; k < 4096; ++k)
        bad += wide_out_re[k] != 0 || wide_out_im[k] != 0;
    CHECK(bad == 0, "%d wide bins not 0", bad);
    wide_re[0] = (int64_t)1 << 46; /* beyond the first adder */
    CHECK(fftm_transform64(plan, 1, wide_re, wide_im, wide_out_re, wide_out_im, NULL, NULL, NULL, NULL, NULL) ==
              FFTM_ERR_RANGE,
          "a word beyond 46 bits");
    fftm_plan_destroy(plan);

    /* Inverse, digit-reversed: an impulse at sample 1 of 16 points gives
     * +j W^... : bin 4 (W^(+4) = +j) at position digitrev(4) = 1. */
    fftm_datapath_init(&d);
    d.direction = FFTM_DIRECTION_INVERSE;
    d.order = FFTM_ORDER_DIGIT_REVERSED;
    CHECK(fftm_plan_create(&d, &plan) == FFTM_OK, "inverse plan");
    int32_t re[16] = {0}, im[16] = {0}, y_re[16], y_im[16];
    re[1] = 16384;
    CHECK(fftm_transform(plan, 1, re, im, y_re, y_im, NULL, NULL, NULL, NULL) == FFTM_OK, "inverse");
    CHECK(y_re[1] == 0 && y_im[1] == 1024, "inverse bin 4 at place 1: (%d, %d)", y_re[1], y_im[1]);
    CHECK(y_re[0] == 1024 && y_im[0] == 0, "inverse bin 0: (%d, %d)", y_re[0], y_im[0]);
    fftm_plan_destroy(plan);
}

/* The frame handle of any description: block floating point through the
 * 64-bit calls. */
static void test_sv_datapath_handle(void)
{
    const int32_t schedule[6] = {0, 0, 0, 0, 0, 0};
    void* handle = NULL;
    CHECK(fftm_sv_frame_create_datapath(16, 16, 16, 0, 0, FFTM_SCALING_BLOCK_FLOAT, schedule, 0, 0, 0, 0, 0,
                                        &handle) == FFTM_OK,
          "handle");
    CHECK(fftm_sv_set_input64(handle, 0, 16384, 0) == FFTM_OK, "input");
    CHECK(fftm_sv_set_input64(handle, 1, (long long)1 << 17, 0) == FFTM_ERR_RANGE, "beyond 18 bits");
    int32_t exponent = -1, adder = -1, mult = -1;
    CHECK(fftm_sv_get_exponent(handle, &exponent) == FFTM_ERR_INDEX, "exponent before a transform");
    CHECK(fftm_sv_transform(handle, &adder, &mult) == FFTM_OK && adder == 0 && mult == 0, "transform");
    CHECK(fftm_sv_get_exponent(handle, &exponent) == FFTM_OK && exponent == 2, "exponent %d", exponent);
    long long re = -1, im = -1;
    double image_re, image_im;
    CHECK(fftm_sv_get_output64(handle, 7, &re, &im, &image_re, &image_im) == FFTM_OK && re == 4096 && im == 0,
          "bin 7: %lld %lld", re, im);
    fftm_sv_frame_destroy(handle);
    CHECK(fftm_sv_frame_create_datapath(16, 7, 16, 0, 0, 0, schedule, 0, 0, 0, 0, 0, &handle) == FFTM_ERR_CONFIG,
          "7-bit samples");
}

/* AddressSanitizer reports any read of freed memory, which is what a call
 * with a destroyed handle makes: those calls are left out under it. */
#if defined(__SANITIZE_ADDRESS__)
#define FREED_MEMORY_IS_WATCHED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FREED_MEMORY_IS_WATCHED 1
#endif
#endif
#ifndef FREED_MEMORY_IS_WATCHED
#define FREED_MEMORY_IS_WATCHED 0
#endif

/* Every call with a handle checks its tag: a handle of the other kind, a
 * pointer to something else (aligned or not) and, where the memory is not
 * watched, a destroyed handle give FFTM_ERR_HANDLE, and destroying one twice
 * does nothing. */
static void test_handles(void)
{
    fftm_datapath d;
    fftm_datapath_init(&d);
    fftm_plan* plan = NULL;
    void* handle = NULL;
    CHECK(fftm_plan_create(&d, &plan) == FFTM_OK && fftm_sv_frame_create(16, &handle) == FFTM_OK, "handles");
    static unsigned char junk[256];
    memset(junk, 0x5a, sizeof junk);
    fftm_plan* not_plans[] = {(fftm_plan*)handle, (fftm_plan*)junk, (fftm_plan*)(junk + 3)};
    void* not_frames[] = {(void*)plan, (void*)junk, (void*)(junk + 3)};
    int32_t re = 7, im = 7, adder = 0, mult = 0;
    long long word_re = 0, word_im = 0;
    double image_re = 0, image_im = 0;
    fftm_formats f;
    for (int k = 0; k < 3; ++k) {
        fftm_plan* p = not_plans[k];
        void* h = not_frames[k];
        CHECK(fftm_plan_points(p) == FFTM_ERR_HANDLE, "points of a non-plan %d", k);
        CHECK(fftm_plan_formats(p, &f) == FFTM_ERR_HANDLE, "formats %d", k);
        CHECK(fftm_transform(p, 1, in_re, in_im, out_re, out_im, NULL, NULL, NULL, NULL) == FFTM_ERR_HANDLE,
              "transform %d", k);
        CHECK(fftm_transform64(p, 1, wide_re, wide_im, wide_out_re, wide_out_im, NULL, NULL, NULL, NULL,
                               NULL) == FFTM_ERR_HANDLE,
              "transform64 %d", k);
        CHECK(fftm_phase_factor(p, 0, &re, &im) == FFTM_ERR_HANDLE && re == 7, "phase factor %d", k);
        CHECK(fftm_sv_set_input(h, 0, 1, 1) == FFTM_ERR_HANDLE, "sv input %d", k);
        CHECK(fftm_sv_set_input64(h, 0, 1, 1) == FFTM_ERR_HANDLE, "sv input64 %d", k);
        CHECK(fftm_sv_transform(h, &adder, &mult) == FFTM_ERR_HANDLE, "sv transform %d", k);
        CHECK(fftm_sv_get_exponent(h, &adder) == FFTM_ERR_HANDLE, "sv exponent %d", k);
        CHECK(fftm_sv_get_output(h, 0, &re, &im, &image_re, &image_im) == FFTM_ERR_HANDLE, "sv output %d", k);
        CHECK(fftm_sv_get_output64(h, 0, &word_re, &word_im, &image_re, &image_im) == FFTM_ERR_HANDLE,
              "sv output64 %d", k);
        CHECK(fftm_sv_phase_factor(h, 0, &re, &im) == FFTM_ERR_HANDLE && re == 7, "sv phase factor %d", k);
        /* destroying what is no handle of the kind does nothing */
        fftm_plan_destroy(p);
        fftm_sv_frame_destroy(h);
    }
    CHECK(fftm_plan_points(plan) == 16 && fftm_sv_set_input(handle, 0, 1, 1) == FFTM_OK, "the handles still live");
    CHECK(strcmp(fftm_status_text(FFTM_ERR_HANDLE), "unknown status") != 0, "a text for the handle status");
    fftm_plan_destroy(plan);
    fftm_sv_frame_destroy(handle);
    if (!FREED_MEMORY_IS_WATCHED) {
        CHECK(fftm_plan_points(plan) == FFTM_ERR_HANDLE, "points of a destroyed plan");
        CHECK(fftm_transform(plan, 1, in_re, in_im, out_re, out_im, NULL, NULL, NULL, NULL) == FFTM_ERR_HANDLE,
              "transform through a destroyed plan");
        CHECK(fftm_sv_set_input(handle, 0, 1, 1) == FFTM_ERR_HANDLE, "input of a destroyed frame handle");
        fftm_plan_destroy(plan); /* twice: nothing */
        fftm_sv_frame_destroy(handle);
    }
}

int main(void)
{
    test_phase_factors();
    test_products();
    test_butterfly();
    test_frames();
    test_errors();
    test_threads();
    test_plan_of_16_points();
    test_longer_plans();
    test_plan_errors();
    test_threads_share_a_plan();
    test_datapath_descriptions();
    test_saturation();
    test_scalings();
    test_wide_words();
    test_sv_datapath_handle();
    test_handles();
    return failures == 0 ? 0 : 1;
}
