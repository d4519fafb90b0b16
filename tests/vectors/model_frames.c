/* The model through its C interface, as a filter for the vector tests: reads
 * frames of input words from standard input (decimal integers, real and
 * imaginary part of each sample, 2 N a frame) and writes the spectrum words
 * of each frame (real and imaginary part of each bin, natural order) one
 * frame a line. A status other than FFT16_OK ends it with a message and
 * status 1. It reads no file of the tool, so a set can be checked against it.
 */
#include <stdint.h>
#include <stdio.h>

#include "fft16_capi.h"

int main(void)
{
    int32_t in_re[FFT16_POINTS], in_im[FFT16_POINTS], out_re[FFT16_POINTS], out_im[FFT16_POINTS];
    long frame = 0;
    for (;;) {
        for (int n = 0; n < FFT16_POINTS; ++n) {
            long re, im;
            const int got = scanf("%ld %ld", &re, &im);
            if (got == EOF && n == 0)
                return 0;
            if (got != 2) {
                fprintf(stderr, "frame %ld: sample %d missing\n", frame, n);
                return 1;
            }
            in_re[n] = (int32_t)re;
            in_im[n] = (int32_t)im;
        }
        const int32_t status = fft16_transform(in_re, in_im, 0, out_re, out_im, NULL, NULL, NULL, NULL);
        if (status != FFT16_OK) {
            fprintf(stderr, "frame %ld: %s\n", frame, fft16_status_text(status));
            return 1;
        }
        for (int k = 0; k < FFT16_POINTS; ++k)
            printf(k ? " %ld %ld" : "%ld %ld", (long)out_re[k], (long)out_im[k]);
        printf("\n");
        ++frame;
    }
}
