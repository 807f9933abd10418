"""The extension compiles the engines' own sources: its lists in
python/meson.build are those of src/CMakeLists.txt."""
import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.mark.skipif(not (ROOT / "src" / "CMakeLists.txt").exists(), reason="outside the repository")
def test_meson_compiles_the_sources_cmake_lists():
    cmake = (ROOT / "src" / "CMakeLists.txt").read_text()
    meson = (ROOT / "python" / "meson.build").read_text()
    lists = dict(re.findall(r"set\((\w+_SOURCES) ([^)]*)\)", cmake))
    engines = [s for s in lists["ENGINE_SOURCES"].split() if not s.startswith("$")]
    engines += lists["LASSO_SOURCES"].split() + lists["QP_SOURCES"].split()
    built = re.findall(r"'((?:core|engines)/\w+\.cpp)'", meson)
    assert sorted(s for s in built if s.startswith("engines/")) == sorted(engines)
    assert set(s for s in built if s.startswith("core/")) <= set(lists["CORE_SOURCES"].split())
