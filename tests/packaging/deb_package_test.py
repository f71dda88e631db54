#!/usr/bin/env python3
"""Builds the Debian package from the build tree, unpacks it into a scratch root and checks it the way
a user's system would see it: the files, the desktop entry and metainfo as the freedesktop and
AppStream tools read them, the icons at their sizes, and dependencies that name the runtime packages
of the libraries the client links.

usage: deb_package_test.py BUILD_DIR CLIENT_BINARY SCRATCH_DIR VERSION APP_ID ICON_SIZES
"""
import configparser
import os
import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

failures: list[str] = []


def check(condition: bool, what: str) -> bool:
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)
    return condition


def run(*args: str, **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def png_size(path: Path) -> tuple[int, int] | None:
    head = path.read_bytes()[:24]
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def build_id(path: Path) -> str | None:
    notes = run("readelf", "-n", str(path)).stdout
    match = re.search(r"Build ID: ([0-9a-f]+)", notes)
    return match.group(1) if match else None


def declares_version_floor(package):
    """Whether the library package's own dependency information names a minimum version.

    dpkg-shlibdeps takes the floor from the package's symbols file, or else from its shlibs line; a
    shlibs line without a version (libjavascriptcoregtk-6.0-1's, for one) yields a bare name."""
    info = Path("/var/lib/dpkg/info")
    if list(info.glob(f"{package}.symbols")) + list(info.glob(f"{package}:*.symbols")):
        return True
    for shlibs in list(info.glob(f"{package}.shlibs")) + list(info.glob(f"{package}:*.shlibs")):
        if "(" in shlibs.read_text():
            return True
    return False


def needed_libraries(path: Path) -> list[str]:
    dump = run("objdump", "-p", str(path)).stdout
    return re.findall(r"^\s*NEEDED\s+(\S+)$", dump, re.MULTILINE)


def owning_package(soname: str) -> str | None:
    """The Debian package that ships the library the dynamic linker resolves the soname to."""
    # ldconfig lives in sbin, which is not on every user's PATH.
    ldconfig = shutil.which("ldconfig") or next((p for p in ("/usr/sbin/ldconfig", "/sbin/ldconfig") if os.path.exists(p)), "ldconfig")
    cache = run(ldconfig, "-p").stdout
    match = re.search(rf"^\s*{re.escape(soname)} \(libc6,x86-64\) => (\S+)$", cache, re.MULTILINE)
    if not match:
        return None
    found = Path(match.group(1))
    # On merged-/usr systems dpkg knows the file under either /lib or /usr/lib, so try both spellings.
    candidates = [found, Path("/usr" + str(found)) if not str(found).startswith("/usr/") else found,
                  Path(str(found).removeprefix("/usr")), found.resolve()]
    for candidate in candidates:
        owner = run("dpkg", "-S", str(candidate))
        if owner.returncode == 0:
            return owner.stdout.split(":")[0].strip()
    return None


def depends_packages(depends: str) -> dict[str, str]:
    """Package name -> its version constraint ("" when unconstrained), from a Depends field."""
    result = {}
    for item in depends.split(","):
        match = re.match(r"\s*([a-z0-9][a-z0-9+.-]*)(?::\S+)?\s*(?:\(([^)]*)\))?\s*$", item.split("|")[0])
        if match:
            result[match.group(1)] = match.group(2) or ""
    return result


def main() -> int:
    build_dir, binary, scratch, version, app_id, sizes = sys.argv[1:7]
    binary_path = Path(binary)
    icon_sizes = [int(s) for s in sizes.split(";")]
    scratch_dir = Path(scratch)
    shutil.rmtree(scratch_dir, ignore_errors=True)
    scratch_dir.mkdir(parents=True)

    # The package is built into the scratch folder so that a parallel `make package` is not disturbed.
    cpack = run("cpack", "-G", "DEB", "--config", f"{build_dir}/CPackConfig.cmake", "-B", str(scratch_dir / "out"))
    if not check(cpack.returncode == 0, "cpack builds the Debian package"):
        print(cpack.stdout, cpack.stderr)
        return 1
    debs = list((scratch_dir / "out").glob("*.deb"))
    if not check(len(debs) == 1, f"exactly one .deb is produced (got {[d.name for d in debs]})"):
        return 1
    deb = debs[0]
    check(deb.name == f"korvid_{version}_amd64.deb", f"the package file is korvid_{version}_amd64.deb (got {deb.name})")

    fields = {}
    for field in ("Package", "Version", "Architecture", "Depends", "Maintainer", "Description"):
        fields[field] = run("dpkg-deb", "-f", str(deb), field).stdout.strip()
    for field, expected in (("Package", "korvid"), ("Version", version), ("Architecture", "amd64")):
        check(fields[field] == expected, f"control field {field} is {expected!r} (got {fields[field]!r})")

    # Depends must name the package of every library the client links, with the version floor
    # dpkg-shlibdeps derives from the symbols it uses.
    depends = depends_packages(fields["Depends"])
    print(f"     Depends: {fields['Depends']}")
    needed = needed_libraries(binary_path)
    runtime = {}
    for soname in needed:
        package = owning_package(soname)
        check(package is not None, f"the linked library {soname} belongs to an installed package")
        if package:
            runtime[soname] = package
            check(package in depends, f"Depends names {package} (for {soname})")
            if declares_version_floor(package):
                check(depends.get(package, "").startswith(">="), f"Depends gives {package} a version floor")
    for soname, pattern in (("libgtk-4.so.1", r"^libgtk-4-\d+$"), ("libwebkitgtk-6.0.so.4", r"^libwebkitgtk-6\.0-\d+$")):
        package = runtime.get(soname, "")
        check(re.match(pattern, package) is not None and package in depends,
              f"the client links {soname} and Depends names its runtime package ({package or 'none'})")

    root = scratch_dir / "root"
    extract = run("dpkg-deb", "-x", str(deb), str(root))
    check(extract.returncode == 0, "dpkg-deb unpacks the package into a scratch root")

    # Exactly the client, its web-process module and its desktop integration: no development files or
    # test programs.
    expected = {"usr/bin/korvid", "usr/lib/korvid/web-process/libkorvid-top-level-guard.so",
                f"usr/share/applications/{app_id}.desktop", f"usr/share/metainfo/{app_id}.metainfo.xml"}
    expected |= {f"usr/share/icons/hicolor/{s}x{s}/apps/{app_id}.png" for s in icon_sizes}
    shipped = {str(p.relative_to(root)) for p in root.rglob("*") if not p.is_dir()}
    check(shipped == expected, "the package holds exactly the client, its web-process module, its desktop entry, icons and metainfo"
          + (f" (missing {sorted(expected - shipped)}, unexpected {sorted(shipped - expected)})" if shipped != expected else ""))

    client = root / "usr/bin/korvid"
    if check(client.is_file() and os.access(client, os.X_OK), "usr/bin/korvid is an executable file"):
        check(build_id(client) is not None and build_id(client) == build_id(binary_path),
              "usr/bin/korvid is the client from this build (same build ID)")

    desktop = root / f"usr/share/applications/{app_id}.desktop"
    if check(desktop.is_file(), f"the desktop entry is named after the application ID ({desktop.name})"):
        validate = run("desktop-file-validate", str(desktop))
        check(validate.returncode == 0 and validate.stdout.strip() == "",
              f"desktop-file-validate accepts the entry {validate.stdout.strip()}")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(desktop)
        group = entry["Desktop Entry"] if entry.has_section("Desktop Entry") else {}
        for key, value in (("Type", "Application"), ("Name", "Korvid"), ("Icon", app_id), ("StartupWMClass", app_id)):
            check(group.get(key) == value, f"desktop entry {key}={value} (got {group.get(key)!r})")
        exec_program = (group.get("Exec") or "").split()[0:1]
        check(exec_program == ["korvid"] and client.is_file(),
              f"desktop entry Exec starts the installed client (Exec={group.get('Exec')!r})")

    for size in icon_sizes:
        icon = root / f"usr/share/icons/hicolor/{size}x{size}/apps/{app_id}.png"
        check(icon.is_file() and png_size(icon) == (size, size),
              f"hicolor {size}x{size} icon is a {size}x{size} PNG (got {png_size(icon) if icon.is_file() else 'no file'})")

    metainfo = root / f"usr/share/metainfo/{app_id}.metainfo.xml"
    if check(metainfo.is_file(), "the AppStream metainfo is installed"):
        validate = run("appstreamcli", "validate", "--no-net", "--pedantic", str(metainfo))
        check(validate.returncode == 0, "appstreamcli validate --no-net accepts the metainfo")
        if validate.returncode != 0:
            print(validate.stdout, validate.stderr)
        component = ET.parse(metainfo).getroot()
        check(component.findtext("id") == app_id, f"metainfo id is {app_id}")
        check(component.findtext("launchable") == desktop.name, f"metainfo launches {desktop.name}")
        releases = [r.get("version") for r in component.iter("release")]
        check(releases[:1] == [version], f"the newest release in the metainfo is {version} (got {releases[:1]})")
    tree = run("appstreamcli", "validate-tree", "--no-net", str(root))
    check(tree.returncode == 0, "appstreamcli validate-tree finds metainfo, desktop entry and icons consistent")
    if tree.returncode != 0:
        print(tree.stdout, tree.stderr)

    if failures:
        print(f"{len(failures)} check(s) failed; the unpacked package stays in {scratch_dir}")
        return 1
    shutil.rmtree(scratch_dir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
