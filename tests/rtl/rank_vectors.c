/* The model's data vector after each rank of a 16-point frame, from the
 * model's own butterfly (fft16_butterfly of the C interface), for the RTL
 * bench's per-rank dumps to be compared with.
 *
 *   rank_vectors INPUT_HEX IN_BITS OUT_PREFIX
 *
 * Reads the samples of input.hex ({re, im}, parts of IN_BITS bits, '//'
 * lines skipped) and writes OUT_PREFIX0.hex and OUT_PREFIX1.hex: 16 words a
 * frame in address order, {re[16:0], im[16:0]}, 9 hex digits. Rank 0 takes
 * the samples k, k+4, k+8, k+12 with W^0, W^k, W^2k, W^3k (butterfly k);
 * rank 1 the four neighbours 4g .. 4g+3 with W^0 alone.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fft16_capi.h"

static int32_t sign_extend(uint64_t v, int bits) {
    const uint64_t mask = (UINT64_C(1) << bits) - 1;
    v &= mask;
    return (v >> (bits - 1)) ? (int32_t)((int64_t)v - (int64_t)(mask + 1)) : (int32_t)v;
}

static void write_word(FILE* f, int32_t re, int32_t im) {
    const uint64_t mask = (UINT64_C(1) << 17) - 1;
    fprintf(f, "%09llx\n", (unsigned long long)((((uint64_t)(uint32_t)re & mask) << 17) | ((uint32_t)im & mask)));
}

/* One rank in place, the four butterflies of the 16-point schedule. */
static int rank(int32_t re[16], int32_t im[16], int r) {
    for (int b = 0; b < 4; b++) {
        const int first = r == 0 ? b : 4 * b, stride = r == 0 ? 4 : 1, k = r == 0 ? b : 0;
        int32_t x_re[4], x_im[4], y_re[4], y_im[4];
        for (int m = 0; m < 4; m++) {
            x_re[m] = re[first + m * stride];
            x_im[m] = im[first + m * stride];
        }
        const int32_t status = fft16_butterfly(x_re, x_im, k, 2 * k, 3 * k, 0, y_re, y_im);
        if (status != FFT16_OK) {
            fprintf(stderr, "rank_vectors: butterfly %d of rank %d: %s\n", b, r, fft16_status_text(status));
            return 1;
        }
        for (int m = 0; m < 4; m++) {
            re[first + m * stride] = y_re[m];
            im[first + m * stride] = y_im[m];
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: rank_vectors INPUT_HEX IN_BITS OUT_PREFIX\n");
        return 2;
    }
    const int bits = atoi(argv[2]);
    if (bits < 2 || bits > 32) {
        fprintf(stderr, "rank_vectors: IN_BITS %s: 2 to 32\n", argv[2]);
        return 2;
    }
    FILE* in = fopen(argv[1], "r");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    FILE* out[2];
    for (int r = 0; r < 2; r++) {
        char path[4096];
        snprintf(path, sizeof path, "%s%d.hex", argv[3], r);
        out[r] = fopen(path, "w");
        if (!out[r]) {
            perror(path);
            return 1;
        }
    }
    int32_t re[16], im[16];
    int n = 0;
    char line[256];
    while (fgets(line, sizeof line, in)) {
        if (line[0] == '/' || line[0] == '\n') continue;
        const uint64_t w = strtoull(line, NULL, 16);
        re[n] = sign_extend(w >> bits, bits);
        im[n] = sign_extend(w, bits);
        if (++n < 16) continue;
        n = 0;
        for (int r = 0; r < 2; r++) {
            if (rank(re, im, r)) return 1;
            for (int a = 0; a < 16; a++) write_word(out[r], re[a], im[a]);
        }
    }
    fclose(in);
    if (n != 0) {
        fprintf(stderr, "rank_vectors: %s: not a whole number of 16-sample frames\n", argv[1]);
        return 1;
    }
    for (int r = 0; r < 2; r++)
        if (fclose(out[r]) != 0) {
            perror("rank_vectors");
            return 1;
        }
    return 0;
}
