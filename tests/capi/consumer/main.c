/* A constant frame has all its energy in bin 0: DC of 0.25 gives X[0] = 0.25
 * (8192) and 0 in the other bins, at 16 points and through a plan of 1024. */
#include <fft16_capi.h>
#include <stdio.h>

static int32_t in_re[1024], in_im[1024], out_re[1024], out_im[1024];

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
    return check(1024);
}
