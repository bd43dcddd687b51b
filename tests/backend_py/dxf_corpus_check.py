"""Imports the committed DXF corpus (tests/backend_py/dxf_corpus, written by ezdxf as a
third-party writer: R12, R2000 and R2018 files, inches, mirrored extrusion, a full ellipse, a
spline) through the service with dxf_units=auto, exports each document as DXF with y pointing
up and checks the export with ezdxf:

- ezdxf's audit of the export finds no errors;
- the export's bounding box (ezdxf's bbox of the model space, text left out) is the
  original's box in millimetres: every edge, x and y, within 0.25 mm.

With y pointing up the export is in the original's own coordinates, so positions are compared,
not only sizes.
"""

import argparse
import os
import sys
import tempfile
from pathlib import Path

import ezdxf

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
# The corpus check's readings and requests; it also brings in the reliability harness.
from import_corpus_check import (INSUNITS_MM, LENGTH_TOLERANCE, Service, box_of,  # noqa: E402
                                 document_length, export, ezdxf_length, geometry_extents,
                                 import_file, read_dxf_bytes)

CORPUS = HERE / "dxf_corpus"
TOLERANCE_MM = 0.25

# Files whose box shows a known fault of the import without dxf_curves, with the fault.  Each
# must still fail: once the fault is mended the check says so, and the entry goes.  With
# dxf_curves "arcs" every file's length must match ezdxf's (length_reasons).
KNOWN_FAULTS = {
    "r12_polylines.dxf": "POLYLINE bulges are read as straight segments",
    "r2000_plate.dxf": "LWPOLYLINE bulges are read as straight segments",
    "mirrored_extrusion.dxf": "LWPOLYLINE bulges are read as straight segments",
}


def length_reasons(service, path, original, factor):
    """Imported with dxf_curves "arcs", the drawing's length is ezdxf's within 0.1 %."""
    status, reply = import_file(service, path, [("dxf_units", "auto"), ("dxf_curves", "arcs")])
    if status != 200:
        return [f"import with arcs: status {status}: {reply.get('detail')}"]
    want = ezdxf_length(original) * factor
    got = document_length(reply["document"])
    if abs(got - want) > LENGTH_TOLERANCE * want:
        return [f"length with arcs {got:.6g} mm, ezdxf's {want:.6g} mm"]
    return []


def audit_errors(doc):
    auditor = doc.audit()
    return [f"{error.code}: {error.message}" for error in auditor.errors]


def rounded(box):
    return tuple(round(v, 3) for v in box)


def check_file(service, path, folder):
    """A list of reasons the file fails, empty when it passes."""
    original = ezdxf.readfile(path)
    problems = audit_errors(original)
    if problems:
        return [f"the corpus file itself does not audit: {problems}"]
    units = original.header.get("$INSUNITS", 0)
    factor = INSUNITS_MM[units]
    expected = geometry_extents(original)
    if expected is None:
        return ["the corpus file has no geometry"]
    want = tuple(v * factor for v in box_of(expected))

    status, reply = import_file(service, path, [("dxf_units", "auto")])
    if status != 200:
        return [f"import status {status}: {reply.get('detail')}"]
    data = export(service, reply["document"], "dxf", dxf_y_axis="up")
    exported = read_dxf_bytes(data, folder)
    reasons = [f"export audit: {error}" for error in audit_errors(exported)]
    extents = geometry_extents(exported)
    if extents is None:
        return reasons + ["the export has no geometry"]
    got = box_of(extents)
    off = [abs(a - b) for a, b in zip(want, got)]
    if max(off) > TOLERANCE_MM:
        edges = ("x min", "y min", "x max", "y max")
        worst = ", ".join(f"{edge} off by {d:.4g}" for edge, d in zip(edges, off) if d > TOLERANCE_MM)
        reasons.append(f"export box {rounded(got)} mm, expected {rounded(want)} mm "
                       f"($INSUNITS {units}): {worst}")
    return reasons


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run-tresk", required=True)
    args = parser.parse_args()

    files = sorted(CORPUS.glob("*.dxf"))
    if not files:
        print(f"no DXF files under {CORPUS}")
        return 1
    failed = known_faults = 0
    with tempfile.TemporaryDirectory(prefix="quorlin_dxf_corpus_") as folder:
        data_dir = os.path.join(folder, "data")
        os.makedirs(data_dir)
        service = Service(args.run_tresk, data_dir).start()
        try:
            for path in files:
                reasons = check_file(service, path, folder)
                original = ezdxf.readfile(path)
                factor = INSUNITS_MM[original.header.get("$INSUNITS", 0)]
                arc_reasons = length_reasons(service, path, original, factor)
                print(f"{'FAIL' if arc_reasons else 'ok  '} {path.name} (lengths with arcs)")
                for reason in arc_reasons:
                    print(f"     {reason}")
                failed += bool(arc_reasons)
                known = KNOWN_FAULTS.get(path.name)
                if known and reasons:
                    print(f"known {path.name}: {known}")
                    for reason in reasons:
                        print(f"     {reason}")
                    known_faults += 1
                    continue
                if known:
                    reasons = [f"passes now: the known fault ({known}) is mended, drop its entry"]
                print(f"{'FAIL' if reasons else 'ok  '} {path.name}")
                for reason in reasons:
                    print(f"     {reason}")
                failed += bool(reasons)
        finally:
            service.kill()
    passed = len(files) - failed - known_faults
    print(f"{len(files)} files: {passed} passed, {failed} failed, {known_faults} with a known fault")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
