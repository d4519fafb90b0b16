"""A tool a test needs beyond the build: its path, or the test skipped
(failed in CI, which installs every tool of .ci/packages.d)."""
import os
import shutil
import unittest


def tool(name):
    path = shutil.which(name)
    if not path:
        if os.environ.get("CI"):
            raise AssertionError("%s is not installed (.ci/packages.d lists it)" % name)
        raise unittest.SkipTest("%s is not installed" % name)
    return path
