"""The installed package, checked from outside the tree (run by CTest as
python.install, not by pytest).

usage: installed.py CMAKE BUILD_DIR PACKAGE_DIR

Installs the build tree into a temporary prefix with `cmake --install`, then
imports vorna in a fresh interpreter whose path names only
PREFIX/PACKAGE_DIR (the install directory of the package, relative to the
prefix) and checks that the package comes from the prefix and works, and
that the C library is never loaded (the module is the C++ layer's alone).
"""

import os
import subprocess
import sys
import tempfile

CHECK = r"""
import os, sys
import vorna
prefix = sys.argv[1]
assert vorna.__file__.startswith(prefix + os.sep), vorna.__file__
with vorna.BDD() as bdd:
    bdd.declare("x", "y", "z")
    assert bdd.count(bdd.add_expr("x & y | z")) == 5
libraries = {line.split()[-1] for line in open("/proc/self/maps") if "libvorna.so" in line}
assert not libraries, libraries
print("installed package: " + os.path.dirname(vorna.__file__))
"""


def main(cmake, build, package_dir):
    with tempfile.TemporaryDirectory(prefix="vorna-python-install.") as work:
        prefix = os.path.realpath(os.path.join(work, "prefix"))
        done = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
        if done.returncode != 0:
            print(done.stdout.decode(errors="replace"))
            print("FAIL: cmake --install")
            return 1
        env = dict(os.environ, PYTHONPATH=os.path.join(prefix, package_dir))
        done = subprocess.run([sys.executable, "-c", CHECK, prefix], cwd=work, env=env, check=False)
        return 0 if done.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
