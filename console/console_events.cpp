#include "console/console_events.h"

#include "fft/butterfly.h"

namespace {

// s: the high bits of the 32-bit result that the W-bit register drops.
uint32_t dropped_bits(int ibits, int fbits) { return static_cast<uint32_t>(32 - (ibits + fbits)); }

// "(r i) (rx ix) " in both precisions; the fixed-point group in hexadecimal.
void trace_value(out_stream& s, const cmplx& v)
{
    s << "(" << v.r << " " << v.i << ") " << hex_mode << "(" << v.rx << " " << v.ix << ") ";
}

// " bk = (r i) (rx ix)  (rx/2^15 ix/2^15)"
void trace_result(out_stream& s, const char* label, const cmplx& v)
{
    trace_value(s << label, v);
    s << " (" << static_cast<float>(to_float(v.rx, fraction_bits)) << " "
      << static_cast<float>(to_float(v.ix, fraction_bits)) << ")" << endl;
}

}  // namespace

console_events make_console_events(out_stream& con, void (*pause)(), uint32_t n)
{
    console_events ev{&con, pause};
    ev.agen = make_address_generator(n);
    return ev;
}

void console_events::announce_adder(bool& flag, int ibits, int fbits)
{
    *con << "fixed-point adder, shift = " << dec_mode << dropped_bits(ibits, fbits) << endl;
    flag = false;
}

void console_events::announce_multiplier(bool& flag, int ibits, int fbits)
{
    *con << "fixed-point multiplier, shift = " << dec_mode << dropped_bits(ibits, fbits) << endl;
    flag = false;
    pause();
}

void console_events::announce_algorithm(int mult_alg)
{
    announce_alg = false;
    *con << (mult_alg == 0 ? "using 3-multiply 5-add algorithm for all complex products"
                           : "using 4-multiply 2-add algorithm for all complex products")
         << endl;
}

void console_events::product_trap_3()
{
    *con << "*****************trap in cmplx_mul_3" << endl;
    pause();
}

void console_events::product_trap_4(product_part part, float value)
{
    *con << (part == product_part::real ? "trap in cmplx_mul_4(): real part of product = "
                                        : "trap in cmplx_mul_4(): imag. part of product = ")
         << value << endl;
    pause();
}

// In whatever base the console is in.
void console_events::rank_started(uint32_t rank) { *con << "rank = " << rank << endl; }

void console_events::butterfly_traced(uint32_t number) { *con << dec_mode << "butterfly: " << number << endl; }

// Lines 1 to 7: the four inputs, an empty line, the phase factors (W0 shown
// as "1 0", never applied) and the constant line.
void console_events::trace_inputs(const cmplx& x0, const cmplx& x1, const cmplx& x2, const cmplx& x3,
                                  const cmplx& w1, const cmplx& w2, const cmplx& w3)
{
    out_stream& s = *con;
    trace_value(s << "data: ", x0);
    s << endl;
    trace_value(s, x1);
    s << endl;
    trace_value(s, x2);
    s << endl;
    trace_value(s, x3);
    s << endl;
    s << endl;
    s << "w[0,...,3] = " << hex_mode << "1 " << "0 " << '\t' << hex_mode << w1.rx << " " << w1.ix << " "
      << hex_mode << w2.rx << " " << w2.ix << " " << w3.rx << " " << w3.ix << endl;
    s << '\t' << '\t' << "0" << '\t' << "0" << '\t' << "0" << endl;
}

void console_events::trace_core(const cmplx& c0, const cmplx& c1, const cmplx& c2, const cmplx& c3)
{
    trace_result(*con, " b0_ = ", c0);
    trace_result(*con, " b1_ = ", c1);
    trace_result(*con, " b2_ = ", c2);
    trace_result(*con, " b3_ = ", c3);
}

// Lines 12 to 15, then the traced butterfly waits for a key before it stores
// its results.
void console_events::trace_products(const cmplx& c0, const cmplx& c1, const cmplx& c2, const cmplx& c3)
{
    trace_result(*con, " b0 = ", c0);
    trace_result(*con, " b1 = ", c1);
    trace_result(*con, " b2 = ", c2);
    trace_result(*con, " b3 = ", c3);
    pause();
}

void console_events::address_mismatch(uint32_t actual, uint32_t generated)
{
    *con << "reorder(): fpga address generator failure" << endl;
    *con << "actual index = " << hex_mode << actual << '\t';
    *con << "fpga address generator value = " << hex_mode << generated << endl;
    pause();
}
