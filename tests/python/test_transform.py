"""Many frames at once: the words against the mathematics of the transform,
the quantiser against its rule, the wraps against frames built to wrap, the
errors of bad frames, and the lock released around the frame loop."""

import math
import statistics
import threading
import time

import numpy as np
import pytest

import fftmodel
from conftest import source_module

dft_check = source_module("tests/rtl/dft_check.py", "dft_check")


@pytest.mark.parametrize("n", [16, 64, 256, 1024, 4096])
def test_impulses_at_every_n(n):
    # An impulse of 0.5 at sample m: bin k is 0.5 / N * W^(mk), exactly a
    # multiple of 2^-15 where m k N / 4 is whole: m = 0 and m = N / 4.
    frames = np.zeros((2, n), np.int32)
    frames[0, 0] = 16384
    frames[1, n // 4] = 16384
    r = fftmodel.transform(frames, points=n)
    v = 16384 // n
    assert (r.re[0] == v).all() and (r.im[0] == 0).all()
    k = np.arange(n)
    rotation = (-1j) ** k  # W^(k N / 4)
    assert (r.re[1] == np.round(v * rotation.real)).all() and (r.im[1] == np.round(v * rotation.imag)).all()
    assert not r.wrapped.any()


@pytest.mark.parametrize("n, frames", [(16, 400), (64, 200), (256, 60), (1024, 12)])
def test_within_the_derived_bound_of_the_dft(n, frames):
    # Frames in the linear range (parts within +-0.25, no register wraps):
    # the words against the exact DFT / N of the quantised input, within the
    # bound derived from the datapath's truncations (tests/rtl/dft_check.py).
    rng = np.random.default_rng(n)
    words = rng.integers(-8192, 8192, size=(frames, n, 2))
    r = fftmodel.transform(words[..., 0], words[..., 1], points=n)
    assert not r.wrapped.any()
    exact = np.fft.fft(words[..., 0] + 1j * words[..., 1], axis=1) / n
    error = np.maximum(np.abs(r.re - exact.real), np.abs(r.im - exact.imag))
    assert error.max() <= dft_check.bound(n)
    # The float image: within single precision of the exact DFT of the input values.
    assert np.max(np.abs(r.image * 32768 - exact)) < 0.01
    assert (r.input_re == words[..., 0]).all() and (r.input_im == words[..., 1]).all()


def quantise(x):
    """The input quantiser, written again: x * 2^15 rounded half away from
    zero, from the single-precision value; +1.0 is held as 32767."""
    d = np.float64(np.float32(x)) * 32768.0
    q = np.where(d >= 0, np.floor(d + 0.5), np.ceil(d - 0.5)).astype(np.int64)
    return np.where(q == 32768, 32767, q)


def test_floats_are_quantised_by_the_rule():
    lsb = 2.0**-15
    values = np.array([0.0, -0.0, 1.0, -1.0, 0.5, 0.5 * lsb, -0.5 * lsb, 1.5 * lsb, -1.5 * lsb, 2.5 * lsb,
                       1.0 - lsb, 1.0 - 0.5 * lsb, 1.0 + lsb, -1.0 - lsb, 1.9999, -1.9999, 1e-40, 3.0, -7.25,
                       0.1, -0.3, 65535.99, -65535.99], dtype=np.float64)
    frames = np.resize(values, (3, 16)) + 0j
    frames.imag = np.resize(values[::-1], (3, 16))
    r = fftmodel.transform(frames)
    assert (r.input_re == quantise(frames.real)).all()
    assert (r.input_im == quantise(frames.imag)).all()
    # The float image of the input is the float as given.
    assert (r.input_image == frames.astype(np.complex64)).all()


def test_one_frame_and_every_input_form_agree():
    s = fftmodel.stimulus("random", 3, seed=7).samples
    complex_in = fftmodel.transform(s)
    parts_in = fftmodel.transform(s.real, s.imag)
    one = fftmodel.transform(s[1])
    assert (complex_in.re == parts_in.re).all() and (complex_in.image == parts_in.image).all()
    # One frame alone gives one frame's words, as numpy.fft gives them.
    assert one.frames == 1 and one.re.shape == (16,) and one.wrapped.shape == ()
    assert (one.re == complex_in.re[1]).all() and (one.input_re == complex_in.input_re[1]).all()
    real_only = fftmodel.transform(s.real)
    assert (real_only.input_im == 0).all()
    # The words of a quantised frame give the same words out; their float
    # image starts from the words, so it may differ from the float run's.
    words = fftmodel.transform(complex_in.input_re, complex_in.input_im)
    assert (words.re == complex_in.re).all() and (words.im == complex_in.im).all()
    assert (words.input_image == (complex_in.input_re + 1j * complex_in.input_im) / 32768).all()
    empty = fftmodel.transform(np.zeros((0, 16)))
    assert empty.frames == 0 and empty.re.shape == (0, 16)


@pytest.mark.parametrize(
    "samples, im, fields, message",
    [
        (np.zeros((2, 64)), None, {"points": 16},
         "frames must have 16 samples along axis -1 for this plan; the samples' shape is (2, 64)"),
        (np.zeros((16, 2)), None, {"axis": 0, "points": 64},
         "frames must have 64 samples along axis 0 for this plan; the samples' shape is (16, 2)"),
        (np.zeros((2, 16)), np.zeros((3, 16)), {}, "the real parts are of shape (2, 16), the imaginary parts of (3, 16)"),
        (np.zeros((2, 16), bool), None, {}, "samples must be integer words or floating-point values"),
        (np.zeros((2, 16), np.int64) + 2**31, None, {},
         "frame 0, sample 0, real part: the word 2147483648 is beyond the 32-bit register"),
        (np.zeros((2, 16)), np.zeros((2, 16)) + 1j, {}, "neither may be complex"),
        (np.zeros((2, 16)), None, {"axis": 2}, "axis 2 is beyond the samples' 2 axes (shape (2, 16))"),
        (np.zeros((2, 16)), None, {"axis": -3, "points": 16}, "axis -3 is beyond the samples' 2 axes"),
        (np.float64(0.5), None, {}, "not a single number"),
    ],
)
def test_bad_frames_are_refused(samples, im, fields, message):
    with pytest.raises(fftmodel.FrameError) as e:
        fftmodel.transform(samples, im, **fields)
    assert message in str(e.value)
    assert isinstance(e.value, ValueError)


@pytest.mark.parametrize("n", [16, 64, 256])
def test_n_from_the_axis_and_batches_of_any_shape(n):
    # Frames of a non-default datapath laid along axis 1 of a (2, N, 3)
    # batch: frame (i, j) is x[i, :, j], whose words are those of the same
    # frame given alone with its N, and the per-frame figures sit at (i, j).
    d = {"rounding": "convergent", "scaling": "block-float", "input_bits": 18}
    rng = np.random.default_rng(n)
    x = rng.uniform(-0.9, 0.9, (2, n, 3)) + 1j * rng.uniform(-0.9, 0.9, (2, n, 3))
    r = fftmodel.transform(x, axis=1, datapath=d, butterfly_wraps=True)
    plan = fftmodel.Plan(d, points=n)
    assert r.datapath == plan.datapath and r.points == n and r.frames == 6
    assert r.re.shape == r.im.shape == r.image.shape == r.input_re.shape == r.input_image.shape == (2, n, 3)
    assert r.exponent.shape == r.adder_wraps.shape == r.wrapped.shape == (2, 3)
    assert r.shifts.shape == (2, 3, plan.ranks) and r.butterfly_adder_wraps.shape == (2, 3, plan.butterflies)
    figures = r.accuracy()
    assert figures.fixed.sqnr_db.shape == (2, 3) and figures.fixed_error.shape == (2, n, 3)
    for i in range(2):
        for j in range(3):
            alone = fftmodel.transform(x[i, :, j], datapath=d)
            assert (r.re[i, :, j] == alone.re).all() and (r.im[i, :, j] == alone.im).all()
            assert (r.image[i, :, j] == alone.image).all() and (r.input_re[i, :, j] == alone.input_re).all()
            assert r.exponent[i, j] == alone.exponent and (r.shifts[i, j] == alone.shifts).all()
            assert figures.fixed.sqnr_db[i, j] == alone.accuracy().fixed.sqnr_db
            assert (figures.fixed_error[i, :, j] == alone.accuracy().fixed_error).all()
    # Block floating point: the words times 2^exponent are the DFT along the axis.
    q = r.input_re + 1j * r.input_im
    exact = np.fft.fft(q, axis=1) / 2.0 ** r.exponent[:, None, :]
    assert np.max(np.abs(r.re + 1j * r.im - exact)) <= 2 * dft_check.bound(n)
    # The same frames as words, and as parts, along the last axis of a 3-D batch.
    last = fftmodel.transform(np.moveaxis(r.input_re, 1, -1), np.moveaxis(r.input_im, 1, -1), datapath=d)
    assert (last.re == np.moveaxis(r.re, 1, -1)).all() and last.exponent.shape == (2, 3)
    # Frames as the columns of a 2-D array (words, whose image starts from the words, as last's).
    columns = fftmodel.transform(r.input_re[1], r.input_im[1], axis=0, datapath=d)
    assert columns.re.shape == (n, 3) and (columns.re == r.re[1]).all() and (columns.image == last.image[1].T).all()
    assert (columns.exponent == r.exponent[1]).all()
    assert (columns.accuracy().fixed_error == np.moveaxis(last.accuracy().fixed_error[1], -1, 0)).all()


def test_numpy_arguments_name_the_field_that_decides():
    frames = np.zeros((2, 16))
    for name, value, field in (("norm", "ortho", "scaling"), ("norm", "forward", "scaling"), ("n", 32, "points"),
                               ("axes", (0, 1), "points")):
        with pytest.raises(fftmodel.DatapathError) as e:
            fftmodel.transform(frames, **{name: value})
        assert e.value.field == field and str(e.value).startswith(name + ": numpy.fft's " + name + "= is not taken")
        assert "field " + field in str(e.value) or "(the field " + field in str(e.value)
        assert "no field of the datapath" not in str(e.value)
    with pytest.raises(TypeError, match=r"transform\(\) takes no out="):
        fftmodel.transform(frames, out=np.zeros((2, 16)))
    # N from an axis whose length is no N of the datapath: says where it came from.
    with pytest.raises(fftmodel.DatapathError) as e:
        fftmodel.transform(np.zeros((3, 48)))
    assert e.value.field == "points" and str(e.value) == (
        "points: 48 is not a power of 4 from 16 to 4096 (N taken from the length of the samples' axis -1, shape "
        "(3, 48), as points was not given)")
    # A description that gives N holds the frames to it.
    with pytest.raises(fftmodel.FrameError, match="must have 16 samples"):
        fftmodel.transform(np.zeros((3, 64)), datapath=fftmodel.Datapath(rounding="convergent"))


@pytest.mark.parametrize("value, text", [(np.inf, "inf"), (-np.inf, "-inf"), (np.nan, "nan"), (65536.0, "65536"),
                                         (-70000.5, "-70000.5")])
def test_values_the_quantiser_cannot_take(value, text):
    frames = np.zeros((4, 16), np.complex64)
    frames[3, 5] = complex(0, value) if value == value else complex(0, np.nan)
    with pytest.raises(fftmodel.FrameError) as e:
        fftmodel.transform(frames)
    assert str(e.value).startswith("frame 3, sample 5, imaginary part: " + text + " is out of range")
    # In a batch of two axes the frame is named by its place; a frame alone by its sample.
    with pytest.raises(fftmodel.FrameError) as e:
        fftmodel.transform(frames.reshape(2, 2, 16))
    assert str(e.value).startswith("frame (1, 1), sample 5, imaginary part: " + text + " is out of range")
    with pytest.raises(fftmodel.FrameError) as e:
        fftmodel.transform(frames[3])
    assert str(e.value).startswith("sample 5, imaginary part: " + text + " is out of range")


def test_a_wrap_is_found_in_its_butterfly():
    # Rank 0 butterfly 2 takes samples 2, 6, 10, 14; with x, -x, x, -x there,
    # its core puts x into output 2 alone, which meets W^4 = -j. The
    # 3-multiply product's first pre-adder halves xr - xi into the 16-bit
    # multiplier input: with x = a (1 - j) that is a, and the doubling
    # multiplier's product a * 2 leaves its register above a = 0.5.
    def frame(a):
        f = np.zeros(16, np.complex128)
        f[[2, 10]] = a * (1 - 1j)
        f[[6, 14]] = -a * (1 - 1j)
        return f

    r = fftmodel.transform(np.array([frame(0.75), frame(0.45)]), butterfly_wraps=True)
    assert r.wrapped.tolist() == [True, False]
    assert np.nonzero(r.butterfly_multiplier_wraps[0])[0].tolist() == [2]
    assert not r.butterfly_adder_wraps.any() and r.adder_wraps.tolist() == [0, 0]
    assert (r.butterfly_multiplier_wraps.sum(axis=1) == r.multiplier_wraps).all()


def test_the_lock_is_released_around_the_frames():
    # A second thread counts while one long call runs: if the call held the
    # interpreter's lock, the count could not move until it returned.
    frames = fftmodel.stimulus("random", 200000).samples
    fftmodel.transform(frames[:10])  # the plan is built before
    count = [0]
    running = threading.Event()
    stop = threading.Event()

    def counter():
        running.set()
        while not stop.is_set():
            count[0] += 1

    t = threading.Thread(target=counter)
    t.start()
    running.wait()
    before = count[0]
    fftmodel.transform(frames)
    during = count[0] - before
    stop.set()
    t.join()
    assert during > 1000


def test_threads_share_plans():
    frames = fftmodel.stimulus("mix", 6000).samples
    alone = fftmodel.transform(frames)
    results = [None] * 4

    def run(k):
        results[k] = fftmodel.transform(frames)

    threads = [threading.Thread(target=run, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for r in results:
        assert (r.re == alone.re).all() and (r.im == alone.im).all() and (r.adder_wraps == alone.adder_wraps).all()


def test_stimuli():
    assert fftmodel.STIMULUS_KINDS == ["random", "impulse", "tone", "dc", "corners", "overflow", "mix"]
    mix = fftmodel.stimulus("mix", 14, seed=3)
    assert list(mix.kinds[:7]) == ["random", "impulse", "tone", "dc", "corners", "overflow", "random"]
    # Frames from any index are those of a run from the start.
    part = fftmodel.stimulus("mix", 5, seed=3, first=9)
    assert (part.samples == mix.samples[9:14]).all() and list(part.kinds) == list(mix.kinds[9:14])
    # Impulses: real at every position, then imaginary ones.
    imp = fftmodel.stimulus("impulse", 32, amplitude=0.5).samples
    assert (imp[:16] == 0.5 * np.eye(16)).all() and (imp[16:] == 0.5j * np.eye(16)).all()
    # Random: uniform in [-a, a) on the generator's grid of 2^-23.
    rnd = fftmodel.stimulus("random", 100, seed=9, amplitude=1.0).samples
    assert np.all(np.abs(rnd.real) <= 1) and np.all((rnd.real * 2**23) % 1 == 0)
    # Frames of any N.
    wide = fftmodel.stimulus("impulse", 3, points=1024).samples
    assert wide.shape == (3, 1024) and (wide[2] == np.eye(1024)[2]).all()
    for bad, message in (("noise", 'kind: "noise" is no stimulus'), ("random", "amplitude: ")):
        with pytest.raises(fftmodel.StimulusError) as e:
            fftmodel.stimulus(bad, 2, amplitude=1.0 if bad == "noise" else 17.0)
        assert message in str(e.value)
    # Any integral number is a seed (numpy's too); anything else is the
    # module's own error, not the binding's TypeError.
    assert (fftmodel.stimulus("random", 2, seed=np.uint64(9)).samples == rnd[:2]).all()
    for arguments, message in [
        (dict(seed=-1), "seed: -1 is outside 0 to 18446744073709551615"),
        (dict(seed=2**64), "seed: 18446744073709551616 is outside"),
        (dict(seed=1.5), "seed: 1.5 is not a whole number"),
        (dict(seed="7"), "seed: '7' is not a whole number"),
        (dict(seed=True), "seed: True is not a whole number"),
        (dict(first=-1), "first: -1 is outside"),
        (dict(amplitude="0.5"), "amplitude: '0.5' is not a number"),
        (dict(amplitude=float("nan")), "amplitude: nan is outside 0 to 16"),
        (dict(points=2**40), "points: 1099511627776 is outside 0 to 4294967295"),
    ]:
        with pytest.raises(fftmodel.StimulusError) as e:
            fftmodel.stimulus("random", 2, **arguments)
        assert str(e.value).startswith(message)
    with pytest.raises(fftmodel.StimulusError, match="^frames: -1 is outside"):
        fftmodel.stimulus("random", -1)


def test_accuracy_figures_of_known_frames():
    # A -1 LSB impulse stays -1 in every bin against an exact -1/16: the
    # error energy 16 * (15/16)^2 against a signal of 16 / 256 gives
    # -10 log10(225) dB, and a gain of 16.
    words = np.zeros((2, 16), np.int64)
    words[0, 0] = -1
    words[1, 0] = 16384  # 1024 in every bin, exactly
    a = fftmodel.transform(words, np.zeros_like(words)).accuracy()
    assert a.fixed.sqnr_db[0] == pytest.approx(-10 * np.log10(225))
    assert a.fixed.gain[0] == pytest.approx(16)
    assert a.fixed.sqnr_db[1] == np.inf and a.fixed.max_error_lsb[1] == 0
    assert a.fixed_error.shape == (2, 16)
    # At any N: an impulse of 0.5 gives 512 in every bin of 64, exactly.
    big = np.zeros((1, 64))
    big[0, 0] = 0.5
    a64 = fftmodel.transform(big, points=64).accuracy()
    assert a64.fixed.sqnr_db[0] == np.inf and a64.fixed_error.shape == (1, 64)


def test_ctrl_c_stops_a_long_call():
    # SIGINT soon after a long call starts: it ends with KeyboardInterrupt
    # at the next chunk, well before the whole call's time (measured first;
    # a call that ignored the signal till its end would take all of it).
    import os
    import signal

    frames = fftmodel.stimulus("random", 1_500_000).samples
    start = time.perf_counter()
    fftmodel.transform(frames)
    whole = time.perf_counter() - start
    timer = threading.Timer(whole / 20, os.kill, (os.getpid(), signal.SIGINT))
    start = time.perf_counter()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        fftmodel.transform(frames)
    stopped = time.perf_counter() - start
    timer.join()
    assert stopped < whole / 2


def test_a_datapath_of_64_bit_words():
    # Unscaled, 32-bit samples: registers of 44 bits, words in int64. A
    # constant frame gives N times it in bin 0 and exact zeros elsewhere (the
    # butterflies' outputs 1 to 3 are zero before any product).
    d = fftmodel.Datapath(points=4096, input_bits=32, scaling="unscaled")
    assert fftmodel.Plan(d).word_bits == 64
    a = (1 << 31) - 1
    words = np.full((2, 4096), a, np.int64)
    words[1] = -(1 << 31)
    r = fftmodel.transform(words, np.zeros_like(words), datapath=d)
    assert r.re.dtype == np.int64
    assert r.re[0, 0] == 4096 * a and r.re[1, 0] == -4096 << 31
    assert (r.re[:, 1:] == 0).all() and (r.im == 0).all() and (r.exponent == 0).all()
    assert r.image[0, 0] == np.float32(4096 * a / 2.0**31)
    with pytest.raises(fftmodel.FrameError, match="32-bit words"):
        r.accuracy()
    with pytest.raises(fftmodel.FrameError, match="frame 0, sample 0, real part: the word 9223372036854775808 is "
                                                  "beyond the 64-bit register"):
        fftmodel.transform(np.full((1, 4096), 1 << 63, np.uint64), datapath=d)


def test_floats_beyond_the_words_of_a_wide_input():
    frames = np.zeros((2, 16))
    frames[1, 3] = 255.5
    r = fftmodel.transform(frames, input_bits=24)
    assert r.input_re[1, 3] == 255.5 * 2**23
    frames[1, 3] = 256.0
    with pytest.raises(fftmodel.FrameError) as e:
        fftmodel.transform(frames, input_bits=24)
    assert str(e.value) == "frame 1, sample 3, real part: 256 is beyond the 32-bit input words of Q1.23 (-2^8 to " \
                           "below 2^8)"
    frames[1, 3] = -256.0  # -2^31, the word's least value
    assert fftmodel.transform(frames, input_bits=24).input_re[1, 3] == -(1 << 31)


def test_order_direction_and_block_floating_point():
    s = fftmodel.stimulus("random", 50, seed=9, amplitude=0.7, points=64).samples
    natural = fftmodel.transform(s, points=64)
    # Digit-reversed: natural bin k is position permutation[k].
    reversed_ = fftmodel.transform(s, points=64, order="digit-reversed")
    perm = fftmodel.Plan(points=64).permutation
    assert (reversed_.re[:, perm] == natural.re).all() and (reversed_.im[:, perm] == natural.im).all()
    # The inverse is the forward datapath with the parts exchanged at both ends.
    q = natural.input_re, natural.input_im
    inverse = fftmodel.transform(q[0], q[1], points=64, direction="inverse")
    swapped = fftmodel.transform(q[1], q[0], points=64)
    assert (inverse.re == swapped.im).all() and (inverse.im == swapped.re).all()
    # Block floating point: each frame's exponent is the sum of its ranks'
    # shifts, and the words times 2^exponent are the DFT of the input.
    b = fftmodel.transform(s, points=64, scaling="block-float")
    assert (b.exponent == b.shifts.sum(axis=1)).all() and len(set(b.exponent)) >= 1
    # In the frame's output LSBs, within the bound of the halving datapath,
    # which shifts at least as much in every rank.
    exact = np.fft.fft(q[0] + 1j * q[1], axis=1) / 2.0 ** b.exponent[:, None]
    error = np.maximum(np.abs(b.re - exact.real), np.abs(b.im - exact.imag))
    assert (b.exponent < 6).any() and error.max() <= dft_check.bound(64)
    # Its figures are measured against the DFT scaled by each frame's exponent.
    assert np.median(b.accuracy().fixed.sqnr_db) > np.median(natural.accuracy().fixed.sqnr_db)


def test_summary_figures_against_statistics():
    # The summary's min, median and mean of every figure, per kind and over
    # all, against Python's statistics on the exact figures of each frame
    # (statistics.mean sums in fractions: the exactly rounded mean), with
    # NaN gains and the frames that wrapped left out, and every value
    # through the nine significant digits the summary prints.
    s = fftmodel.stimulus("mix", 3001, seed=4)
    # and three all-zero frames, whose gain is NaN
    r = fftmodel.transform(np.concatenate([s.samples, np.zeros((3, 16), np.complex64)]))
    names = [str(k) for k in s.kinds] + ["zero"] * 3
    a = r.accuracy()
    got = {k["kind"]: k for k in fftmodel.accuracy_summary(r, names)["kinds"]}
    assert r.wrapped.any() and not r.wrapped.all() and np.isnan(a.fixed.gain).any()

    def printed(v):
        if math.isnan(v):
            return None
        if math.isinf(v):
            return "inf" if v > 0 else "-inf"
        return float("%.9g" % v)

    for kind in sorted(set(names)) + ["all"]:
        chosen = [j for j, k in enumerate(names) if (kind == "all" or k == kind) and not r.wrapped[j]]
        for image, figures in (("fixed", a.fixed), ("float", a.float), ("ideal_rounding", a.ideal)):
            for field in ("sqnr_db", "max_error_lsb", "bias_re_lsb", "bias_im_lsb", "gain"):
                values = [float(getattr(figures, field)[j]) for j in chosen]
                values = [v for v in values if not math.isnan(v)]
                where = (kind, image, field)
                spread = got[kind][image][field]
                if not values:
                    assert spread == {"min": None, "median": None, "mean": None}, where
                    continue
                finite = all(math.isfinite(v) for v in values)
                assert spread["min"] == printed(min(values)), where
                assert spread["median"] == printed(statistics.median(values)), where
                if finite:
                    assert spread["mean"] == printed(statistics.mean(values)), where
                else:
                    assert spread["mean"] == printed(math.fsum(values) / len(values)), where
