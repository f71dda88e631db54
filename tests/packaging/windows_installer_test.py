#!/usr/bin/env python3
"""Runs the Windows installer silently under Wine, as a user without administrator rights, and checks
what it leaves behind: the program in the user's Programs folder, the Start-menu shortcut, the entry
in the user's installed programs, and an uninstaller that removes all of that but never the client's
profile folder, nor files of the user's own.

usage: windows_installer_test.py INSTALLER KORVID_EXE LOADER_DLL_OR_EMPTY VERSION SCRATCH_DIR
"""
import os
import shutil
import struct
import subprocess
import sys
from pathlib import Path

import pefile

APP_ID = "app.korvid.desktop"
UNINSTALL_KEY = r"[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.korvid.desktop]"
LNK_CLSID = bytes.fromhex("0114020000000000c000000000000046")

failures: list[str] = []


def check(condition: bool, what: str) -> bool:
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


class Wine:
    """A private Wine prefix with a private home, so that nothing reaches the user's own desktop."""

    def __init__(self, scratch: Path):
        home = scratch / "home"
        home.mkdir(parents=True)
        self.prefix = scratch / "prefix"
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(
            WINEPREFIX=str(self.prefix),
            HOME=str(home),
            XDG_DATA_HOME=str(home / ".local/share"),
            XDG_CONFIG_HOME=str(home / ".config"),
            XDG_CACHE_HOME=str(home / ".cache"),
            WINEDEBUG="-all",
            # No Mono/Gecko download prompts, and no menu entries written into the (private) home.
            WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
        )

    def run(self, *args: str) -> subprocess.CompletedProcess:
        result = subprocess.run(["wine", *args], env=self.env, capture_output=True, text=True, timeout=300)
        # Programs may leave children running (an uninstaller runs from a copy of itself): wait for every
        # process of the prefix, and for the registry to be written back to disk.
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=300)
        return result

    def unix_path(self, windows_path: str) -> Path:
        out = subprocess.run(["winepath", "-u", windows_path], env=self.env, capture_output=True, text=True)
        return Path(out.stdout.strip())

    def expand(self, variable: str) -> str:
        return self.run("cmd", "/c", f"echo %{variable}%").stdout.strip()

    def user_registry(self) -> str:
        return (self.prefix / "user.reg").read_text(encoding="utf-8", errors="replace")


