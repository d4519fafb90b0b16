"""The datapath description: the model's fields and defaults, its check and
its messages, keyword arguments and the dataclass; plans against the
mathematics of the transform."""

import dataclasses
import os
import pickle

import numpy as np
import pytest

import fftmodel
from conftest import SOURCE, run_tool


def test_fields_are_the_models():
    # The class's fields, as type checkers see them, are the model's table's:
    # the names, annotations and defaults, in order.
    fields = [(f.name, f.type, f.default) for f in dataclasses.fields(fftmodel.Datapath)]
    assert fields == [(name, annotation, default) for name, annotation, default, _ in
                      fftmodel._core.datapath_fields()]
    assert tuple(f[0] for f in fields) == fftmodel.FIELD_NAMES
    assert fftmodel.Datapath() == fftmodel.Datapath(points=16)
    # The default is the console program's datapath.
    assert fftmodel.Datapath().points == 16


@pytest.mark.parametrize(
    "points, message",
    [
        (48, "points: 48 is not a power of 4 from 16 to 4096"),
        (0, "points: 0 is not a power of 4 from 16 to 4096"),
        (4, "points: 4 is not a power of 4 from 16 to 4096"),
        (32, "points: 32 is not a power of 4 from 16 to 4096"),
        (16384, "points: 16384 is not a power of 4 from 16 to 4096"),
        (-16, "points: -16 is outside the range of the field"),
        (2**40, "points: 1099511627776 is outside the range of the field"),
        (2**70, "points: 1180591620717411303424 is outside the range of the field"),
        (True, "points: True is not a whole number"),
        (16.0, "points: 16.0 is not a whole number"),
        ("16", "points: '16' is not a whole number"),
    ],
)
def test_invalid_points_name_the_field(points, message):
    for make in (lambda: fftmodel.Datapath(points=points),
                 lambda: fftmodel.Plan(points=points),
                 lambda: fftmodel.transform(np.zeros((1, 16)), points=points)):
        with pytest.raises(fftmodel.DatapathError) as e:
            make()
        assert str(e.value) == message
        assert e.value.field == "points"
        assert isinstance(e.value, ValueError)


def test_any_integral_number_is_a_whole_number():
    # numpy's integers are whole numbers as Python's are (numbers.Integral);
    # bool and floats are not.
    for points in (np.int64(64), np.uint16(64), np.int8(64).astype(np.int32)):
        assert fftmodel.Datapath(points=points).points == 64
    assert fftmodel.Datapath(scaling=(np.int64(2), 2)).scaling == (2, 2)
    for bad, message in ((np.bool_(True), "points: True is not a whole number"),
                         (np.float64(16.0), "points: 16.0 is not a whole number"),
                         (np.int64(-16), "points: -16 is outside the range of the field")):
        with pytest.raises(fftmodel.DatapathError, match="^" + message + "$"):
            fftmodel.Datapath(points=bad)


def test_values_that_are_no_description():
    # A description is a Datapath, a mapping of fields or None, never a field's value.
    for bad in ("halve", 16, [("points", 64)]):
        with pytest.raises(fftmodel.DatapathError) as e:
            fftmodel.transform(np.zeros((1, 16)), datapath=bad)
        assert str(e.value).startswith("datapath: %r is no description" % (bad,))
    # Long values are shown by their start, not whole.
    for fields, message in [
        (dict(scaling=[2] * 200000), "scaling: the schedule 2,2,2,2,2,2,... has 200000 shifts, but 16 points have 2"),
        (dict(scaling=[]), "scaling: the schedule is empty, but 16 points have 2 ranks"),
        (dict(scaling="2;" * 100000), 'scaling: "' + "2;" * 16 + '..." (200000 characters): a schedule is shifts '
                                      "separated by commas"),
        (dict(rounding="x" * 1000), 'rounding: "' + "x" * 32 + '..." (1000 characters) is not one of'),
        (dict(points=10**5000), "points: a value of type int is outside the range of the field"),
        (dict(points=2**200), "points: 16069380442589902755419620923411... (61 characters) is outside"),
    ]:
        with pytest.raises(fftmodel.DatapathError) as e:
            fftmodel.Datapath(**fields)
        assert str(e.value).startswith(message) and len(str(e.value)) < 300


def test_unknown_field_is_named():
    with pytest.raises(fftmodel.DatapathError) as e:
        fftmodel.transform(np.zeros((1, 16)), pionts=16)
    assert e.value.field == "pionts"
    assert "pionts: no field of the datapath" in str(e.value)
    with pytest.raises(fftmodel.DatapathError):
        fftmodel.Plan({"pionts": 16})


