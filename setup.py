"""The compiled part of the package vorna, for pip (pyproject.toml has the
rest): the extension module vorna._vorna, on the header-only C++ layer
(include/), built with the flags CMake uses.  The layer keeps its diagrams
in sessions of its own, so the module needs no library beside it.  Builds
in build-pip/, beside (not inside) CMake's build/.
"""

import os

from setuptools import Extension, setup

ROOT = os.path.dirname(os.path.abspath(__file__))
OPTIMISE = ["-O3", "-DNDEBUG"]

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
    options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}},
)
