/* A constant frame has all its energy in bin 0: DC of 0.25 gives X[0] = 0.25
 * (8192) and 0 in the other fifteen bins. */
#include <fft16_capi.h>
#include <stdio.h>

int main(void)
{
    int32_t in_re[16], in_im[16], out_re[16], out_im[16];
    for (int k = 0; k < 16; ++k) {
        in_re[k] = 8192;
        in_im[k] = 0;
    }
    const int32_t status = fft16_transform(in_re, in_im, 0, out_re, out_im, NULL, NULL, NULL, NULL);
    if (status != FFT16_OK) {
        fprintf(stderr, "fft16_transform: %s\n", fft16_status_text(status));
        return 1;
    }
    for (int k = 0; k < 16; ++k) {
        if (out_re[k] != (k == 0 ? 8192 : 0) || out_im[k] != 0) {
            fprintf(stderr, "bin %d: %d %d\n", k, out_re[k], out_im[k]);
            return 1;
        }
    }
    return 0;
}
