#!/usr/bin/env python3
"""Keeps the service's layers apart: only the HTTP library (backend/http/), its tests and the
launcher, which serves, may include httplib.h or a backend/http header; and no two modules of
the program's folders (a module is a .h/.cpp pair) may include each other, directly or around a
loop.

Usage: layers_check.py SOURCE_DIR.  Prints every breach and exits 1 when there is one."""
import pathlib
import re
import sys

SOURCE_FOLDERS = ["backend", "common", "image_trace", "laser_prep", "run_tresk", "tools",
                  "fuzz", "bench", "tests"]
# Folders whose modules must not include each other around a loop.
MODULE_FOLDERS = ["backend", "common", "image_trace", "laser_prep", "run_tresk", "tools"]
# Files and folders allowed to see HTTP: the library itself, its tests, and the launcher.
MAY_SEE_HTTP = ["backend/http/", "tests/backend/http/", "run_tresk/launcher.cpp",
                "run_tresk/main.cpp", "tests/run_tresk/"]
# Loops between modules that are known and being taken apart: each entry is the sorted tuple of
# modules of one loop.  Remove an entry once its loop is gone; none is left today.
KNOWN_LOOPS = set()

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)


def includes(path):
    return INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace"))


def may_see_http(rel):
    return any(rel.startswith(a) if a.endswith("/") else rel == a for a in MAY_SEE_HTTP)


def http_breaches(root):
    breaches = []
    for folder in SOURCE_FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            rel = path.relative_to(root).as_posix()
            if path.suffix not in (".h", ".hpp", ".cpp", ".cc") or may_see_http(rel):
                continue
            for _, name in includes(path):
                if name == "httplib.h" or name.startswith("backend/http/"):
                    breaches.append(f"{rel} includes {name}")
    return breaches


def module_of(rel):
    return rel.rsplit(".", 1)[0]


def module_loops(root):
    graph = {}
    paths = [p for folder in MODULE_FOLDERS for p in sorted((root / folder).rglob("*"))]
    for path in paths:
        if path.suffix not in (".h", ".cpp"):
            continue
        module = module_of(path.relative_to(root).as_posix())
        targets = graph.setdefault(module, set())
        for quote, name in includes(path):
            if quote == '"' and name.split("/")[0] in MODULE_FOLDERS and module_of(name) != module:
                targets.add(module_of(name))
    # Modules that reach each other form one strongly connected component (Tarjan).
    index, low, stack, on_stack, components = {}, {}, [], set(), []

    def connect(module):
        index[module] = low[module] = len(index)
        stack.append(module)
        on_stack.add(module)
        for target in sorted(graph.get(module, ())):
            if target not in index:
                connect(target)
                low[module] = min(low[module], low[target])
            elif target in on_stack:
                low[module] = min(low[module], index[target])
        if low[module] == index[module]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == module:
                    break
            components.append(tuple(sorted(component)))

    for module in sorted(graph):
        if module not in index:
            connect(module)
    return [" <-> ".join(c) for c in components if len(c) > 1 and c not in KNOWN_LOOPS]


def main():
    root = pathlib.Path(sys.argv[1])
    failures = [f"HTTP outside backend/http: {b}" for b in http_breaches(root)]
    failures += [f"include loop: {loop}" for loop in module_loops(root)]
    for failure in failures:
        print(failure)
    if not failures:
        print("layers hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
