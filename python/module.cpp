// fftmodel._core: the extension half of the Python module fftmodel.
#include "bindings.h"
#include "fft_version.h"

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The bit-exact FFT datapath model: the extension under the package fftmodel (use fftmodel).";
    m.attr("__version__") = FFT_VERSION;
    fftmodel::bind_datapath(m);
    fftmodel::bind_frames(m);
    fftmodel::bind_sets(m);
}
