"""Builds the Debian package of the release folder (with a development run's state files staged
in the settings folder), unpacks it into a scratch root as dpkg would install it, checks its
contents, metainfo (appstreamcli) and lintian at info level, and runs the installed programs from
there: their --version, `tresk trace` on a sample, and `quorlin --headless` with an empty home
folder, which must make its data folder in the documents folder, save there, and serve the
editor page from the installed resources.  As root, the package is also installed with
`dpkg --root` into a throw-away root over an older build of it, which it must replace.

usage: package_check.py BUILD_DIR SOURCE_DIR
"""
import secrets
import glob
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request
import xml.etree.ElementTree as ET

BUILD_DIR = os.path.abspath(sys.argv[1])
SOURCE_DIR = os.path.abspath(sys.argv[2])
# What a development run leaves in the settings folder; the package must not take any of it.
STATE_FILES = ("recent_save_path.json", "current_file_path.json")
# The settings the package ships, and nothing else there.
SHIPPED_SETTINGS = {"laser/materials.json"}
ICON_SIZES = (16, 22, 24, 32, 48, 64, 96, 128, 256, 512)
METAINFO = "usr/share/metainfo/example.quorlin.Quorlin.metainfo.xml"


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def build_package(out_dir):
    # A development run's state files, staged where it writes them (and removed again).
    staged = []
    for name in STATE_FILES:
        path = os.path.join(SOURCE_DIR, "settings", name)
        if not os.path.exists(path):
            with open(path, "w", encoding="utf-8") as f:
                f.write('{"path": "/home/builder/secret/plan.tresk"}')
            staged.append(path)
    try:
        run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
             "-B", out_dir])
    finally:
        for path in staged:
            os.remove(path)
    debs = glob.glob(os.path.join(out_dir, "quorlin_*_amd64.deb"))
    assert len(debs) == 1, os.listdir(out_dir)
    return debs[0]


def build_version(**overrides):
    """The version common/build_version.cmake gives, with the git history's values overridden."""
    args = ["cmake", "-DPRINT=1", f"-DSOURCE_DIR={SOURCE_DIR}"]
    args += [f"-D{key}={value}" for key, value in overrides.items()]
    args += ["-P", os.path.join(SOURCE_DIR, "common", "build_version.cmake")]
    return run(args).stderr.strip()


def check_versions(deb, root):
    """The package's version is the build's, and a newer build's version orders after an older's."""
    version = run(["dpkg-deb", "--field", deb, "Version"]).stdout.strip()
    assert re.fullmatch(r"\d+\.\d+\.\d+\+git\d+", version), version
    assert os.path.basename(deb) == f"quorlin_{version}_amd64.deb", deb
    for program in ("usr/bin/tresk", "usr/bin/quorlin"):
        printed = run([os.path.join(root, program), "--version"]).stdout.split("\n")
        assert printed[0] == f"{os.path.basename(program)} (Quorlin) {version}", printed
        assert re.fullmatch(r"commit [0-9a-f]{4,}", printed[1]), printed
    older_newer = [((("1.1.1", 9), ("1.1.1", 10))), (("1.1.1", 99), ("1.1.1", 100)),
                   (("1.1.1", 700), ("1.2.0", 701)), (("1.1.1", 619), ("1.1.1", 1000))]
    for older, newer in older_newer:
        a = build_version(PROJECT_VERSION=older[0], COMMIT_COUNT=older[1], COMMIT="abc1234")
        b = build_version(PROJECT_VERSION=newer[0], COMMIT_COUNT=newer[1], COMMIT="abc1234")
        assert subprocess.run(["dpkg", "--compare-versions", a, "lt", b]).returncode == 0, (a, b)
    # Without git history (a source tarball) the project's version alone.
    assert build_version(PROJECT_VERSION="1.1.1", COMMIT_COUNT="", COMMIT="") == "1.1.1"
    return version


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
    assert run(["dpkg-deb", "--field", deb, "Homepage"]).stdout.startswith("https://")
    desktop = open(os.path.join(root, "usr/share/applications/quorlin.desktop"), encoding="utf-8").read()
    # StartupWMClass is the window's WM_CLASS (run_tresk/window_shell.h, checked by the window tests).
    for line in ("Exec=quorlin %f", "Icon=quorlin", "Name[ja]=",
                 "Categories=Graphics;VectorGraphics;Engineering;",
                 "MimeType=application/x-quorlin-drawing;", "\nStartupWMClass=quorlin\n",
                 "\nActions=new-window;\n", "\n[Desktop Action new-window]\nName=New Window\n"):
        assert line in desktop, line
    if shutil.which("desktop-file-validate"):
        run(["desktop-file-validate", os.path.join(root, "usr/share/applications/quorlin.desktop")])

    # The settings: the shipped list, no state file of the builder's.
    settings = os.path.join(root, "usr/share/quorlin/settings")
    found = {os.path.relpath(os.path.join(folder, name), settings)
             for folder, _, names in os.walk(settings) for name in names}
    assert found == SHIPPED_SETTINGS, found

    # Icons at the theme's sizes, the symbolic one, and the drawing type's.
    icons = os.path.join(root, "usr/share/icons/hicolor")
    for size in ICON_SIZES:
        for kind, name in (("apps", "quorlin"), ("mimetypes", "application-x-quorlin-drawing")):
            path = os.path.join(icons, f"{size}x{size}", kind, name + ".png")
            assert os.path.isfile(path), path
            with open(path, "rb") as f:
                head = f.read(24)
            assert head[:8] == b"\x89PNG\r\n\x1a\n", path
            width, height = int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")
            assert (width, height) == (size, size), (path, width, height)
    for path in ("scalable/apps/quorlin.svg", "symbolic/apps/quorlin-symbolic.svg",
                 "scalable/mimetypes/application-x-quorlin-drawing.svg"):
        assert os.path.isfile(os.path.join(icons, path)), path
    mime = ET.parse(os.path.join(root, "usr/share/mime/packages/quorlin.xml")).getroot()
    ns = {"m": "http://www.freedesktop.org/standards/shared-mime-info"}
    icon = mime.find("m:mime-type/m:icon", ns)
    assert icon is not None and icon.get("name") == "application-x-quorlin-drawing", icon


