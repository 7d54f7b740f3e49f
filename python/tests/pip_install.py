"""`pip install .` in a fresh virtual environment, as on a Debian machine
without network access (run by CTest as python.pip, not by pytest).

usage: pip_install.py SOURCE_DIR

Copies what the package is built from (pyproject.toml, setup.py, the
library's and the module's sources, the Python package) into a temporary
directory, so that the source tree stays as it is; makes a virtual
environment that sees the system's packages (python3 -m venv
--system-site-packages, for setuptools); runs `pip install
--no-build-isolation --no-index` of the copy in it; and checks, in the
environment's interpreter, that the package, its library, its version
metadata and its type stubs come from the environment and work.
"""

import os
import shutil
import subprocess
import sys
import tempfile

FILES = ["pyproject.toml", "setup.py", "MANIFEST.in", "README.md"]
TREES = ["src", "include", os.path.join("python", "src"), os.path.join("python", "vorna")]

CHECK = r"""
import importlib.metadata, os, sys
import vorna
env = sys.argv[1]
package = os.path.dirname(vorna.__file__)
assert package.startswith(env + os.sep), package
libraries = {line.split()[-1] for line in open("/proc/self/maps") if "libvorna.so" in line}
assert libraries == {os.path.join(package, "libvorna.so.1")}, libraries
assert importlib.metadata.version("vorna") == vorna.__version__ == "1.0.0"
assert {"__init__.pyi", "py.typed"} <= set(os.listdir(package))
with vorna.BDD() as bdd:
    bdd.declare("x", "y", "z")
    assert bdd.count(bdd.add_expr(r"x /\ y \/ z")) == 5
print("pip-installed package: " + package)
"""


def run(command, **kwargs):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False, **kwargs)
    if done.returncode != 0:
        print(done.stdout.decode(errors="replace"))
        print("FAIL: " + " ".join(command))
    return done.returncode == 0


def main(source):
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PIP_INDEX_URL", "PYTHONDONTWRITEBYTECODE")}
    with tempfile.TemporaryDirectory(prefix="vorna-pip.") as work:
        work = os.path.realpath(work)
        tree = os.path.join(work, "vorna")
        for name in FILES:
            os.makedirs(tree, exist_ok=True)
            shutil.copy(os.path.join(source, name), os.path.join(tree, name))
        for name in TREES:
            shutil.copytree(os.path.join(source, name), os.path.join(tree, name),
                            ignore=shutil.ignore_patterns("__pycache__"))
        venv = os.path.join(work, "venv")
        if not run([sys.executable, "-m", "venv", "--system-site-packages", venv], env=env):
            return 1
        pip = [os.path.join(venv, "bin", "python"), "-m", "pip", "install", "--no-build-isolation", "--no-index",
               "--disable-pip-version-check", tree]
        if not run(pip, env=env, cwd=work):
            return 1
        return 0 if run([os.path.join(venv, "bin", "python"), "-c", CHECK, venv], env=env, cwd=work) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
