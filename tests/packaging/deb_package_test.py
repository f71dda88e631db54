#!/usr/bin/env python3
"""The Debian package as a user's system, a distribution's tools and an administrator see it.

`build` makes the package from the build tree with CPack, unpacks it (and its -dbgsym package) into a
scratch root, and installs the build tree with `cmake --install` into a scratch prefix. Each other
point checks one side of what `build` left there:

  contents    the files, the control fields, dependencies that name the runtime packages of the
              libraries the client links, the desktop entry and icons; `cmake --install` installs the
              same files
  lintian     Debian's package checker finds no error and no warning in either package
  documents   the maintainer, a machine-readable copyright file and a changelog made from the version
  stripped    every binary is stripped; the debugging information is in the -dbgsym package, found
              by build ID
  man_page    the manual page: installed by both, readable by man, and saying what the client does
  appstream   the metainfo and desktop entry pass the freedesktop and AppStream validators, with a
              screenshot and the release

usage: deb_package_test.py POINT --build-dir DIR --scratch DIR [options, see main()]
"""
import argparse
import configparser
import fnmatch
import functools
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
from datetime import timezone
from email.utils import parsedate_to_datetime
from pathlib import Path

failures: list[str] = []

LICENSE = "LicenseRef-korvid-proprietary"
COPYRIGHT_FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
# What the client writes to standard error, as its requirements spell it: the start-up failures
# (exit status 101) and the failed hand-offs.
STDERR_TEXTS = ("Failed to start Korvid: ", "Failed to setup app: ", "unable to create thread with 8MiB stack",
                "Failed to open external URL: ", "Failed to open external popup: ")


