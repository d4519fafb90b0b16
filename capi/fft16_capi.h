/* The model's datapath behind a C interface, for test benches: SystemVerilog
 * through DPI-C, C and C++ benches by linking. The fft16_ functions are the
 * 16-point datapath; the fftm_ functions run plans of any N = 4^k.
 *
 * Every argument is a plain integer, an array of them or a pointer to one
 * (and a plan, for the fftm_ functions); array arguments have the lengths
 * written in their declarations. Every call is independent of every other:
 * nothing is printed, nothing waits for input, and no state survives a call
 * (a plan is only read), so calls from several threads at once are safe. A
 * failed call returns a negative status and writes nothing.
 *
 * Words are the fixed-point images of the hardware registers, held in int32_t,
 * with 15 fraction bits (a word stands for word / 2^15):
 *   input samples   Q1.15 words, -32768 .. 32767 for -1 .. 1 - 2^-15; the
 *                   17-bit range -65536 .. 65535 is accepted too, as samples
 *                   of magnitude up to 2 reach the 17-bit first adders
 *   spectrum,
 *   butterfly data  Q2.15, 17 bits: -65536 .. 65535 for -2 .. 2 - 2^-15
 *   phase factors   Q1.15, -32768 .. 32768; 32768 is the exact 1.0 that the
 *                   phase-factor ROM holds for W^0
 * Inputs are words only: the float image of an input word is word / 2^15,
 * exactly.
 */
#ifndef FFT16_CAPI_H
#define FFT16_CAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define FFT16_API __attribute__((visibility("default")))
#else
#define FFT16_API
#endif

#define FFT16_POINTS 16

/* Status of a call. */
#define FFT16_OK 0
#define FFT16_ERR_NULL (-1)     /* a required pointer is null */
#define FFT16_ERR_MULT_ALG (-2) /* mult_alg is neither 0 nor 1 */
#define FFT16_ERR_INDEX (-3)    /* a phase-factor index outside 0 .. 15 */
#define FFT16_ERR_RANGE (-4)    /* a word outside the range of its register */

/* mult_alg: 0 is the datapath's 3-multiply 5-add product, 1 the 4-multiply
 * 2-add product. */

/* One 16-point frame: sixteen input words in, the spectrum (the DFT
 * divided by 16) out in natural order, bin k at index k, as Q2.15 words.
 * Optional outputs, each may be null: image_re / image_im receive the float
 * images of the spectrum (single precision, widened exactly to double);
 * adder_wraps / multiplier_wraps receive how many adder and multiplier results
 * of the frame wrapped in their register. A frame with no wrap has been
 * computed in the datapath's linear range. */
FFT16_API int32_t fft16_transform(const int32_t in_re[16], const int32_t in_im[16], int32_t mult_alg,
                                  int32_t out_re[16], int32_t out_im[16], double image_re[16],
                                  double image_im[16], int32_t* adder_wraps, int32_t* multiplier_wraps);

/* One radix-4 butterfly: the 4-point DFT of x divided by 4 through the two
 * halved 17-bit adder stages, then outputs 1 .. 3 multiplied by the phase
 * factors W^k1, W^k2, W^k3 from the ROM (k in 0 .. 15; W^0 is never applied
 * to output 0). x and y are Q2.15 words. */
FFT16_API int32_t fft16_butterfly(const int32_t x_re[4], const int32_t x_im[4], int32_t k1, int32_t k2,
                                  int32_t k3, int32_t mult_alg, int32_t y_re[4], int32_t y_im[4]);

/* The 3-multiply 5-add complex product w * x of the datapath: w a phase
 * factor, x a Q2.15 word, y the Q2.15 result (17-bit adder output). */
FFT16_API int32_t fft16_cmplx_mul_3(int32_t w_re, int32_t w_im, int32_t x_re, int32_t x_im, int32_t* y_re,
                                    int32_t* y_im);

/* Entry k (0 .. 15) of the phase-factor ROM, W^k = cos(2 pi k / 16) -
 * j sin(2 pi k / 16), as the datapath holds it, W^0 with its real part 32768. */
