#!/usr/bin/env python3
"""Runs `tresk prep IN -o OUT --join 0.05 --dedupe 0.01 --order --report R.json` over every
.dxf file under a folder and sums the reports: files, paths joined and closed, duplicate
length removed, travel before and after, failures and wall time.

Usage: scripts/prep_corpus.py TRESK DXF_FOLDER [--out SCRATCH_DIR]
"""
import argparse
import json
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("tresk")
    parser.add_argument("folder")
    parser.add_argument("--out")
    args = parser.parse_args()
    files = sorted(p for p in Path(args.folder).rglob("*") if p.suffix.lower() == ".dxf")
    scratch = Path(args.out or tempfile.mkdtemp(prefix="prep-corpus-"))
    scratch.mkdir(parents=True, exist_ok=True)
    totals = {"files": len(files), "ok": 0, "failed": 0, "joined": 0, "closed": 0, "open_paths": 0,
              "duplicates_removed_mm": 0.0, "files_with_duplicates": 0,
              "travel_mm_before": 0.0, "travel_mm_after": 0.0}
    failures = []
    started = time.perf_counter()
    for i, f in enumerate(files):
        out, report = scratch / f"{i}.dxf", scratch / f"{i}.json"
        run = subprocess.run([args.tresk, "prep", str(f), "-o", str(out), "--join", "0.05", "--dedupe", "0.01",
                              "--order", "--report", str(report)], capture_output=True, text=True)
        if run.returncode != 0:
            totals["failed"] += 1
            failures.append(f"{f}: exit {run.returncode}: {run.stderr.strip().splitlines()[-1:]}")
            continue
        r = json.loads(report.read_text())
        totals["ok"] += 1
        for key in ("joined", "closed", "open_paths", "duplicates_removed_mm", "travel_mm_before", "travel_mm_after"):
            totals[key] += r[key]
        totals["files_with_duplicates"] += r["duplicates_removed_mm"] > 0
    totals["seconds"] = round(time.perf_counter() - started, 1)
    for key in ("duplicates_removed_mm", "travel_mm_before", "travel_mm_after"):
        totals[key] = round(totals[key], 1)
    print(json.dumps(totals, indent=2))
    for line in failures:
        print(line, file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
