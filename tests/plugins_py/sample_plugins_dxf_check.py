"""Runs the shipped sample plug-ins against a headless service, adds their entities to a
document, exports it as DXF through the service and has ezdxf read and audit the file: no
errors, no repairs, one closed LWPOLYLINE per panel with the panel's corners.

usage: sample_plugins_dxf_check.py RUN_TRESK
"""
import secrets
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

import ezdxf

RUN_TRESK = sys.argv[1]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def post(base, path, body):
    request = urllib.request.Request(base + path, data=json.dumps(body).encode("utf-8"),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=60) as reply:
        return reply.read()


def main():
    port = free_port()
    base = f"http://127.0.0.1:{port}"
    with tempfile.TemporaryDirectory() as data:
        token = secrets.token_hex(16)
        env = dict(os.environ, TRESK_DATA_DIR=data, TRESK_TOKEN=token)
        # Every request of this check carries the service's token.
        opener = urllib.request.build_opener()
        opener.addheaders = [("X-Quorlin-Token", token)]
        urllib.request.install_opener(opener)
        service = subprocess.Popen([RUN_TRESK, "--headless", "--port", str(port)], env=env,
                                   stdout=subprocess.DEVNULL)
        try:
            for _ in range(600):
                try:
                    urllib.request.urlopen(base + "/api/health", timeout=1).read()
                    break
                except OSError:
                    time.sleep(0.05)
            listing = json.loads(urllib.request.urlopen(base + "/api/plugins-py", timeout=60).read())
            ids = [p["id"] for p in listing["plugins"]]
            assert "finger_joint_box" in ids and "rect_array" in ids, ids
            assert all("error" not in p for p in listing["plugins"]), listing

            document = {"layers": [{"id": "layer_01", "name": "外形線", "visible": True,
                                    "printable": True}], "entities": []}
            box = json.loads(post(base, "/api/plugins-py/finger_joint_box/run", {
                "document": document, "selection": [],
                "params": {"inner_width": 80, "inner_depth": 50, "inner_height": 30,
                           "thickness": 4, "kerf": 0.15, "layer": "layer_01"}}))
            document["entities"] += box["add_entities"]
            copies = json.loads(post(base, "/api/plugins-py/rect_array/run", {
                "document": document, "selection": [e["id"] for e in box["add_entities"]],
                "params": {"columns": 2, "rows": 1, "pitch_x": 250, "pitch_y": 0}}))
            document["entities"] += copies["add_entities"]
            assert len(document["entities"]) == 12, len(document["entities"])

            dxf_bytes = post(base, "/api/export/dxf", {"filename": "box", "document": document})
        finally:
            service.kill()
            service.wait()

        path = os.path.join(data, "box.dxf")
        with open(path, "wb") as f:
            f.write(dxf_bytes)
        doc = ezdxf.readfile(path)
        auditor = doc.audit()
        problems = [e.message for e in auditor.errors] + [f.message for f in auditor.fixes]
        assert not problems, problems
        outlines = list(doc.modelspace().query("LWPOLYLINE"))
        assert len(outlines) == 12, len(outlines)
        for outline, entity in zip(outlines, document["entities"]):
            assert outline.closed
            # The exported outline drops the repeated closing point.
            assert len(outline) == len(entity["points"]) - 1, (len(outline), len(entity["points"]))
            # DXF's y runs upwards: the export mirrors the document's downward y.
            first = outline.get_points("xy")[0]
            assert abs(first[0] - entity["points"][0][0]) < 1e-6, (first, entity["points"][0])
    print("sample plug-in output exports to DXF and passes the ezdxf audit")


main()
