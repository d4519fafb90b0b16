/* The model through its C interface, as a filter for the vector tests:
 *
 *   model_frames [N [FIELD=VALUE ...]]
 *
 * reads frames of input words from standard input (decimal integers, real
 * and imaginary part of each sample, 2 N a frame; N = 16 by default) and
 * writes the spectrum words of each frame (real and imaginary part of each
 * bin, in the order the plan leaves them) one frame a line, through a plan of
 * N points. FIELD=VALUE sets a field of the description as a number
 * (input_bits=18, scaling=3, rounding=2, schedule=2,1,1, ...); with any, the
 * frames run through fftm_transform64 and each line ends with the frame's
 * exponent. A status other than FFTM_OK ends it with a message and status 1.
 * It reads no file of the tool, so a set can be checked against it.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fft16_capi.h"

int main(int argc, char** argv)
{
    fftm_datapath d;
    fftm_datapath_init(&d);
    if (argc > 1)
        d.points = (uint32_t)strtoul(argv[1], NULL, 10);
    const int described = argc > 2;
    for (int a = 2; a < argc; ++a) {
        const char* eq = strchr(argv[a], '=');
        if (!eq) {
            fprintf(stderr, "%s: not FIELD=VALUE\n", argv[a]);
            return 1;
        }
        const size_t len = (size_t)(eq - argv[a]);
        const long v = strtol(eq + 1, NULL, 10);
        struct {
            const char* name;
            int32_t* field;
        } fields[] = {{"input_bits", &d.input_bits}, {"phase_bits", &d.phase_bits}, {"adder_bits", &d.adder_bits},
                      {"multiplier_bits", &d.multiplier_bits}, {"scaling", &d.scaling}, {"rounding", &d.rounding},
                      {"overflow", &d.overflow}, {"product", &d.product}, {"direction", &d.direction},
                      {"order", &d.order}};
        int found = 0;
        for (size_t f = 0; f < sizeof fields / sizeof fields[0]; ++f)
            if (strlen(fields[f].name) == len && strncmp(argv[a], fields[f].name, len) == 0) {
                *fields[f].field = (int32_t)v;
                found = 1;
            }
        if (len == 8 && strncmp(argv[a], "schedule", 8) == 0) {
            const char* p = eq + 1;
            for (int r = 0; r < FFTM_MAX_RANKS && *p; ++r) {
                char* end = NULL;
                d.schedule[r] = (int32_t)strtol(p, &end, 10);
                p = *end == ',' ? end + 1 : end;
            }
            found = 1;
        }
        if (!found) {
            fprintf(stderr, "%s: no such field\n", argv[a]);
            return 1;
        }
    }
    fftm_plan* plan = NULL;
    int32_t status = fftm_plan_create(&d, &plan);
    if (status != FFTM_OK) {
        fprintf(stderr, "N = %s: %s\n", argc > 1 ? argv[1] : "16", fftm_status_text(status));
        return 1;
    }
    const uint32_t n = d.points;
    /* the words of both calls: 32-bit for the default, 64-bit for the rest */
    int64_t* buf = malloc(4 * sizeof(int64_t) * n);
    int32_t* buf32 = malloc(4 * sizeof(int32_t) * n);
    if (!buf || !buf32) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    int64_t *in_re = buf, *in_im = buf + n, *out_re = buf + 2 * n, *out_im = buf + 3 * n;
    int32_t *in_re32 = buf32, *in_im32 = buf32 + n, *out_re32 = buf32 + 2 * n, *out_im32 = buf32 + 3 * n;
    long frame = 0;
    for (;;) {
        for (uint32_t k = 0; k < n; ++k) {
            long re, im;
            const int got = scanf("%ld %ld", &re, &im);
            if (got == EOF && k == 0) {
                free(buf);
                free(buf32);
                fftm_plan_destroy(plan);
                return 0;
            }
            if (got != 2) {
                fprintf(stderr, "frame %ld: sample %u missing\n", frame, (unsigned)k);
                return 1;
            }
            if (described) {
                in_re[k] = re;
                in_im[k] = im;
            } else {
                in_re32[k] = (int32_t)re;
                in_im32[k] = (int32_t)im;
            }
        }
        int32_t exponent = 0;
        status = described ? fftm_transform64(plan, 1, in_re, in_im, out_re, out_im, NULL, NULL, NULL, NULL, &exponent)
                           : fftm_transform(plan, 1, in_re32, in_im32, out_re32, out_im32, NULL, NULL, NULL, NULL);
        if (status != FFTM_OK) {
            fprintf(stderr, "frame %ld: %s\n", frame, fftm_status_text(status));
            return 1;
        }
        for (uint32_t k = 0; k < n; ++k)
            printf(k ? " %lld %lld" : "%lld %lld", (long long)(described ? out_re[k] : out_re32[k]),
                   (long long)(described ? out_im[k] : out_im32[k]));
        if (described)
            printf(" %ld", (long)exponent);
        printf("\n");
        ++frame;
    }
}
