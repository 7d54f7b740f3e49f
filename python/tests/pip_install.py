"""The README's pip route in a fresh virtual environment, as on a Debian
machine without network access (run by CTest as python.pip, not by pytest).

usage: pip_install.py SOURCE_DIR

Copies what the package is built from (pyproject.toml, setup.py, the C++
layer's headers, the module's sources, the Python package) into a temporary
directory, so that the source tree stays as it is; runs there, with bash,
the command block of README.md that follows the line naming this test,
exactly as written, with the index switched off (PIP_NO_INDEX, so that
nothing is fetched); and checks, in the interpreter of the environment it
made (env), that the package, its version metadata and its type stubs
come from the environment and work, and that no C library comes with it.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

FILES = ["pyproject.toml", "setup.py", "MANIFEST.in", "README.md"]
TREES = ["include", os.path.join("python", "src"), os.path.join("python", "vorna")]
ENVIRONMENT = "env"  # the directory the README's commands make

CHECK = r"""
import importlib.metadata, os, sys
import vorna
env = sys.argv[1]
package = os.path.dirname(vorna.__file__)
assert package.startswith(env + os.sep), package
assert importlib.metadata.version("vorna") == vorna.__version__ == "1.0.0"
assert {"__init__.pyi", "py.typed"} <= set(os.listdir(package))
with vorna.BDD() as bdd:
    bdd.declare("x", "y", "z")
    assert bdd.count(bdd.add_expr(r"x /\ y \/ z")) == 5
# The module is the C++ layer's alone: no C library beside it, none loaded.
assert not [name for name in os.listdir(package) if name.startswith("libvorna")]
libraries = {line.split()[-1] for line in open("/proc/self/maps") if "libvorna.so" in line}
assert not libraries, libraries
print("pip-installed package: " + package)
"""


def readme_route(readme):
    """The indented block after the README's line that names python.pip."""
    lines = open(readme, encoding="utf-8").read().splitlines()
    marks = [i for i, line in enumerate(lines) if line.startswith("<!--") and "python.pip" in line]
    if len(marks) != 1:
        raise SystemExit("pip_install.py: README.md has %d lines naming python.pip, not one" % len(marks))
    block = []
    for line in lines[marks[0] + 1:]:
        if line.startswith("    "):
            block.append(line[4:])
        elif line.strip() or block:
            break
    if not block:
        raise SystemExit("pip_install.py: no command block follows README.md's line naming python.pip")
    return "\n".join(block) + "\n"


def run(command, **kwargs):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False, **kwargs)
    if done.returncode != 0:
        print(done.stdout.decode(errors="replace"))
        print("FAIL: " + " ".join(command))
    return done.returncode == 0


def main(source):
    route = readme_route(os.path.join(source, "README.md"))
    if not re.search(r"\b%s/bin/" % ENVIRONMENT, route):
        raise SystemExit("pip_install.py: the README's pip route no longer makes %s/" % ENVIRONMENT)
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PIP_INDEX_URL", "PYTHONDONTWRITEBYTECODE")}
    env.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    with tempfile.TemporaryDirectory(prefix="vorna-pip.") as work:
        work = os.path.realpath(work)
        tree = os.path.join(work, "vorna")
        for name in FILES:
            os.makedirs(tree, exist_ok=True)
            shutil.copy(os.path.join(source, name), os.path.join(tree, name))
        for name in TREES:
            shutil.copytree(os.path.join(source, name), os.path.join(tree, name),
                            ignore=shutil.ignore_patterns("__pycache__"))
        print("README.md's pip route:\n" + route)
        if not run(["bash", "-euo", "pipefail", "-c", route], env=env, cwd=tree):
            return 1
        venv = os.path.join(tree, ENVIRONMENT)
        return 0 if run([os.path.join(venv, "bin", "python"), "-c", CHECK, venv], env=env, cwd=work) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
