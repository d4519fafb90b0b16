/* A constant frame has all its energy in bin 0: DC of 0.25 gives X[0] = 0.25
 * (8192) and 0 in the other bins, at 16 points and through a plan of 1024.
 * Under block floating point the 1024-point constant keeps more bits: rank 0
 * sees 14 magnitude bits and shifts by 1 (its sums reach 4 * 2^13 / 2 =
 * 2^14), the four ranks after it see 15 and shift by 2: 16384 in bin 0 with
 * the exponent 9, and 16384 * 2^9 = 1024 * 8192, the DFT. */
#include <fft16_capi.h>
#include <stdio.h>

static int32_t in_re[1024], in_im[1024], out_re[1024], out_im[1024];
static int64_t wide_re[1024], wide_im[1024], wide_out_re[1024], wide_out_im[1024];

static int check(int32_t points)
{
    for (int k = 0; k < points; ++k) {
        if (out_re[k] != (k == 0 ? 8192 : 0) || out_im[k] != 0) {
            fprintf(stderr, "%d points, bin %d: %d %d\n", points, k, out_re[k], out_im[k]);
            return 1;
        }
    }
    return 0;
}

int main(void)
{
    for (int k = 0; k < 1024; ++k) {
        in_re[k] = 8192;
        in_im[k] = 0;
    }
    const int32_t status = fft16_transform(in_re, in_im, 0, out_re, out_im, NULL, NULL, NULL, NULL);
    if (status != FFT16_OK) {
        fprintf(stderr, "fft16_transform: %s\n", fft16_status_text(status));
        return 1;
    }
    if (check(16))
        return 1;

    fftm_datapath d;
    fftm_datapath_init(&d);
    d.points = 1024;
    fftm_plan* plan = NULL;
    int32_t st = fftm_plan_create(&d, &plan);
    if (st == FFTM_OK)
        st = fftm_transform(plan, 1, in_re, in_im, out_re, out_im, NULL, NULL, NULL, NULL);
    fftm_plan_destroy(plan);
    if (st != FFTM_OK) {
        fprintf(stderr, "1024 points: %s\n", fftm_status_text(st));
        return 1;
    }
    if (check(1024))
        return 1;

    for (int k = 0; k < 1024; ++k) {
        wide_re[k] = 8192;
        wide_im[k] = 0;
    }
    fftm_datapath_init(&d);
    d.points = 1024;
    d.scaling = FFTM_SCALING_BLOCK_FLOAT;
    char why[200];
    st = fftm_datapath_check(&d, why, sizeof why);
    int32_t exponent = -1;
    if (st == FFTM_OK)
        st = fftm_plan_create(&d, &plan);
    if (st == FFTM_OK)
        st = fftm_transform64(plan, 1, wide_re, wide_im, wide_out_re, wide_out_im, NULL, NULL, NULL, NULL, &exponent);
    fftm_plan_destroy(plan);
    if (st != FFTM_OK) {
        fprintf(stderr, "block floating point: %s %s\n", fftm_status_text(st), why);
        return 1;
    }
    if (exponent != 9 || wide_out_re[0] != 16384 || wide_out_im[0] != 0) {
        fprintf(stderr, "block floating point: exponent %d, bin 0 %lld\n", exponent, (long long)wide_out_re[0]);
        return 1;
    }
    return 0;
}
