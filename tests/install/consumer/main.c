/* Built against an installed prefix, once through find_package and once
 * through pkg-config: an impulse of 0.5 (16384) at sample 0 has the flat
 * spectrum 0.5 / 16 = 1024 in every bin. Prints the library's release. */
#include <fft16_capi.h>
#include <stdio.h>

int main(void)
{
    int32_t in_re[16] = {16384}, in_im[16] = {0}, out_re[16], out_im[16];
    const int32_t status = fft16_transform(in_re, in_im, 0, out_re, out_im, NULL, NULL, NULL, NULL);
    if (status != FFT16_OK) {
        fprintf(stderr, "fft16_transform: %s\n", fft16_status_text(status));
        return 1;
    }
    for (int k = 0; k < 16; ++k) {
        if (out_re[k] != 1024 || out_im[k] != 0) {
            fprintf(stderr, "bin %d: %d %d, not 1024 0\n", k, out_re[k], out_im[k]);
            return 1;
        }
    }
    printf("%s\n", fft16_version());
    return 0;
}