FFT16_API int32_t fft16_phase_factor(int32_t k, int32_t* w_re, int32_t* w_im);

/* A short English text for a status, for a bench's failure message. */
FFT16_API const char* fft16_status_text(int32_t status);

/* The release of the model behind the library, e.g. "1.1.0": the number the
 * programs' --version and the vector files report. */
FFT16_API const char* fft16_version(void);

/* ---- Plans: the datapath for any N = 4^k from 16 to 4096, and any widths
 * and modes -----------------------------------------------------------------
 *
 * A plan is built once from a description of the datapath and then only
 * read: frames of several threads may go through one plan at once. With the
 * default description (fftm_datapath_init) the spectrum is the DFT divided
 * by N (one halving per adder stage, log4 N ranks of two), in natural
 * order, as Q2.15 words in 17 bits; input words as for fft16_transform. With
 * points = 16 such a plan computes what fft16_transform computes, word for
 * word. Other descriptions change the widths and modes: fftm_plan_formats
 * tells the words a plan takes and gives. */

#define FFTM_MIN_POINTS 16
#define FFTM_MAX_POINTS 4096

/* Status of an fftm_ call; the values shared with FFT16_ mean the same. */
#define FFTM_OK 0
#define FFTM_ERR_NULL (-1)    /* a required pointer is null */
#define FFTM_ERR_INDEX (-3)   /* a word or phase-factor index outside 0 .. N-1 */
#define FFTM_ERR_RANGE (-4)   /* an input word outside the first adder register (-65536 .. 65535 by default) */
#define FFTM_ERR_SIZE (-5)    /* fftm_datapath.size too small, or it sets a field this library does not know */
#define FFTM_ERR_POINTS (-6)  /* points is not a power of 4 from 16 to 4096 */
#define FFTM_ERR_MEMORY (-7)  /* the plan or the call's working memory could not be allocated */
#define FFTM_ERR_CONFIG (-8)  /* another field of the description is invalid: fftm_datapath_check says which */
#define FFTM_ERR_WIDTH (-9)   /* 32-bit words through a plan whose registers are wider: use fftm_transform64 */
#define FFTM_ERR_HANDLE (-10) /* a plan or frame handle that is none: destroyed already, or not made here */

/* Every handle (a plan, a frame handle) carries a tag that each call checks
 * first: a handle that was destroyed, one destroyed a second time, a handle
 * of the other kind or a pointer to anything else gives FFTM_ERR_HANDLE, and
 * destroying it does nothing, as long as its memory still holds what it held.
 * This is a best effort against mistakes, not a guarantee: released memory
 * may be reused for anything, so a handle must not be used after it is
 * destroyed. */

/* The fields of fftm_datapath that take a mode; 0 is the default of each. */
#define FFTM_SCALING_HALVE 0        /* every adder stage halves: the DFT / N */
#define FFTM_SCALING_SCHEDULE 1     /* rank r shifts by schedule[r], 0 .. 2 bits */
#define FFTM_SCALING_UNSCALED 2     /* no shift: the DFT, in registers as wide as it needs */
#define FFTM_SCALING_BLOCK_FLOAT 3  /* each rank shifts as its inputs need; the exponent is an output */
#define FFTM_ROUNDING_TRUNCATE 0    /* toward minus infinity, wherever bits are dropped */
#define FFTM_ROUNDING_HALF_UP 1     /* to nearest, ties up */
#define FFTM_ROUNDING_CONVERGENT 2  /* to nearest, ties to even */
#define FFTM_OVERFLOW_WRAP 0
#define FFTM_OVERFLOW_SATURATE 1
#define FFTM_PRODUCT_3_MULTIPLY 0   /* 3 multiplies, 5 adds */
#define FFTM_PRODUCT_4_MULTIPLY 1   /* 4 multiplies, 2 adds */
#define FFTM_DIRECTION_FORWARD 0
#define FFTM_DIRECTION_INVERSE 1    /* sum_k X_k W^(-nk), scaled as the scaling says */
#define FFTM_ORDER_NATURAL 0
#define FFTM_ORDER_DIGIT_REVERSED 1 /* bins as the butterflies leave them: position p holds bin digitrev(p) */
#define FFTM_MAX_RANKS 6

