#include "fixed/values.h"

#include <cmath>
#include <limits>

namespace {

// 2^n, exact for the formats in use; scaling by it is exact in double.
double power_of_two(int n) { return static_cast<double>(uint64_t{1} << n); }

// Round x * 2^fbits to the nearest integer, halves away from zero. d carries at
// most 24 significant bits, so adding 0.5 in double is exact enough to match
// exact rounding. Out-of-contract inputs (NaN, infinities, |x| * 2^fbits at or
// above 2^31) are defined here rather than left to the conversion: NaN gives 0,
// the rest saturate to the 32-bit range.
int32_t round_scaled(float x, int fbits)
{
    double d = static_cast<double>(x) * power_of_two(fbits);
    if (d < 0)
        d = d - 0.5;
    else
        d = d + 0.5;
    // The ceiling of a negative d and the floor of a non-negative one are both
    // truncation toward zero, which is what the conversion below does.
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

}  // namespace

int32_t to_fixed(float x, int fbits, int ibits)
{
    int32_t e = round_scaled(x, fbits);
    // +1.0 cannot be held in (ibits, fbits); only that one value saturates.
    if (static_cast<int64_t>(e) == (int64_t{1} << (ibits + fbits - 1)))
        e = e - 1;
    // One bit wider than the register, so +/-1.0 survive and larger values wrap.
    return wrap_to(e, ibits + fbits + 1);
}

int32_t to_fixed_input(float x, int fbits)
{
    int32_t e = round_scaled(x, fbits);
    if (static_cast<int64_t>(e) == (int64_t{1} << fbits))
        e = e - 1;
    return e;
}

double to_float(int32_t v, int fbits) { return static_cast<double>(v) / power_of_two(fbits); }

void cmplx_halve(cmplx& c)
{
    c.r = static_cast<float>(c.r * 0.5);
    c.i = static_cast<float>(c.i * 0.5);
    c.rx = shift_right(c.rx, 1);
    c.ix = shift_right(c.ix, 1);
}

void real_halve(real_pair& p)
{
    p.r = static_cast<float>(p.r * 0.5);
    p.rx = shift_right(p.rx, 1);
}

void cmplx_copy(const cmplx& value, cmplx& destination) { destination = value; }

int32_t ilog2(int32_t n)
{
    int32_t count = 0;
    while (n > 1) {
        count = count + 1;
        n = shift_right(n, 1);
    }
    return count;
}
