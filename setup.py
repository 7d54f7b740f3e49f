"""The compiled parts of the package vorna, for pip (pyproject.toml has
the rest): the library libvorna.so.1, built from src/ as CMake builds it
(C++20, no exceptions or RTTI, exactly the interface exported), and the
extension module vorna._vorna against it.  Both go into the package's
directory; the module finds the library there through its run path
($ORIGIN).  Builds in build-pip/, beside (not inside) CMake's build/.
"""

import os

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
LIBRARY = "libvorna.so.1"
OPTIMISE = ["-O3", "-DNDEBUG"]


class BuildLibraryAndModule(build_ext):
    """Builds the library first, into the package's directory, then the
    module linked against it."""

    def build_extensions(self):
        package_dir = os.path.dirname(self.get_ext_fullpath("vorna._vorna"))
        os.makedirs(package_dir, exist_ok=True)
        objects = self.compiler.compile(
            [os.path.join("src", "vornaMain.cpp"), os.path.join("src", "vornaStat.cpp")],
            output_dir=self.build_temp,
            include_dirs=["include"],
            extra_postargs=["-std=c++20", "-fno-exceptions", "-fno-rtti", "-fvisibility=hidden",
                            "-fvisibility-inlines-hidden"] + OPTIMISE,
        )
        self.compiler.link_shared_object(
            objects, LIBRARY, output_dir=package_dir, target_lang="c++",
            extra_postargs=["-Wl,-soname," + LIBRARY, "-Wl,--version-script=" + os.path.join("src", "vorna.map"),
                            "-Wl,--as-needed", "-Wl,--no-undefined"],
        )
        for ext in self.extensions:
            ext.extra_link_args = [os.path.join(package_dir, LIBRARY), "-Wl,-rpath,$ORIGIN"]
        super().build_extensions()


os.makedirs(os.path.join(ROOT, "build-pip"), exist_ok=True)
setup(
    ext_modules=[
        Extension(
            "vorna._vorna",
            sources=[os.path.join("python", "src", "module.cpp")],
            include_dirs=["include"],
            depends=[os.path.join("python", "src", name) for name in os.listdir(os.path.join(ROOT, "python", "src"))],
            extra_compile_args=["-std=c++17", "-fvisibility=hidden", "-fvisibility-inlines-hidden"] + OPTIMISE,
            language="c++",
        )
    ],
    cmdclass={"build_ext": BuildLibraryAndModule},
    options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}},
)