def test_description_forms_agree():
    d = fftmodel.Datapath(points=64)
    assert fftmodel.resolve(d) == d
    assert fftmodel.resolve({"points": 64}) == d
    assert fftmodel.resolve(None, {"points": 64}) == d
    assert fftmodel.resolve(fftmodel.Datapath(), {"points": 64}) == d
    assert d.replace(points=256).points == 256 and d.points == 64
    assert d.changed() == {"points": 64} and d.as_dict()["points"] == 64
    assert tuple(d.as_dict()) == fftmodel.FIELD_NAMES
    with pytest.raises(dataclasses.FrozenInstanceError):
        d.points = 16
    assert pickle.loads(pickle.dumps(d)) == d
    p = pickle.loads(pickle.dumps(fftmodel.Plan(d)))
    assert p.datapath == d and p.points == 64
    assert hash(d) == hash(fftmodel.Datapath(points=64))


def digit_reversal(k, n):
    digits = (n.bit_length() - 1) // 2
    out = 0
    for _ in range(digits):
        out = out * 4 + k % 4
        k //= 4
    return out


@pytest.mark.parametrize("n", [16, 64, 256, 1024, 4096])
def test_plan_against_the_transform(n):
    p = fftmodel.Plan(points=n)
    ranks = (n.bit_length() - 1) // 2
    assert (p.points, p.ranks, p.butterflies) == (n, ranks, n // 4 * ranks)
    assert list(p.permutation) == [digit_reversal(k, n) for k in range(n)]
    w = p.phase_words
    assert tuple(w[0]) == (32768, 0)  # W^0, the exact 1.0 the multipliers never see
    exact = np.exp(-2j * np.pi * np.arange(n) / n) * 32768
    assert np.max(np.abs(w[1:, 0] - exact[1:].real)) <= 1
    assert np.max(np.abs(w[1:, 1] - exact[1:].imag)) <= 1
    s = p.schedule
    assert s.shape == (p.butterflies, 4)
    # Every rank touches every position once.
    for r in range(ranks):
        rows = s[s[:, 3] == r]
        touched = sorted(int(i0 + k * stride) for i0, stride, _, _ in rows for k in range(4))
        assert touched == list(range(n))


# Faults of every field: the field named, and the message the tools give for
# the same value of their option (fft-vectors --input-bits 7: "--input-bits:
# input_bits: 7 is outside 8 to 32 bits").
@pytest.mark.parametrize(
    "fields, field, option",
    [
        (dict(input_bits=7), "input_bits", ["--input-bits", "7"]),
        (dict(phase_bits=33), "phase_bits", ["--phase-bits", "33"]),
        (dict(adder_bits=10), "adder_bits", ["--adder-bits", "10"]),
        (dict(multiplier_bits=64), "multiplier_bits", ["--multiplier-bits", "64"]),
        (dict(scaling=[2, 2, 2]), "scaling", ["--scaling", "2,2,2"]),
        (dict(points=64, scaling="2,3,1"), "scaling", ["--points", "64", "--scaling", "2,3,1"]),
        (dict(input_bits=24, adder_bits=20), "adder_bits", ["--input-bits", "24", "--adder-bits", "20"]),
    ],
)
def test_every_field_is_checked_as_the_tools_check_it(vectors_tool, tmp_path, fields, field, option):
    with pytest.raises(fftmodel.DatapathError) as e:
        fftmodel.Datapath(**fields)
    assert e.value.field == field
    r = run_tool(vectors_tool, option + ["--stimulus", "mix", "--out", "set"], tmp_path)
    assert r.returncode == 2
    flag = option[-2]
    assert r.stderr == "fft-vectors: %s: %s\n" % (flag, e.value)


@pytest.mark.parametrize(
    "fields, message",
    [
        (dict(rounding="nearest"), 'rounding: "nearest" is not one of "truncate", "half-up", "convergent"'),
        (dict(overflow=1), 'overflow: 1 is not a name; one of "wrap", "saturate"'),
        (dict(product="2-multiply"), 'product: "2-multiply" is not one of "3-multiply", "4-multiply"'),
        (dict(direction="backward"), 'direction: "backward" is not one of "forward", "inverse"'),
        (dict(order="reversed"), 'order: "reversed" is not one of "natural", "digit-reversed"'),
        (dict(scaling="double"), 'scaling: "double" is neither halve, unscaled, block-float nor a schedule'),
        (dict(scaling=(2, True)), "scaling: a schedule is a list of shifts, one a rank, each 0, 1 or 2 bits"),
        (dict(scaling=2), "scaling: 2 is neither one of"),
        (dict(input_bits="18"), "input_bits: '18' is not a whole number"),
    ],
)
def test_modes_by_their_names(fields, message):
    with pytest.raises(fftmodel.DatapathError) as e:
        fftmodel.Datapath(**fields)
    assert str(e.value).startswith(message)
    assert e.value.field == next(iter(fields))


def test_every_mode_and_the_scaling_forms():
    d = fftmodel.Datapath(points=64, input_bits=18, phase_bits=14, adder_bits=24, multiplier_bits=30,
                          scaling=[2, 2, 1], rounding="convergent", overflow="saturate", product="4-multiply",
                          direction="inverse", order="digit-reversed")
    assert d.scaling == (2, 2, 1)
    # A schedule as a list, a tuple or the tools' text is one description.
    assert d == d.replace(scaling=(2, 2, 1)) == d.replace(scaling="2, 2,1")
    assert fftmodel.Datapath(scaling="block-float").scaling == "block-float"
    assert len(d.changed()) == 11 and fftmodel.Datapath().changed() == {}
    p = fftmodel.Plan(d)
    # Q1.17 samples; an output of 2 + 2 + 1 = 5 of the 6 bits of growth shifted off.
    assert p.formats == dict(input_bits=18, fraction_bits=17, phase_bits=14, phase_fraction_bits=13, adder_bits=24,
                             multiplier_bits=30, word_bits=32, exponent=5)
    assert fftmodel.Plan(scaling="block-float").formats["exponent"] is None
    assert fftmodel.Plan(input_bits=32, scaling="unscaled").word_bits == 64


def test_configuration_files_through_the_models_reader(tmp_path):
    d = fftmodel.Datapath(points=256, scaling=[2, 2, 1, 0], rounding="half-up", order="digit-reversed")
    text = d.toml()
    assert 'scaling = [2, 2, 1, 0]\nrounding = "half-up"\n' in text
    assert fftmodel.Datapath.from_toml(text) == d
    # The shipped example, and keyword fields over a file, as options go
    # over a tool's --config file.
    wide = os.path.join(SOURCE, "examples", "datapath", "wide.toml")
    w = fftmodel.Datapath.from_file(wide, points=64, overflow="wrap")
    assert w.changed() == dict(points=64, input_bits=18, phase_bits=18, rounding="convergent", product="4-multiply")
    # The schedule of the file fits the points given over it.
    assert fftmodel.Datapath.from_toml("[datapath]\nscaling = [2, 2, 1]\n", points=64).scaling == (2, 2, 1)
    for text, field, message in [
        ("[datapath]\nscaling = [2, 2, 1]\n", "scaling", "c.toml:2: scaling: the schedule 2,2,1 has 3 shifts"),
        ('[datapath]\npoints = 64\nrounding = "x"\n', "rounding", 'c.toml:3: rounding: "x" is not one of'),
        ("[datapath]\ninput_bits = 40\n", "input_bits", "c.toml:2: input_bits: 40 is outside 8 to 32 bits"),
        ("[datapath]\nmode = 1\n", None, 'c.toml:2: "mode" is no field of [datapath]'),
        ("[datapath", None, "c.toml:1: not a TOML file"),
        # Measured before the TOML library reads it, which would overflow
        # the interpreter's stack.
        ("[datapath]\n" + "a." * 50000 + "b = 1\n", None, "c.toml:2: nests deeper than 32 levels"),
        ("[datapath]\n" + "#" * (1 << 20) + "\n", None, "c.toml is larger than 1 MiB"),
        ("[datapath]\n\u00a1 = 1\n", None, "c.toml:2: not a TOML file: a character that is not ASCII outside"),
    ]:
        with pytest.raises(fftmodel.DatapathError) as e:
            fftmodel.Datapath.from_toml(text, "c.toml")
        assert str(e.value).startswith(message) and e.value.field == field
    with pytest.raises(fftmodel.DatapathError) as e:
        fftmodel.Datapath.from_file(tmp_path / "none.toml")
    assert str(e.value) == "cannot read the configuration file %s" % (tmp_path / "none.toml")
    # Read by the model's reader, as --config reads it: a line of the file is named.
    (tmp_path / "c.toml").write_text('[datapath]\npoints = 64\n\nproduct = "2"\n')
    with pytest.raises(fftmodel.DatapathError) as e:
        fftmodel.Datapath.from_file(tmp_path / "c.toml")
    assert str(e.value).startswith("%s:4: product:" % (tmp_path / "c.toml")) and e.value.field == "product"
    # A file far beyond a description is refused, not read whole.
    with pytest.raises(fftmodel.DatapathError, match="larger than 1 MiB"):
        fftmodel.Datapath.from_file("/dev/zero")