def check_metainfo(root):
    """The AppStream metainfo validates and names what the package installs."""
    path = os.path.join(root, METAINFO)
    result = subprocess.run(["appstreamcli", "validate", "--no-net", path], capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    print("appstreamcli:", result.stdout.strip().replace("\n", " | "))
    component = ET.parse(path).getroot()
    launchable = component.find("launchable")
    assert launchable.get("type") == "desktop-id", launchable.attrib
    assert os.path.isfile(os.path.join(root, "usr/share/applications", launchable.text)), launchable.text
    for binary in component.findall("provides/binary"):
        assert os.path.isfile(os.path.join(root, "usr/bin", binary.text)), binary.text
    assert component.find("url[@type='homepage']").text.startswith("https://")


def check_lintian(deb):
    """Clean at info level: no error, warning or information tag (--display-info shows the
    hardening and strip tags, which are information tags)."""
    result = subprocess.run(["lintian", "--display-info", "--info", "--tag-display-limit", "0", deb],
                            capture_output=True, text=True)
    for line in result.stdout.splitlines():
        print("lintian:", line)
    tags = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:", "I:")]
    assert not tags, "\n".join(tags)


def install_over_older(deb, scratch, version):
    """dpkg installs the package into a throw-away root over an older build of it (the same files,
    one more of its own, a lower version): the newer version replaces it, the old file goes."""
    older_tree = os.path.join(scratch, "older_tree")
    run(["dpkg-deb", "-R", deb, older_tree])
    control_path = os.path.join(older_tree, "DEBIAN", "control")
    control = open(control_path, encoding="utf-8").read()
    older_version = version.split("+")[0] + "+git1"
    control = re.sub(r"^Version: .*$", f"Version: {older_version}", control, flags=re.M)
    with open(control_path, "w", encoding="utf-8") as f:
        f.write(control)
    stale = "usr/share/quorlin/settings/left_by_the_older_build.json"
    with open(os.path.join(older_tree, stale), "w", encoding="utf-8") as f:
        f.write("{}")
    os.remove(os.path.join(older_tree, "DEBIAN", "md5sums"))
    older = os.path.join(scratch, "older.deb")
    run(["dpkg-deb", "--root-owner-group", "-b", older_tree, older])

    target = os.path.join(scratch, "dpkg_root")
    admin = os.path.join(target, "var/lib/dpkg")
    for folder in ("info", "updates", "triggers"):
        os.makedirs(os.path.join(admin, folder))
    for name in ("status", "available"):
        open(os.path.join(admin, name), "w").close()
    # The throw-away root has none of the libraries: only the package's own files are checked.
    dpkg = ["dpkg", f"--root={target}", "--force-depends", "--force-script-chrootless", "-i"]
    run(dpkg + [older])
    assert os.path.isfile(os.path.join(target, stale))
    run(dpkg + [deb])
    installed = run(["dpkg-query", f"--admindir={admin}", "-W", "-f", "${Version}", "quorlin"]).stdout
    assert installed == version, (installed, version)
    assert not os.path.exists(os.path.join(target, stale)), "the older build's file stayed"
    assert os.path.isfile(os.path.join(target, "usr/bin/tresk"))
    print(f"installed {version} over {older_version} with dpkg --root")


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
        version = check_versions(deb, root)
        check_metainfo(root)
        check_lintian(deb)
        if os.geteuid() == 0:
            install_over_older(deb, scratch, version)
        else:
            print("dpkg --root install: not run (needs root)")
        check_tresk(root, scratch)
        check_service(root, scratch)
    print("package check passed")


if __name__ == "__main__":
    main()
