"""The module as a user meets it: importable by the interpreter it was built
for, help() that says what each piece is, type hints on the public
functions."""

import inspect
import os
import pydoc
import subprocess
import sys

import fftmodel
import fftmodel.sweep


def test_help_names_every_piece():
    text = pydoc.render_doc(fftmodel, renderer=pydoc.plaintext)
    for name in ("Datapath", "Plan", "transform", "stimulus", "accuracy", "write_set", "read_set", "compare",
                 "fftmodel.sweep", "DatapathError"):
        assert name in text
    assert "points (int, default 16): N, the transform length" in fftmodel.Datapath.__doc__
    # Every field of the description, with its default and what it takes.
    assert 'rounding (str, default \'truncate\'): where bits are dropped: "truncate", "half-up" or "convergent"' \
        in fftmodel.Datapath.__doc__
    assert all("    %s (" % name in fftmodel.Datapath.__doc__ for name in fftmodel.FIELD_NAMES)


def test_public_functions_have_docs_and_hints():
    for name in fftmodel.__all__:
        obj = getattr(fftmodel, name)
        if inspect.isfunction(obj):
            assert obj.__doc__ and len(obj.__doc__) > 40, name
            sig = inspect.signature(obj)
            assert sig.return_annotation is not inspect.Signature.empty, name
        elif inspect.isclass(obj):
            assert obj.__doc__, name
    signature = str(inspect.signature(fftmodel.Datapath))
    assert signature.startswith("(points: 'int' = 16, input_bits: 'int' = 16, phase_bits: 'int' = 16,")
    assert "scaling: 'Union[str, Tuple[int, ...]]' = 'halve', rounding: 'str' = 'truncate'" in signature


def test_a_plain_import_from_the_build_tree(tmp_path):
    # As the README runs it: the interpreter of the build, the build's
    # package on PYTHONPATH, from another folder.
    r = subprocess.run(
        [sys.executable, "-c", "import fftmodel, numpy; print(fftmodel.__version__, "
         "fftmodel.transform(numpy.eye(16)[:2] * 0.5).re[1, :2].tolist())"],
        cwd=tmp_path, capture_output=True, text=True, env=dict(os.environ))
    assert r.returncode == 0, r.stderr
    version, words = r.stdout.split(" ", 1)
    assert version.count(".") == 2
    # An impulse of 0.5 at sample 1: bin 0 is 1024, bin 1 is 1024 W^1, whose
    # real part 1024 cos(pi / 8) = 946.05 the truncations (toward minus
    # infinity) leave below, by less than the 16-point bound of 7.5 LSB.
    b0, b1 = (int(w) for w in words.strip(" []\n").split(","))
    assert b0 == 1024 and 946.05 - 7.5 < b1 <= 946


def test_the_examples_in_the_docstrings():
    import doctest

    for module in (fftmodel, fftmodel.datapath, fftmodel.frames, fftmodel.sets, fftmodel.sweep):
        failed, tried = doctest.testmod(module, raise_on_error=False, verbose=False)
        assert failed == 0, module.__name__
