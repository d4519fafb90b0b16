/* The model through its C interface, as a filter for the vector tests:
 *
 *   model_frames [N]
 *
 * reads frames of input words from standard input (decimal integers, real
 * and imaginary part of each sample, 2 N a frame; N = 16 by default) and
 * writes the spectrum words of each frame (real and imaginary part of each
 * bin, natural order) one frame a line, through a plan of N points. A status
 * other than FFTM_OK ends it with a message and status 1. It reads no file
 * of the tool, so a set can be checked against it.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "fft16_capi.h"

int main(int argc, char** argv)
{
    fftm_datapath d;
    fftm_datapath_init(&d);
    if (argc > 1)
        d.points = (uint32_t)strtoul(argv[1], NULL, 10);
    fftm_plan* plan = NULL;
    int32_t status = fftm_plan_create(&d, &plan);
    if (status != FFTM_OK) {
        fprintf(stderr, "N = %s: %s\n", argc > 1 ? argv[1] : "16", fftm_status_text(status));
        return 1;
    }
    const uint32_t n = d.points;
    int32_t* buf = malloc(4 * sizeof(int32_t) * n);
    if (!buf) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    int32_t *in_re = buf, *in_im = buf + n, *out_re = buf + 2 * n, *out_im = buf + 3 * n;
    long frame = 0;
    for (;;) {
        for (uint32_t k = 0; k < n; ++k) {
            long re, im;
            const int got = scanf("%ld %ld", &re, &im);
            if (got == EOF && k == 0) {
                free(buf);
                fftm_plan_destroy(plan);
                return 0;
            }
            if (got != 2) {
                fprintf(stderr, "frame %ld: sample %u missing\n", frame, (unsigned)k);
                return 1;
            }
            in_re[k] = (int32_t)re;
            in_im[k] = (int32_t)im;
        }
        status = fftm_transform(plan, 1, in_re, in_im, out_re, out_im, NULL, NULL, NULL, NULL);
        if (status != FFTM_OK) {
            fprintf(stderr, "frame %ld: %s\n", frame, fftm_status_text(status));
            return 1;
        }
        for (uint32_t k = 0; k < n; ++k)
            printf(k ? " %ld %ld" : "%ld %ld", (long)out_re[k], (long)out_im[k]);
        printf("\n");
        ++frame;
    }
}