/* The description of a datapath. Fill it with fftm_datapath_init, then
 * change the fields you need. It grows at its end as the datapath gains
 * settings: size tells the library which fields the caller knows, and a
 * caller built against an older header gets the defaults of the newer
 * fields; bytes past the fields this library knows must be zero. Every
 * field is the field of the same name in the model's configuration file and
 * in the options of its tools. */
typedef struct fftm_datapath {
    uint32_t size;            /* sizeof(fftm_datapath), set by fftm_datapath_init */
    uint32_t points;          /* N: 16, 64, 256, 1024 or 4096 (default 16) */
    int32_t input_bits;       /* sample parts, Q1.(input_bits - 1): 8 .. 32 bits (default 16) */
    int32_t phase_bits;       /* phase-factor parts, Q1.(phase_bits - 1): 8 .. 32 bits (default 16) */
    int32_t adder_bits;       /* 0 (default): as wide as the scaling needs; or a width up to 63 */
    int32_t multiplier_bits;  /* 0 (default): as wide as the scaling needs; or a width up to 63 */
    int32_t scaling;          /* FFTM_SCALING_ (default HALVE) */
    int32_t schedule[FFTM_MAX_RANKS]; /* with FFTM_SCALING_SCHEDULE the shift of ranks 0 .. log4 N - 1; else 0 */
    int32_t rounding;         /* FFTM_ROUNDING_ (default TRUNCATE) */
    int32_t overflow;         /* FFTM_OVERFLOW_ (default WRAP) */
    int32_t product;          /* FFTM_PRODUCT_ (default 3_MULTIPLY) */
    int32_t direction;        /* FFTM_DIRECTION_ (default FORWARD) */
    int32_t order;            /* FFTM_ORDER_ (default NATURAL) */
} fftm_datapath;

/* The register formats of a plan: every word stands for word / 2^fraction. */
typedef struct fftm_formats {
    int32_t input_bits, fraction_bits;       /* samples: Q1.(input_bits - 1) */
    int32_t phase_bits, phase_fraction_bits; /* phase factors */
    int32_t adder_bits;       /* the adders, the pre- and post-adders of the products, and the output words */
    int32_t multiplier_bits;  /* the product registers */
    int32_t word_bits;        /* 32: fftm_transform and fftm_transform64 serve; 64: fftm_transform64 only */
    int32_t exponent;         /* output * 2^exponent / 2^fraction_bits is the DFT; -1: per frame (block float) */
} fftm_formats;

typedef struct fftm_plan fftm_plan;

/* The default datapath: the 16-point datapath of fft16. */
FFT16_API void fftm_datapath_init(fftm_datapath* datapath);

/* FFTM_OK for a description a plan can be built from; else its status, and
 * when message is not null the fault in words, naming the field (at most
 * message_size bytes with the closing zero). */
FFT16_API int32_t fftm_datapath_check(const fftm_datapath* datapath, char* message, uint32_t message_size);

/* Builds a plan; *plan is set only on FFTM_OK. */
FFT16_API int32_t fftm_plan_create(const fftm_datapath* datapath, fftm_plan** plan);
/* Releases a plan (null is allowed). */
FFT16_API void fftm_plan_destroy(fftm_plan* plan);
/* N of a plan, or FFTM_ERR_NULL. */
FFT16_API int32_t fftm_plan_points(const fftm_plan* plan);
/* The register formats of a plan. */
FFT16_API int32_t fftm_plan_formats(const fftm_plan* plan, fftm_formats* formats);

/* `frames` frames of N words each, frame f at words f N .. f N + N - 1 of
 * every array: in_re / in_im in, out_re / out_im the spectrum out. Optional
 * outputs, each may be null: image_re / image_im (frames N values) the float
 * images of the spectrum; adder_wraps / multiplier_wraps (frames values) the
 * register overflows of each frame (wrapped, or saturated). Every input word
 * is checked before any frame runs; a failed call writes nothing. For plans
 * of 32-bit words (FFTM_ERR_WIDTH otherwise). */