def check(condition: bool, what: str) -> bool:
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def run(*args: str, **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run(args, capture_output=True, text=True, errors="replace", **kwargs)


def show(title: str, result: subprocess.CompletedProcess) -> None:
    """Prints a tool's whole output, so that the test log holds what the tool said."""
    print(f"     --- {title} (exit status {result.returncode})")
    for line in (result.stdout + result.stderr).splitlines():
        print(f"     | {line}")


def png_size(path: Path) -> tuple[int, int] | None:
    head = path.read_bytes()[:24]
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def is_elf(path: Path) -> bool:
    return path.is_file() and not path.is_symlink() and path.read_bytes()[:4] == b"\x7fELF"


def build_id(path: Path) -> str | None:
    notes = run("readelf", "-n", str(path)).stdout
    match = re.search(r"Build ID: ([0-9a-f]+)", notes)
    return match.group(1) if match else None


def sections(path: Path) -> set[str]:
    table = run("readelf", "--wide", "--section-headers", str(path)).stdout
    return set(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)", table, re.MULTILINE)) - {"NULL"}


def debuglink(path: Path) -> str | None:
    dump = run("readelf", "--string-dump=.gnu_debuglink", str(path)).stdout
    match = re.search(r"\]\s+(\S+\.debug)$", dump, re.MULTILINE)
    return match.group(1) if match else None


def gzip_header(path: Path) -> tuple[int, int, int]:
    """Flags, modification time and extra flags of a gzip file's header."""
    flags, mtime, extra = struct.unpack_from("<BIB", path.read_bytes(), 3)
    return flags, mtime, extra


def check_gzip_n9(path: Path, what: str) -> None:
    """Debian's form for compressed documents: gzip -9n, so the same input gives the same bytes."""
    flags, mtime, extra = gzip_header(path)
    check(path.read_bytes()[:2] == b"\x1f\x8b" and not flags & 0x08 and mtime == 0 and extra == 2,
          f"{what} is compressed with gzip -9n: no name, no time stamp, best compression "
          f"(flags {flags:#x}, time {mtime}, extra flags {extra})")


def files_under(root: Path) -> set[str]:
    return {str(p.relative_to(root)) for p in root.rglob("*") if p.is_file() or p.is_symlink()}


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


class Scratch:
    """What `build` leaves: the packages, the unpacked roots and the `cmake --install` prefix."""

    def __init__(self, folder: Path, version: str):
        self.folder = folder
        self.out = folder / "out"
        self.deb = self.out / f"korvid_{version}_amd64.deb"
        self.ddeb = self.out / f"korvid-dbgsym_{version}_amd64.ddeb"
        self.root = folder / "root"
        self.dbgsym_root = folder / "dbgsym-root"
        self.prefix = folder / "prefix"

    def field(self, package: Path, name: str) -> str:
        return run("dpkg-deb", "-f", str(package), name).stdout.strip()


def metainfo_releases(path: Path) -> list[ET.Element]:
    return ET.parse(path).getroot().findall("releases/release")


# ---- build ---------------------------------------------------------------------------------------


def build(args, scratch: Scratch) -> None:
    shutil.rmtree(scratch.folder, ignore_errors=True)
    scratch.folder.mkdir(parents=True)
    # Built into the scratch folder so that a `make package` at the same time is not disturbed.
    cpack = run("cpack", "-G", "DEB", "--config", f"{args.build_dir}/CPackConfig.cmake", "-B", str(scratch.out))
    if not check(cpack.returncode == 0, "cpack builds the Debian package"):
        show("cpack", cpack)
        return
    made = sorted(p.name for p in scratch.out.iterdir() if p.is_file())
    print(f"     packages: {made}")
    check(scratch.deb.is_file(), f"the package file is {scratch.deb.name} (made: {made})")
    check(run("dpkg-deb", "-x", str(scratch.deb), str(scratch.root)).returncode == 0,
          "dpkg-deb unpacks the package into a scratch root")
    if scratch.ddeb.is_file():
        check(run("dpkg-deb", "-x", str(scratch.ddeb), str(scratch.dbgsym_root)).returncode == 0,
              "dpkg-deb unpacks the debug-symbol package")
    install = run("cmake", "--install", args.build_dir, "--prefix", str(scratch.prefix))
    if not check(install.returncode == 0, "cmake --install installs the build tree into a scratch prefix"):
        show("cmake --install", install)


# ---- contents ------------------------------------------------------------------------------------


def contents(args, scratch: Scratch) -> None:
    deb, root, version, app_id = scratch.deb, scratch.root, args.version, args.app_id
    icon_sizes = [int(s) for s in args.icon_sizes.split(",")]
    for field, expected in (("Package", "korvid"), ("Version", version), ("Architecture", "amd64"),
                            ("Recommends", "hunspell-en-us | hunspell-dictionary")):
        got = scratch.field(deb, field)
        check(got == expected, f"control field {field} is {expected!r} (got {got!r})")

    # Depends must name the package of every library the client links, with the version floor
    # dpkg-shlibdeps derives from the symbols it uses.
    depends_field = scratch.field(deb, "Depends")
    depends = depends_packages(depends_field)
    print(f"     Depends: {depends_field}")
    runtime = {}
    # The client loads the engine itself once its window shows: that library counts as linked.
    engine = [args.engine] if args.engine else []
    for soname in dict.fromkeys(needed_libraries(Path(args.client)) + needed_libraries(Path(args.module)) + engine):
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
    if args.engine:
        engine_floor(args, runtime, depends)


def engine_floor(args, runtime: dict[str, str], depends: dict[str, str]) -> None:
    """The floor Depends gives the engine's package covers every engine function the client calls.

    The client calls the engine through stubs of the same names (local functions of its symbol table);
    the library package's symbols file says from which version each function exists."""
    package = runtime.get(args.engine, "")
    symbols = list(Path("/var/lib/dpkg/info").glob(f"{package}*.symbols"))
    if not check(bool(package) and len(symbols) == 1, f"{package} has a symbols file ({symbols})"):
        return
    since = dict(re.findall(r"^ (\w+)@Base (\S+)", symbols[0].read_text(), re.MULTILINE))
    table = run("nm", "--defined-only", args.client).stdout
    called = sorted(set(re.findall(r"^[0-9a-f]+ t (webkit_\w+)$", table, re.MULTILINE)))
    check(len(called) > 0, f"the client's symbol table shows its engine stubs ({len(called)})")
    needed = max((since[name] for name in called if name in since), key=functools.cmp_to_key(compare_versions),
                 default=None)
    floor = depends.get(package, "").removeprefix(">=").strip()
    check(needed is not None and bool(floor) and compare_versions(floor, needed) >= 0,
          f"Depends' floor for {package} ({floor or 'none'}) covers the newest engine function the client calls ({needed})")


def compare_versions(a: str, b: str) -> int:
    if a == b:
        return 0
    return -1 if run("dpkg", "--compare-versions", a, "lt", b).returncode == 0 else 1

    # Exactly the client, its web-process module, its desktop integration and its documents: no
    # development files or test programs.
    expected = {"usr/bin/korvid", "usr/lib/korvid/web-process/libkorvid-top-level-guard.so",
                f"usr/share/applications/{app_id}.desktop", f"usr/share/metainfo/{app_id}.metainfo.xml",
                "usr/share/man/man1/korvid.1.gz", "usr/share/doc/korvid/copyright", "usr/share/doc/korvid/changelog.gz"}
    expected |= {f"usr/share/icons/hicolor/{s}x{s}/apps/{app_id}.png" for s in icon_sizes}
    shipped = files_under(root)
    check(shipped == expected, "the package holds exactly the client, its web-process module, its desktop entry, "
          "icons, metainfo, manual page, copyright file and changelog"
          + (f" (missing {sorted(expected - shipped)}, unexpected {sorted(shipped - expected)})" if shipped != expected else ""))

    # `cmake --install` installs the same files, under its own prefix; all but the binaries (which the
    # package strips) byte for byte.
    installed = {"usr/" + path for path in files_under(scratch.prefix)}
    check(installed == expected, "cmake --install installs the same files as the package"
          + (f" (missing {sorted(expected - installed)}, unexpected {sorted(installed - expected)})" if installed != expected else ""))
    for path in sorted(expected & installed):
        packaged, own = root / path, scratch.prefix / path.removeprefix("usr/")
        if not is_elf(packaged):
            check(packaged.read_bytes() == own.read_bytes(), f"cmake --install and the package install the same {path}")

    client = root / "usr/bin/korvid"
    if check(client.is_file() and os.access(client, os.X_OK), "usr/bin/korvid is an executable file"):
        check(build_id(client) is not None and build_id(client) == build_id(Path(args.client)),
              "usr/bin/korvid is the client from this build (same build ID)")

    desktop = root / f"usr/share/applications/{app_id}.desktop"
    if check(desktop.is_file(), f"the desktop entry is named after the application ID ({desktop.name})"):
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


# ---- lintian -------------------------------------------------------------------------------------


def lintian(args, scratch: Scratch) -> None:
    packages = [scratch.deb] + ([scratch.ddeb] if scratch.ddeb.is_file() else [])
    # Every tag is shown, informational and pedantic ones too, and overrides; only errors and
    # warnings fail the package.
    result = run("lintian", "--fail-on", "error,warning", "--display-info", "--pedantic", "--show-overrides",
                 "--display-experimental", *map(str, packages))
    show("lintian " + " ".join(p.name for p in packages), result)
    tags = [line for line in result.stdout.splitlines() if re.match(r"^[EWIPXO]: ", line)]
    errors = [line for line in tags if line[0] in "EW"]
    check(result.returncode == 0 and not errors,
          f"lintian finds no error and no warning in {', '.join(p.name for p in packages)}" + (f": {errors}" if errors else ""))

    # An override is for a tag that Debian's own packages of the kind carry too, and says so.
    for overrides in sorted((scratch.root / "usr/share/lintian/overrides").glob("*")):
        lines = overrides.read_text().splitlines()
        bare = [line for i, line in enumerate(lines)
                if line.strip() and not line.startswith("#") and not (i > 0 and lines[i - 1].startswith("#"))]
        check(not bare, f"every lintian override in {overrides.name} has a comment saying why (bare: {bare})")


# ---- documents -----------------------------------------------------------------------------------


def documents(args, scratch: Scratch) -> None:
    import debian.copyright  # python3-debian, Debian's own parser of the format

    maintainer = args.maintainer
    check(re.fullmatch(r"[^<>,]*[^<>, ] <[^<>@\s]+@[^<>@\s]+\.[a-z]+>", maintainer) is not None,
          f"the configured maintainer {maintainer!r} is a name and an address")
    packages = [scratch.deb] + ([scratch.ddeb] if scratch.ddeb.is_file() else [])
    for package in packages:
        got = scratch.field(package, "Maintainer")
        check(got == maintainer, f"{package.name}: Maintainer is {maintainer!r} (got {got!r})")

    metainfo = scratch.root / f"usr/share/metainfo/{args.app_id}.metainfo.xml"
    project_license = ET.parse(metainfo).getroot().findtext("project_license")
    for tree, copyright_path in (("package", scratch.root / "usr/share/doc/korvid/copyright"),
                                 ("cmake --install", scratch.prefix / "share/doc/korvid/copyright")):
        if not check(copyright_path.is_file() and not copyright_path.is_symlink(),
                     f"{tree}: the copyright file is a plain file in the package's documentation folder"):
            continue
        try:
            parsed = debian.copyright.Copyright(copyright_path.open(encoding="utf-8"), strict=True)
        except Exception as error:  # the parser's complaint is the finding
            check(False, f"{tree}: the copyright file is in the machine-readable format ({error})")
            continue
        check(parsed.header.format == COPYRIGHT_FORMAT, f"{tree}: the copyright file declares format 1.0 ({parsed.header.format})")
        check(parsed.header.upstream_name == "korvid", f"{tree}: Upstream-Name is korvid")
        check(list(parsed.header.upstream_contact or []) == [maintainer], f"{tree}: Upstream-Contact is the maintainer")
        everything = parsed.find_files_paragraph("usr/bin/korvid")
        if check(everything is not None and everything.files == ("*",), f"{tree}: one Files: * paragraph covers the package"):
            check("korvid" in (everything.copyright or ""), f"{tree}: the copyright holder is korvid ({everything.copyright!r})")
            check(everything.license.synopsis == LICENSE and len(everything.license.text.split()) >= 5,
                  f"{tree}: the licence is {LICENSE}, with its text ({everything.license.synopsis!r})")
    check(project_license == LICENSE, f"the metainfo's project licence is the copyright file's, {LICENSE} (got {project_license!r})")

    # The changelog: Debian's format, made from the version and the metainfo's releases.
    releases = metainfo_releases(metainfo)
    for tree, changelog in (("package", scratch.root / "usr/share/doc/korvid/changelog.gz"),
                            ("cmake --install", scratch.prefix / "share/doc/korvid/changelog.gz")):
        if not check(changelog.is_file(), f"{tree}: changelog.gz is installed"):
            continue
        check_gzip_n9(changelog, f"{tree}: changelog.gz")
        plain = scratch.folder / f"changelog-{tree.replace(' ', '-')}"
        plain.write_bytes(gzip.decompress(changelog.read_bytes()))
        parsed = run("dpkg-parsechangelog", "-l", str(plain))
        if not check(parsed.returncode == 0, f"{tree}: dpkg-parsechangelog reads the changelog"):
            show("dpkg-parsechangelog", parsed)
            continue
        fields = dict(re.findall(r"^([A-Za-z-]+): (.*)$", parsed.stdout, re.MULTILINE))
        for name, expected in (("Source", "korvid"), ("Version", args.version), ("Maintainer", maintainer)):
            check(fields.get(name) == expected, f"{tree}: the newest changelog entry has {name} {expected!r} (got {fields.get(name)!r})")
        release_date = releases[0].get("date") if releases else None
        entry_date = parsedate_to_datetime(fields.get("Date", "Thu, 01 Jan 1970 00:00:00 +0000"))
        check(entry_date.astimezone(timezone.utc).date().isoformat() == release_date,
              f"{tree}: the newest entry is dated as the metainfo's release {release_date} (got {fields.get('Date')!r})")
        entries = run("dpkg-parsechangelog", "-l", str(plain), "--all", "--show-field", "Version").stdout.split()
        check(entries == [r.get("version") for r in releases],
              f"{tree}: one changelog entry for each release in the metainfo (got {entries})")


# ---- stripped ------------------------------------------------------------------------------------


def stripped(args, scratch: Scratch) -> None:
    built = {"usr/bin/korvid": Path(args.client),
             "usr/lib/korvid/web-process/libkorvid-top-level-guard.so": Path(args.module)}
    elf_files = sorted(path for path in files_under(scratch.root) if is_elf(scratch.root / path))
    check(elf_files == sorted(built), f"the package's binaries are the client and its module (got {elf_files})")
    # What a debugger needs, and what dh_strip removes besides.
    unwanted = {".symtab", ".strtab", ".comment", ".note"}
    with_debug_info = [path for path in built.values() if ".debug_info" in sections(path)]
    ids = {}
    for path in elf_files:
        binary = scratch.root / path
        names = sections(binary)
        left = sorted(n for n in names if n in unwanted or n.startswith((".debug", ".zdebug")))
        size, unstripped = binary.stat().st_size, built.get(path, binary).stat().st_size
        check(not left, f"{path} is stripped ({size} bytes; built {unstripped}; left: {left})")
        ids[path] = build_id(binary)
        check(ids[path] is not None and ids[path] == build_id(built.get(path, binary)),
              f"{path} is the binary of this build (same build ID {ids[path]})")

    if not with_debug_info:
        check(not scratch.ddeb.exists(), "a build without debugging information makes no -dbgsym package")
        return
    if not check(scratch.ddeb.is_file(), f"the debugging information of this build goes into {scratch.ddeb.name}"):
        return
    fields = {name: scratch.field(scratch.ddeb, name)
              for name in ("Package", "Source", "Version", "Depends", "Section", "Auto-Built-Package", "Build-Ids")}
    for name, expected in (("Package", "korvid-dbgsym"), ("Source", "korvid"), ("Version", args.version),
                           ("Depends", f"korvid (= {args.version})"), ("Section", "debug"),
                           ("Auto-Built-Package", "debug-symbols")):
        check(fields[name] == expected, f"{scratch.ddeb.name}: {name} is {expected!r} (got {fields[name]!r})")
    check(sorted(fields["Build-Ids"].split()) == sorted(ids.values()),
          f"{scratch.ddeb.name}: Build-Ids names the package's binaries ({fields['Build-Ids']})")
    expected = {f"usr/lib/debug/.build-id/{i[:2]}/{i[2:]}.debug" for i in ids.values()} | {"usr/share/doc/korvid-dbgsym"}
    shipped = files_under(scratch.dbgsym_root)
    check(shipped == expected, f"{scratch.ddeb.name} holds a debug file per binary, named by build ID, and no more"
          + (f" (missing {sorted(expected - shipped)}, unexpected {sorted(shipped - expected)})" if shipped != expected else ""))
    doc = scratch.dbgsym_root / "usr/share/doc/korvid-dbgsym"
    check(doc.is_symlink() and os.readlink(doc) == "korvid", f"{scratch.ddeb.name}: its documentation is korvid's (a link)")
    for path, identifier in ids.items():
        debug_file = scratch.dbgsym_root / f"usr/lib/debug/.build-id/{identifier[:2]}/{identifier[2:]}.debug"
        if not check(debug_file.is_file(), f"the debug file of {path} is in {scratch.ddeb.name}"):
            continue
        names = sections(debug_file)
        check({".debug_info", ".debug_line", ".symtab"} <= names and build_id(debug_file) == identifier,
              f"{debug_file.name} holds {path}'s symbols and line tables, under the same build ID")
        check(debuglink(scratch.root / path) == debug_file.name, f"{path} names its debug file ({debuglink(scratch.root / path)})")


# ---- man_page ------------------------------------------------------------------------------------


def render(page: Path, env: dict[str, str]) -> subprocess.CompletedProcess:
    # Wide enough that no line is filled or hyphenated, so that texts can be found whole.
    return run("man", "--warnings", "-E", "UTF-8", "-l", str(page), env={**env, "MANWIDTH": "1000"})


def man_sections(text: str) -> dict[str, str]:
    result, current = {}, None
    for line in text.splitlines():
        if re.fullmatch(r"[A-Z][A-Z ]+", line):
            current = line
            result[current] = ""
        elif current:
            result[current] += " ".join(line.split()) + "\n"
    return result


def man_page(args, scratch: Scratch) -> None:
    env = {**os.environ, "LC_ALL": "C.UTF-8", "MANROFFSEQ": ""}
    page = scratch.root / "usr/share/man/man1/korvid.1.gz"
    installed = scratch.prefix / "share/man/man1/korvid.1.gz"
    if not check(page.is_file(), "the package installs usr/share/man/man1/korvid.1.gz"):
        return
    check_gzip_n9(page, "the manual page")
    check(installed.is_file() and installed.read_bytes() == page.read_bytes(),
          "cmake --install installs the same manual page into share/man/man1")
    for tree, folder in (("package", scratch.root / "usr/share/man"), ("cmake --install", scratch.prefix / "share/man")):
        found = run("man", "-M", str(folder), "-w", "korvid", env=env).stdout.strip()
        check(found == str(folder / "man1/korvid.1.gz"), f"{tree}: man finds the page for korvid in its manual folder ({found})")
    whatis = run("lexgrog", str(page), env=env).stdout.strip()
    check(whatis.endswith('"korvid - desktop client for the Korvid service"'),
          f"the page's NAME line indexes for whatis and apropos ({whatis})")

    rendered = render(page, env)
    check(rendered.returncode == 0 and rendered.stderr == "",
          f"man renders the page without a warning from groff {rendered.stderr.strip()!r}")
    text = rendered.stdout
    parts = man_sections(text)
    print("     sections: " + ", ".join(parts))
    for name in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "DIAGNOSTICS", "ENVIRONMENT", "FILES"):
        check(name in parts, f"the page has a {name} section")
    first = text.splitlines()[0] if text else ""
    last = text.rstrip().splitlines()[-1] if text else ""
    check(first.startswith("KORVID(1)") and f"korvid {args.version}" in last,
          f"the page is korvid(1) of version {args.version} ({' '.join(last.split())!r})")
    description, options = parts.get("DESCRIPTION", ""), parts.get("OPTIONS", "")
    check(f"https://{args.production_host}/login" in description,
          f"DESCRIPTION says where the client starts: https://{args.production_host}/login")
    check(re.search(r"^--devmode$", options, re.MULTILINE) is not None and f"https://{args.development_host}/login" in options,
          f"OPTIONS describes --devmode and the development service https://{args.development_host}/login")
    statuses = parts.get("EXIT STATUS", "")
    for status in ("0", "101"):
        check(re.search(rf"^{status}\s", statuses, re.MULTILINE) is not None, f"EXIT STATUS explains status {status}")
    diagnostics = parts.get("DIAGNOSTICS", "")
    for message in STDERR_TEXTS:
        check(message.strip() in diagnostics, f"DIAGNOSTICS explains what {message.strip()!r} on standard error means")
    environment = parts.get("ENVIRONMENT", "")
    files = parts.get("FILES", "")
    for variable in ("XDG_DATA_HOME", "XDG_CACHE_HOME"):
        check(variable in environment and f"${variable}/{args.app_id}" in files,
              f"the page says the profile lives in ${variable}/{args.app_id}")
    # Every file the package installs is listed (the icons by a pattern).
    listed = re.findall(r"^(/usr/\S+)$", files, re.MULTILINE)
    for path in sorted(files_under(scratch.root)):
        check(any(fnmatch.fnmatchcase("/" + path, pattern) for pattern in listed), f"FILES lists /{path}")

    # What the page says against what the packaged client does: without a display it cannot start.
    home = scratch.folder / "man-home"
    home.mkdir(exist_ok=True)
    client_env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    client_env.update(HOME=str(home), XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"),
                      XDG_RUNTIME_DIR=str(home), DBUS_SESSION_BUS_ADDRESS=f"unix:path={home}/no-bus")
    started = subprocess.run([str(scratch.root / "usr/bin/korvid")], env=client_env, capture_output=True, text=True, timeout=60)
    report = started.stderr.splitlines()[:1]
    documented = [m for m in STDERR_TEXTS if report and report[0].startswith(m) and m.strip() in diagnostics]
    check(started.returncode == 101 and documented != [] and started.stdout == "",
          f"the packaged client without a display ends with status 101 and a report the page explains "
          f"(status {started.returncode}, standard error {started.stderr!r})")


