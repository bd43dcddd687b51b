"""Builds the Debian package of the release folder, unpacks it into a scratch root as dpkg would
install it, checks its contents with lintian, and runs the installed programs from there:
`tresk trace` on a sample, and `quorlin --headless` with an empty home folder, which must make
its data folder in the documents folder, save there, and serve the editor page from the
installed resources.

usage: package_check.py BUILD_DIR
"""
import secrets
import glob
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

BUILD_DIR = os.path.abspath(sys.argv[1])


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def build_package(out_dir):
    run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
         "-B", out_dir])
    debs = glob.glob(os.path.join(out_dir, "quorlin_*_amd64.deb"))
    assert len(debs) == 1, os.listdir(out_dir)
    return debs[0]


def check_contents(deb, root):
    fields = run(["dpkg-deb", "--field", deb, "Package", "Version", "Depends"]).stdout
    assert "Package: quorlin" in fields, fields
    # Library dependencies come from the linked libraries, python3 from the plug-ins.
    for needed in ("python3", "libwebkit2gtk-4.1", "libtiff", "libpython3"):
        assert needed in fields, (needed, fields)
    run(["dpkg-deb", "-x", deb, root])
    for path in ("usr/bin/quorlin", "usr/bin/run_tresk", "usr/bin/tresk",
                 "usr/share/quorlin/frontend/index.html", "usr/share/quorlin/plugins_py",
                 "usr/share/applications/quorlin.desktop", "usr/share/mime/packages/quorlin.xml",
                 "usr/share/icons/hicolor/48x48/apps/quorlin.png",
                 "usr/share/icons/hicolor/scalable/apps/quorlin.svg",
                 "usr/share/man/man1/quorlin.1.gz", "usr/share/man/man1/tresk.1.gz",
                 "usr/share/doc/quorlin/copyright"):
        assert os.path.lexists(os.path.join(root, path)), path
    assert os.readlink(os.path.join(root, "usr/bin/quorlin")) == "run_tresk"
    desktop = open(os.path.join(root, "usr/share/applications/quorlin.desktop"), encoding="utf-8").read()
    for line in ("Exec=quorlin %f", "Icon=quorlin", "Name[ja]=",
                 "Categories=Graphics;VectorGraphics;Engineering;",
                 "MimeType=application/x-quorlin-drawing;"):
        assert line in desktop, line
    if shutil.which("desktop-file-validate"):
        run(["desktop-file-validate", os.path.join(root, "usr/share/applications/quorlin.desktop")])


def check_lintian(deb):
    result = subprocess.run(["lintian", "--no-tag-display-limit", deb], capture_output=True, text=True)
    errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
    assert not errors, "\n".join(errors)
    for line in result.stdout.splitlines():
        print("lintian:", line)


def check_tresk(root, scratch):
    samples = os.path.join(scratch, "samples")
    tresk = os.path.join(root, "usr/bin/tresk")
    run([tresk, "samples", samples], cwd=scratch)
    image = sorted(glob.glob(os.path.join(samples, "*.png")))[0]
    out = os.path.join(scratch, "trace.svg")
    run([tresk, "trace", image, "-o", out], cwd=scratch)
    assert "<path" in open(out, encoding="utf-8").read()


def check_service(root, scratch):
    home = os.path.join(scratch, "home")
    # A plug-in of the user's own, added without root beside the installed samples.
    user_plugins = os.path.join(home, "Documents", "Quorlin", "plugins_py")
    os.makedirs(user_plugins)
    with open(os.path.join(user_plugins, "hello_user.py"), "w", encoding="utf-8") as f:
        f.write('PLUGIN_META = {"name": "hello"}\n\ndef run(payload):\n    return {"message": "hello from the user"}\n')
    env = {k: v for k, v in os.environ.items() if k not in ("TRESK_DATA_DIR", "XDG_CONFIG_HOME")}
    env["HOME"] = home
    token = secrets.token_hex(16)
    env["TRESK_TOKEN"] = token
    # Every request of this check carries the service's token.
    opener = urllib.request.build_opener()
    opener.addheaders = [("X-Quorlin-Token", token)]
    urllib.request.install_opener(opener)
    port = free_port()
    base = f"http://127.0.0.1:{port}"
    # Started from a folder outside any source tree, as the menu entry would.
    service = subprocess.Popen([os.path.join(root, "usr/bin/quorlin"), "--headless", "--port", str(port)],
                               env=env, cwd=home, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        deadline = time.monotonic() + 60
        while True:
            try:
                health = json.loads(urllib.request.urlopen(base + "/api/health", timeout=2).read())
                break
            except OSError:
                assert service.poll() is None, service.stderr.read()
                assert time.monotonic() < deadline, "service did not answer"
                time.sleep(0.1)
        assert health, health
        data = os.path.join(home, "Documents", "Quorlin")
        assert os.path.isdir(os.path.join(data, "projects")), os.listdir(home)

        page = urllib.request.urlopen(base + "/", timeout=10).read().decode("utf-8")
        installed_page = open(os.path.join(root, "usr/share/quorlin/frontend/index.html"), encoding="utf-8").read()
        assert "<html" in page.lower() and page.strip() == installed_page.strip()
        script = urllib.request.urlopen(base + "/static/js/main.js", timeout=10).read()
        assert script == open(os.path.join(root, "usr/share/quorlin/frontend/js/main.js"), "rb").read()

        body = json.dumps({"filename": "plan", "document": {"layers": [], "entities": []}}).encode()
        request = urllib.request.Request(base + "/api/save", data=body,
                                         headers={"Content-Type": "application/json"})
        urllib.request.urlopen(request, timeout=30).read()
        assert os.path.isfile(os.path.join(data, "projects", "plan.tresk")), os.listdir(data)

        plugins = json.loads(urllib.request.urlopen(base + "/api/plugins-py", timeout=30).read())
        ids = [p["id"] for p in plugins["plugins"]]
        assert "finger_joint_box" in ids and "hello_user" in ids, plugins
        request = urllib.request.Request(base + "/api/plugins-py/hello_user/run",
                                         data=json.dumps({"document": {}, "selection": []}).encode(),
                                         headers={"Content-Type": "application/json"})
        reply = json.loads(urllib.request.urlopen(request, timeout=60).read())
        assert reply.get("message") == "hello from the user", reply
    finally:
        service.kill()
        service.wait()


def main():
    with tempfile.TemporaryDirectory(prefix="quorlin_package_") as scratch:
        deb = build_package(os.path.join(scratch, "out"))
        print(f"package: {os.path.basename(deb)}, {os.path.getsize(deb)} bytes")
        root = os.path.join(scratch, "root")
        check_contents(deb, root)
        check_lintian(deb)
        check_tresk(root, scratch)
        check_service(root, scratch)
    print("package check passed")


if __name__ == "__main__":
    main()
