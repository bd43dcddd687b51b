#!/usr/bin/env python3
"""Writes the body of a big "/api/save" for measuring the save's peak memory: a drawing of
polylines with many points, compact as the editor sends it, of about SIZE_MB megabytes.

    bench/save_body.py 160 save.json
    TRESK_TOKEN=t TRESK_DATA_DIR=$(mktemp -d) /usr/bin/time -v build/run_tresk/run_tresk --headless &
    curl -s -H 'X-Quorlin-Token: t' -H 'Content-Type: application/json' \\
        --data-binary @save.json http://127.0.0.1:PORT/api/save
    (then stop the service and read "Maximum resident set size")
"""
import json
import random
import sys

POINTS_PER_LINE = 200


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: save_body.py SIZE_MB OUT.json")
    target, out = float(sys.argv[1]) * 1e6, sys.argv[2]
    rng = random.Random(7)
    layer = {"id": "layer_01", "name": "Layer 1", "visible": True, "printable": True,
             "locked": False}
    with open(out, "w") as f:
        f.write('{"filename":"big","document":{"version":"1.000","layers":')
        f.write(json.dumps([layer], separators=(",", ":")))
        f.write(',"entities":[')
        written, i = 0, 0
        while written < target:
            x, y = rng.uniform(0, 1000), rng.uniform(0, 1000)
            points = []
            for _ in range(POINTS_PER_LINE):
                x += rng.uniform(-1, 1)
                y += rng.uniform(-1, 1)
                points.append([round(x, 3), round(y, 3)])
            entity = {"id": "e%d" % i, "type": "polyline", "layer": "layer_01",
                      "lineWidth": 0.25, "closed": False, "points": points}
            text = ("," if i else "") + json.dumps(entity, separators=(",", ":"))
            f.write(text)
            written += len(text)
            i += 1
        f.write("]}}")


if __name__ == "__main__":
    main()
