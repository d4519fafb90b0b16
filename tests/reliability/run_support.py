"""What the reliability scripts share: the binary under test, the fixtures,
and the command line of each script (FFT16 FIXTURES [unittest arguments])."""

import os
import sys
import unittest

FFT16 = ""
FIXTURES = ""


def fixture(*parts):
    with open(os.path.join(FIXTURES, *parts), "rb") as f:
        return f.read()


def main(usage, module):
    global FFT16, FIXTURES
    if len(sys.argv) < 3:
        sys.exit(usage)
    FFT16, FIXTURES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(module=module, argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
