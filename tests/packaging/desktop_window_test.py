#!/usr/bin/env python3
"""Starts the client from the unpacked Debian package on a private X server and checks that a desktop
can tie its window to the package: the window's class is the application ID named by the desktop
entry (StartupWMClass, and the entry's file name), and the window carries the packaged icon.

The client runs without network (its own network namespace): only its window matters here.

usage: desktop_window_test.py BUILD_DIR SCRATCH_DIR APP_ID
"""
import configparser
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import zlib
from pathlib import Path

failures: list[str] = []


def check(condition: bool, what: str) -> bool:
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def read_png_rgba(path: Path) -> tuple[int, int, bytes]:
    """Width, height and RGBA rows of an 8-bit RGBA, non-interlaced PNG (what the icons are)."""
    data = path.read_bytes()
    offset, idat, header = 8, b"", None
    while offset < len(data):
        length, kind = struct.unpack_from(">I4s", data, offset)
        body = data[offset + 8 : offset + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        offset += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        raise ValueError(f"{path}: not an 8-bit RGBA non-interlaced PNG")
    raw, stride, out, prev = zlib.decompress(idat), width * 4, bytearray(), bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up, up_left = prev[i], prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 0xFF
        out += line
        prev = line
    return width, height, bytes(out)


def net_wm_icons(display: str, window: str) -> dict[int, bytes]:
    """The window's _NET_WM_ICON images by size, as RGBA bytes."""
    text = subprocess.run(["xprop", "-display", display, "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c",
                           "_NET_WM_ICON"], capture_output=True, text=True).stdout
    if "=" not in text:
        return {}
    values = [int(v) for v in text.split("=", 1)[1].replace("\n", " ").split(",") if v.strip()]
    icons, i = {}, 0
    while i + 2 <= len(values):
        width, height = values[i], values[i + 1]
        pixels = values[i + 2 : i + 2 + width * height]
        if width == height:
            icons[width] = b"".join(bytes(((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, p >> 24)) for p in pixels)
        i += 2 + width * height
    return icons


def same_picture(window_icon: bytes, png: bytes) -> bool:
    """Equal up to rounding. GTK 4.8 hands the window manager premultiplied colour; the format asks for
    straight colour; either passes, so that the check does not depend on which GTK runs."""

    def close(x: int, y: int, tolerance: int) -> bool:
        return abs(x - y) <= tolerance

    if len(window_icon) != len(png):
        return False
    straight = premultiplied = True
    for i in range(0, len(png), 4):
        alpha = png[i + 3]
        if not close(window_icon[i + 3], alpha, 2):
            return False
        for c in range(3):
            if alpha >= 128 and not close(window_icon[i + c], png[i + c], 4):
                straight = False
            if not close(window_icon[i + c], round(png[i + c] * alpha / 255), 3):
                premultiplied = False
    return straight or premultiplied


def find_windows(display: str, title: str, deadline: float) -> list[str]:
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               env={**os.environ, "DISPLAY": display}, capture_output=True, text=True).stdout.split()
        if found:
            return found
        time.sleep(0.5)
    return []


def main() -> int:
    build_dir, scratch, app_id = sys.argv[1:4]
    scratch_dir = Path(scratch)
    shutil.rmtree(scratch_dir, ignore_errors=True)
    (scratch_dir / "home").mkdir(parents=True)

    cpack = subprocess.run(["cpack", "-G", "DEB", "--config", f"{build_dir}/CPackConfig.cmake", "-B",
                            str(scratch_dir / "out")], capture_output=True, text=True)
    debs = list((scratch_dir / "out").glob("*.deb"))
    if not check(cpack.returncode == 0 and len(debs) == 1, "cpack builds the Debian package"):
        print(cpack.stdout, cpack.stderr)
        return 1
    root = scratch_dir / "root"
    subprocess.run(["dpkg-deb", "-x", str(debs[0]), str(root)], check=True)
    share = root / "usr/share"

    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(share / f"applications/{app_id}.desktop")
    wm_class = entry.get("Desktop Entry", "StartupWMClass", fallback=None)
    check(wm_class == app_id, f"the desktop entry expects windows of class {app_id} (StartupWMClass={wm_class})")

    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    client = None
    try:
        display = ":" + xvfb.stdout.readline().decode().strip()
        home = scratch_dir / "home"
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "WAYLAND_", "GTK_"))}
        env.update(DISPLAY=display, HOME=str(home), XDG_DATA_HOME=str(home / "data"),
                   XDG_CACHE_HOME=str(home / "cache"), XDG_CONFIG_HOME=str(home / "config"),
                   XDG_DATA_DIRS=f"{share}:/usr/share", GDK_BACKEND="x11",
                   DBUS_SESSION_BUS_ADDRESS=f"unix:path={scratch_dir}/no-bus")
        client = subprocess.Popen(["unshare", "-rn", str(root / "usr/bin/korvid")], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Waiting for the window is not a measurement: the limit only ends a run that would hang.
        windows = find_windows(display, "Korvid", time.monotonic() + 90)
        if not check(bool(windows), "the installed client shows a window titled Korvid"):
            return 1
        window = windows[-1]
        classes = subprocess.run(["xprop", "-display", display, "-id", window, "-notype", "WM_CLASS"],
                                 capture_output=True, text=True).stdout
        check(f'"{app_id}", "{app_id}"' in classes,
              f"the window's class is {app_id}, the name of its desktop entry ({classes.strip()})")

        # The installed layout leads the client to its web-process module: the engine's web process maps
        # the packaged file.
        module = str(root / "usr/lib/korvid/web-process/libkorvid-top-level-guard.so")

        def module_mapped():
            for maps in Path("/proc").glob("[0-9]*/maps"):
                try:
                    if module in maps.read_text():
                        return True
                except OSError:
                    pass
            return False

        deadline = time.monotonic() + 60
        while not module_mapped() and time.monotonic() < deadline:
            time.sleep(0.2)
        check(module_mapped(), "a web process of the installed client maps the packaged web-process module")

        icons = net_wm_icons(display, window)
        check(bool(icons), f"the window carries an icon (_NET_WM_ICON sizes: {sorted(icons)})")
        compared = 0
        for size, pixels in sorted(icons.items()):
            installed = share / f"icons/hicolor/{size}x{size}/apps/{app_id}.png"
            if installed.is_file():
                width, height, rgba = read_png_rgba(installed)
                check((width, height) == (size, size) and same_picture(pixels, rgba),
                      f"the window's {size}x{size} icon is the packaged hicolor icon")
                compared += 1
        if icons:
            check(compared > 0, "at least one of the window's icons has a packaged size to compare with")
    finally:
        if client:
            client.send_signal(signal.SIGTERM)
            client.wait(timeout=30)
        xvfb.terminate()
        xvfb.wait(timeout=30)

    if failures:
        print(f"{len(failures)} check(s) failed; the unpacked package stays in {scratch_dir}")
        return 1
    shutil.rmtree(scratch_dir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
