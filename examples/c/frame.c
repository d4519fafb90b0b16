/* One frame through the model of a datapath of your own: 64 points, 18-bit
 * samples, convergent rounding, saturation (the my.toml of the README). An
 * impulse of 0.5 at sample 0 puts 0.5 / 64 into every bin: 1024 in the
 * Q1.17 samples' units, and nothing rounds or saturates on the way. */
#include <fft16_capi.h>
#include <stdio.h>

int main(void)
{
    static int32_t in_re[64], in_im[64], out_re[64], out_im[64];
    fftm_datapath d;
    fftm_datapath_init(&d);
    d.points = 64;
    d.input_bits = 18;
    d.rounding = FFTM_ROUNDING_CONVERGENT;
    d.overflow = FFTM_OVERFLOW_SATURATE;
    char why[200];
    int32_t status = fftm_datapath_check(&d, why, sizeof why);
    if (status != FFTM_OK) {
        fprintf(stderr, "frame: %s\n", why);
        return 1;
    }
    fftm_plan* plan = NULL;
    status = fftm_plan_create(&d, &plan);
    fftm_formats f;
    if (status == FFTM_OK)
        status = fftm_plan_formats(plan, &f);
    in_re[0] = 1 << (f.fraction_bits - 1); /* 0.5 */
    if (status == FFTM_OK)
        status = fftm_transform(plan, 1, in_re, in_im, out_re, out_im, NULL, NULL, NULL, NULL);
    fftm_plan_destroy(plan);
    if (status != FFTM_OK) {
        fprintf(stderr, "frame: %s\n", fftm_status_text(status));
        return 1;
    }
    printf("fft16 %s, %d-bit adders: bins 0 to 3 of an impulse of 0.5: %d %d %d %d\n", fft16_version(),
           (int)f.adder_bits, (int)out_re[0], (int)out_re[1], (int)out_re[2], (int)out_re[3]);
    return 0;
}