FFT16_API int32_t fftm_transform(const fftm_plan* plan, uint32_t frames, const int32_t* in_re, const int32_t* in_im,
                                 int32_t* out_re, int32_t* out_im, double* image_re, double* image_im,
                                 int32_t* adder_wraps, int32_t* multiplier_wraps);
/* The same in 64-bit words, for every plan, and with each frame's exponent
 * (optional, frames values): output * 2^exponent / 2^fraction_bits is the
 * DFT of the input values. */
FFT16_API int32_t fftm_transform64(const fftm_plan* plan, uint32_t frames, const int64_t* in_re,
                                   const int64_t* in_im, int64_t* out_re, int64_t* out_im, double* image_re,
                                   double* image_im, int32_t* adder_wraps, int32_t* multiplier_wraps,
                                   int32_t* exponents);

/* Entry k (0 .. N-1) of the plan's phase-factor ROM, W_N^k = cos(2 pi k / N)
 * - j sin(2 pi k / N) as the multipliers take it, in the plan's phase-factor
 * format: Q1.15 words by default, W^0's real part the exact 1.0 (32768).
 * These are the values that the ROM files of a set of N points
 * (cos<N>15b.coe, sin<N>15b.coe) hold in 15 bits. FFTM_ERR_WIDTH for
 * 32-bit phase factors, whose W^0 (2^31) an int32_t cannot hold. */
FFT16_API int32_t fftm_phase_factor(const fftm_plan* plan, int32_t k, int32_t* w_re, int32_t* w_im);

/* A short English text for an fftm_ status. */
FFT16_API const char* fftm_status_text(int32_t status);

/* For SystemVerilog through DPI-C (sv/fft16_pkg.sv). A simulator copies an
 * array argument element by element, which for thousands of words costs more
 * than the transform; a bench therefore works through a frame handle (a
 * chandle): a plan and the words of one frame, set and read a word a call.
 * A handle belongs to one thread at a time. */
FFT16_API int32_t fftm_sv_frame_create(int32_t points, void** frame);
/* A handle of any description, field by field as fftm_datapath (the
 * package's fftm_datapath_t passes its fields here). */
FFT16_API int32_t fftm_sv_frame_create_datapath(int32_t points, int32_t input_bits, int32_t phase_bits,
                                                int32_t adder_bits, int32_t multiplier_bits, int32_t scaling,
                                                const int32_t schedule[6], int32_t rounding, int32_t overflow,
                                                int32_t product, int32_t direction, int32_t order, void** frame);
FFT16_API void fftm_sv_frame_destroy(void* frame);
/* Input word k of the next frame (both parts; the range of the first adder). */
FFT16_API int32_t fftm_sv_set_input(void* frame, int32_t k, int32_t re, int32_t im);
FFT16_API int32_t fftm_sv_set_input64(void* frame, int32_t k, long long re, long long im);
/* Transforms the frame's inputs; the overflows of the frame. */
FFT16_API int32_t fftm_sv_transform(void* frame, int32_t* adder_wraps, int32_t* multiplier_wraps);
/* The exponent of the last transform (FFTM_ERR_INDEX before the first). */
FFT16_API int32_t fftm_sv_get_exponent(void* frame, int32_t* exponent);
/* Bin k of the last transform: the words and the float images (before the
 * first transform there is none: FFTM_ERR_INDEX). fftm_sv_get_output gives
 * FFTM_ERR_WIDTH for words beyond 32 bits. */
FFT16_API int32_t fftm_sv_get_output(void* frame, int32_t k, int32_t* re, int32_t* im, double* image_re,
                                     double* image_im);
FFT16_API int32_t fftm_sv_get_output64(void* frame, int32_t k, long long* re, long long* im, double* image_re,
                                       double* image_im);
/* Entry k of the handle's phase-factor ROM, as fftm_phase_factor. */
FFT16_API int32_t fftm_sv_phase_factor(void* frame, int32_t k, int32_t* w_re, int32_t* w_im);

#ifdef __cplusplus
}
#endif

#endif
