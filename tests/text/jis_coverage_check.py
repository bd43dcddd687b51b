"""Every character of JIS X 0208 (its symbols, kana and both kanji levels), decoded from every
valid two-byte EUC-JP code, must come out of `tresk text` as outlines with nothing missing; in
single-line mode every level-1 kanji must come from a stroke font, none falling back to
outlines.  Prints the figures, level 2's single-line coverage among them."""

import json
import subprocess
import sys
import tempfile
from pathlib import Path


def jis_rows(first_row, last_row):
    """The characters of rows first_row..last_row (1-based ku), in code order."""
    chars = []
    for ku in range(first_row, last_row + 1):
        for ten in range(1, 95):
            try:
                chars.append(bytes([0xA0 + ku, 0xA0 + ten]).decode("euc_jp"))
            except UnicodeDecodeError:
                pass
    return chars


def run_text(tresk, chars, tmp, name, strokes):
    # Lines of 80 keep the drawing a page, not a kilometre-long strip.
    text = "\n".join("".join(chars[i:i + 80]) for i in range(0, len(chars), 80))
    out, report = tmp / f"{name}.tresk", tmp / f"{name}.json"
    args = [tresk, "text", text, "--size", "5", "-o", str(out), "--report", str(report)]
    if strokes:
        args.append("--strokes")
    subprocess.run(args, check=True, timeout=600, stdout=subprocess.DEVNULL)
    return json.loads(report.read_text(encoding="utf-8"))


def main():
    tresk = sys.argv[1]
    non_kanji, level1, level2 = jis_rows(1, 8), jis_rows(16, 47), jis_rows(48, 84)
    failures = []
    if len(level1) != 2965 or len(level2) != 3390:
        failures.append(f"the code table gave {len(level1)} level-1 and {len(level2)} level-2 kanji")
    with tempfile.TemporaryDirectory() as tmp_name:
        tmp = Path(tmp_name)
        everything = non_kanji + level1 + level2
        outlines = run_text(tresk, everything, tmp, "outlines", strokes=False)
        print(f"outlines: {len(everything)} JIS X 0208 characters, {len(outlines['missing'])} missing, "
              f"fonts {outlines['font_used']}")
        if outlines["missing"]:
            failures.append(f"outlines miss {''.join(outlines['missing'][:40])}")
        strokes1 = run_text(tresk, level1, tmp, "strokes1", strokes=True)
        print(f"single-line: level 1 {len(level1) - len(strokes1['outline_fallback'])} of {len(level1)} "
              f"from stroke fonts {strokes1['font_used']}")
        if strokes1["outline_fallback"] or strokes1["missing"]:
            failures.append(f"single-line level 1 falls back for {''.join(strokes1['outline_fallback'][:40])}")
        strokes2 = run_text(tresk, level2, tmp, "strokes2", strokes=True)
        print(f"single-line: level 2 {len(level2) - len(strokes2['outline_fallback'])} of {len(level2)} "
              f"from stroke fonts, the rest as outlines")
        if strokes2["missing"]:
            failures.append("single-line level 2 leaves characters undrawn")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