# ---- appstream -----------------------------------------------------------------------------------


def appstream(args, scratch: Scratch) -> None:
    app_id, version = args.app_id, args.version
    for tree, root, share in (("package", scratch.root, scratch.root / "usr/share"),
                              ("cmake --install", scratch.prefix, scratch.prefix / "share")):
        desktop = share / f"applications/{app_id}.desktop"
        metainfo = share / f"metainfo/{app_id}.metainfo.xml"
        validate = run("desktop-file-validate", str(desktop))
        show(f"{tree}: desktop-file-validate {desktop.name}", validate)
        check(desktop.is_file() and validate.returncode == 0 and validate.stdout.strip() == "",
              f"{tree}: desktop-file-validate accepts the desktop entry")
        for command in (["validate", "--strict", "--pedantic", "--no-net", str(metainfo)],
                        ["validate-tree", "--strict", "--no-net", str(root)]):
            result = run("appstreamcli", *command)
            show(f"{tree}: appstreamcli {' '.join(command[:-1])} {Path(command[-1]).name}", result)
            check(metainfo.is_file() and result.returncode == 0,
                  f"{tree}: appstreamcli {' '.join(command[:-2])} accepts the metainfo"
                  + (" with its desktop entry and icons" if command[0] == "validate-tree" else ""))

    metainfo = scratch.root / f"usr/share/metainfo/{app_id}.metainfo.xml"
    component = ET.parse(metainfo).getroot()
    check(component.findtext("id") == app_id, f"metainfo id is {app_id}")
    check(component.findtext("launchable") == f"{app_id}.desktop", f"metainfo launches {app_id}.desktop")
    check(component.findtext("project_license") == LICENSE, f"metainfo project licence is {LICENSE}")
    releases = metainfo_releases(metainfo)
    newest = releases[0] if releases else ET.Element("release")
    check(newest.get("version") == version and re.fullmatch(r"\d{4}-\d\d-\d\d", newest.get("date") or "") is not None,
          f"the newest release in the metainfo is {version}, with its date (got {newest.get('version')} {newest.get('date')})")

    shots = component.findall("screenshots/screenshot")
    default = [s for s in shots if s.get("type") == "default"]
    if not check(len(default) == 1, f"the metainfo has one default screenshot (got {len(shots)} screenshots)"):
        return
    shot = default[0]
    image = shot.find("image")
    url = image.text.strip() if image is not None and image.text else ""
    check(bool((shot.findtext("caption") or "").strip()), "the screenshot has a caption")
    check(url.startswith("https://"), f"the screenshot is referred to by an https address ({url})")
    stored = Path(args.source_dir) / "packaging/linux/screenshots" / url.rsplit("/", 1)[-1]
    size = png_size(stored) if stored.is_file() else None
    declared = (int(image.get("width", 0)), int(image.get("height", 0))) if image is not None else None
    check(size is not None and size == declared,
          f"the screenshot {stored.name} is stored in the repository as a PNG of the declared size "
          f"{declared} (got {size})")


POINTS = {"build": build, "contents": contents, "lintian": lintian, "documents": documents,
          "stripped": stripped, "man_page": man_page, "appstream": appstream}


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("point", choices=POINTS)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--source-dir")
    parser.add_argument("--client", help="the built client")
    parser.add_argument("--module", help="the built web-process module")
    parser.add_argument("--engine", default="", help="the engine library the client loads itself, if it does")
    parser.add_argument("--version")
    parser.add_argument("--app-id")
    parser.add_argument("--icon-sizes")
    parser.add_argument("--maintainer")
    parser.add_argument("--production-host")
    parser.add_argument("--development-host")
    args = parser.parse_args()
    scratch = Scratch(Path(args.scratch), args.version)
    if args.point != "build" and not check(scratch.deb.is_file(), f"the package built by the build step is there ({scratch.deb})"):
        return 1
    POINTS[args.point](args, scratch)
    if failures:
        print(f"{len(failures)} check(s) failed; the packages and unpacked trees are in {scratch.folder}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
