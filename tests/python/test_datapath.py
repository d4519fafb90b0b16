"""The datapath description: the model's fields and defaults, its check and
its messages, keyword arguments and the dataclass; plans against the
mathematics of the transform."""

import dataclasses
import pickle

import numpy as np
import pytest

import fftmodel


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
    assert d.as_dict() == {"points": 64}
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