def version_info(path: Path) -> tuple[tuple[int, ...], tuple[int, ...], dict[str, str]]:
    pe = pefile.PE(str(path))
    fixed = pe.VS_FIXEDFILEINFO[0]
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    strings = {}
    for info in getattr(pe, "FileInfo", [[]])[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                for key, value in table.entries.items():
                    strings[f"{table.LangID.decode()}/{key.decode()}"] = value.decode()
    return (split(fixed.FileVersionMS, fixed.FileVersionLS), split(fixed.ProductVersionMS, fixed.ProductVersionLS),
            strings)


def utf16_z(data: bytes, start: int) -> str:
    end = start
    while end + 1 < len(data) and data[end : end + 2] != b"\0\0":
        end += 2
    return data[start:end].decode("utf-16-le")


def shell_link(path: Path) -> dict[str, str]:
    """Target, working folder and icon of a Windows shell link (.lnk)."""
    data = path.read_bytes()
    if len(data) < 76 or struct.unpack_from("<I", data, 0)[0] != 0x4C or data[4:20] != LNK_CLSID:
        return {}
    flags = struct.unpack_from("<I", data, 20)[0]
    offset = 76
    if flags & 0x1:  # HasLinkTargetIDList
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    result = {}
    if flags & 0x2:  # HasLinkInfo
        size, header_size, info_flags, _, base_offset = struct.unpack_from("<IIIII", data, offset)
        if info_flags & 0x1:  # VolumeIDAndLocalBasePath
            if header_size >= 0x24:
                unicode_offset = struct.unpack_from("<I", data, offset + 28)[0]
                result["target"] = utf16_z(data, offset + unicode_offset)
            else:
                start = offset + base_offset
                result["target"] = data[start : data.index(b"\0", start)].decode("latin-1")
        offset += size
    is_unicode = bool(flags & 0x80)
    for bit, name in ((0x4, "name"), (0x8, "relative_path"), (0x10, "working_dir"), (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, offset)[0]
            width = 2 if is_unicode else 1
            raw = data[offset + 2 : offset + 2 + count * width]
            # Wine counts the terminating NUL, which Windows leaves out.
            result[name] = raw.decode("utf-16-le" if is_unicode else "latin-1").rstrip("\0")
            offset += 2 + count * width
    return result


def same_path(a: str, b: str) -> bool:
    return a.replace("/", "\\").rstrip("\\").lower() == b.replace("/", "\\").rstrip("\\").lower()


def main() -> int:
    installer, exe, loader, version, scratch = sys.argv[1:6]
    installer_path, exe_path = Path(installer), Path(exe)
    loader_path = Path(loader) if loader else None
    scratch_dir = Path(scratch)
    shutil.rmtree(scratch_dir, ignore_errors=True)
    scratch_dir.mkdir(parents=True)

    if not check(installer_path.is_file(), f"the installer exists ({installer_path.name})"):
        return 1

    # The installer's file properties are the program's own: same versions, same strings.
    installer_info, exe_info = version_info(installer_path), version_info(exe_path)
    numeric = tuple(int(part) for part in version.split(".")) + (0,)
    check(installer_info[0] == numeric and installer_info[1] == numeric,
          f"installer file and product versions are {numeric} (got {installer_info[:2]})")
    for key, value in (("CompanyName", "korvid"), ("FileDescription", "Korvid"), ("FileVersion", version),
                       ("ProductName", "Korvid"), ("ProductVersion", version)):
        got = installer_info[2].get(f"000004b0/{key}")
        check(got == value and exe_info[2].get(f"000004b0/{key}") == value,
              f"installer and korvid.exe both say {key} = {value!r} (installer: {got!r})")
    check(pefile.PE(str(installer_path), fast_load=True).FILE_HEADER.Machine == 0x8664,
          "the installer is a 64-bit program, like the client it installs")

    wine = Wine(scratch_dir)
    local_appdata_win = wine.expand("LOCALAPPDATA")
    if not check(local_appdata_win.lower().startswith("c:\\users\\"), f"the Wine prefix starts ({local_appdata_win!r})"):
        return 1
    local_appdata = wine.unix_path(local_appdata_win)
    start_menu = wine.unix_path(wine.expand("APPDATA")) / "Microsoft/Windows/Start Menu/Programs"
    install_dir_win = local_appdata_win + r"\Programs\Korvid"
    install_dir = local_appdata / "Programs/Korvid"
    shortcut = start_menu / "Korvid.lnk"

    # A user's login lives in the profile folder; it must outlive the program.
    profile = local_appdata / APP_ID
    (profile / "EBWebView/Default").mkdir(parents=True)
    (profile / "EBWebView/Default/Cookies").write_bytes(b"a user's login")

    expected_files = {"korvid.exe", "uninstall.exe"} | ({"WebView2Loader.dll"} if loader_path else set())
    for round_name in ("first install", "reinstall"):
        result = wine.run(str(installer_path), "/S")
        check(result.returncode == 0, f"{round_name}: the silent installer exits with 0 (got {result.returncode})")
        installed = {p.name for p in install_dir.iterdir()} if install_dir.is_dir() else set()
        check(installed == expected_files,
              f"{round_name}: {install_dir_win} holds exactly {sorted(expected_files)} (got {sorted(installed)})")
        check((install_dir / "korvid.exe").is_file() and (install_dir / "korvid.exe").read_bytes() == exe_path.read_bytes(),
              f"{round_name}: the installed korvid.exe is the built one")
        if loader_path:
            dll = install_dir / "WebView2Loader.dll"
            check(dll.is_file() and dll.read_bytes() == loader_path.read_bytes(),
                  f"{round_name}: WebView2Loader.dll is installed beside korvid.exe")
        uninstaller = install_dir / "uninstall.exe"
        check(uninstaller.is_file() and uninstaller.read_bytes()[:2] == b"MZ", f"{round_name}: uninstall.exe is a program")

        link = shell_link(shortcut) if shortcut.is_file() else {}
        check(bool(link), f"{round_name}: the Start menu holds a shell link Korvid.lnk")
        check(same_path(link.get("target", ""), install_dir_win + r"\korvid.exe"),
              f"{round_name}: the shortcut starts the installed korvid.exe (target {link.get('target')!r})")
        check(same_path(link.get("working_dir", ""), install_dir_win),
              f"{round_name}: the shortcut runs in the installation folder (got {link.get('working_dir')!r})")
        check(same_path(link.get("icon", ""), install_dir_win + r"\korvid.exe"),
              f"{round_name}: the shortcut shows korvid.exe's icon (got {link.get('icon')!r})")

        registry = wine.user_registry()
        key_at = registry.find(UNINSTALL_KEY)
        key_text = registry[key_at : registry.find("\n\n", key_at)] if key_at >= 0 else ""
        for name, value in (("DisplayName", "Korvid"), ("DisplayVersion", version), ("Publisher", "korvid"),
                            ("UninstallString", '\\"' + install_dir_win.replace("\\", "\\\\") + '\\\\uninstall.exe\\"')):
            check(f'"{name}"="{value}"' in key_text,
                  f"{round_name}: the user's installed programs list Korvid with {name} {value!r}")

        if round_name == "reinstall":
            # A file of the user's own in the installation folder: the uninstaller must leave it, and so
            # the folder, in place.
            (install_dir / "notes.txt").write_text("mine")
        wine.run(install_dir_win + r"\uninstall.exe", "/S")
        left = {p.name for p in install_dir.iterdir()} if install_dir.is_dir() else set()
        if round_name == "first install":
            check(not install_dir.exists(), f"{round_name}: the uninstaller removes {install_dir_win} (left {sorted(left)})")
        else:
            check(left == {"notes.txt"}, f"{round_name}: the uninstaller removes its files and keeps the user's (left {sorted(left)})")
        check(not shortcut.exists(), f"{round_name}: the uninstaller removes the Start-menu shortcut")
        check(UNINSTALL_KEY not in wine.user_registry(), f"{round_name}: the uninstaller removes the installed-programs entry")
        cookies = profile / "EBWebView/Default/Cookies"
        check(cookies.is_file() and cookies.read_bytes() == b"a user's login",
              f"{round_name}: the profile folder {APP_ID} and its contents survive the uninstaller")

    if failures:
        print(f"{len(failures)} check(s) failed; the Wine prefix stays in {scratch_dir}")
        return 1
    shutil.rmtree(scratch_dir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
