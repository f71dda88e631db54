#!/usr/bin/env python3
"""Runs the Windows installer silently under Wine, as a user without administrator rights, and checks
what it leaves behind: the program in the user's Programs folder, the Start-menu shortcut, the entry
in the user's installed programs (the "Apps" list of Settings), and an uninstaller that removes all of
that and nothing else: the client's profile folder (the user's login) is never touched, whether it is
there or not, and neither are files of the user's own.

usage: windows_installer_test.py INSTALLER KORVID_EXE LOADER_DLL_OR_EMPTY VERSION SCRATCH_DIR
"""
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
from pathlib import Path

import pefile

APP_ID = "app.korvid.desktop"
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\app.korvid.desktop"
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

    def machine_registry(self) -> str:
        return (self.prefix / "system.reg").read_text(encoding="utf-8", errors="replace")


def registry_key(registry: str, key: str) -> dict[str, str | int] | None:
    """The values of one key in a Wine registry file (strings and DWORDs), or None without the key."""
    header = "[" + key.replace("\\", "\\\\") + "]"
    lines = registry.splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith(header + " ") or line == header), None)
    if start is None:
        return None
    values: dict[str, str | int] = {}
    for line in lines[start + 1 :]:
        if not line.strip() or line.startswith("["):
            break
        match = re.match(r'^"((?:[^"\\]|\\.)*)"=(.*)$', line)
        if not match:
            continue
        name, raw = match.group(1), match.group(2)
        if raw.startswith('"') and raw.endswith('"'):
            values[name] = re.sub(r"\\(.)", r"\1", raw[1:-1])
        elif raw.startswith("dword:"):
            values[name] = int(raw[6:], 16)
        else:
            values[name] = raw
    return values


def tree_state(folder: Path) -> dict[str, tuple] | None:
    """Every entry below a folder, the folder included, with what touching it would change: type,
    size, contents, permissions and modification time. None when the folder is not there."""
    if not folder.exists():
        return None
    state = {}
    for path in [folder, *sorted(folder.rglob("*"))]:
        info = path.lstat()
        digest = hashlib.sha256(path.read_bytes()).hexdigest() if path.is_file() else ""
        state[str(path.relative_to(folder))] = (info.st_mode, info.st_size, info.st_mtime_ns, digest)
    return state


def user_files(drive_c: Path) -> set[str]:
    """The files of the prefix's users, without the temporary folders programs are free to use."""
    return {str(p.relative_to(drive_c)) for p in (drive_c / "users").rglob("*")
            if p.is_file() and "/Temp/" not in str(p.relative_to(drive_c))}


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


def installer_manifest(path: Path) -> str:
    pe = pefile.PE(str(path))
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []:
        if kind.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]:
            for name in kind.directory.entries:
                for language in name.directory.entries:
                    data = language.data.struct
                    return pe.get_data(data.OffsetToData, data.Size).decode("utf-8", errors="replace")
    return ""


def first_icon_group(path: Path) -> int | None:
    """The identifier of the first icon group, which an icon index of 0 names."""
    pe = pefile.PE(str(path))
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []:
        if kind.id == pefile.RESOURCE_TYPE["RT_GROUP_ICON"] and kind.directory.entries:
            return kind.directory.entries[0].id
    return None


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

    # Per-user: the installer asks Windows for no elevation (RequestExecutionLevel user).
    manifest = installer_manifest(installer_path)
    check(re.search(r'requestedExecutionLevel\s+level="asInvoker"', manifest) is not None,
          "the installer's manifest asks for no administrator rights (asInvoker)")
    # The Apps list shows the entry's icon from DisplayIcon: the first icon of korvid.exe.
    check(first_icon_group(exe_path) is not None, f"korvid.exe carries an icon for the Apps list (group {first_icon_group(exe_path)})")

    wine = Wine(scratch_dir)
    local_appdata_win = wine.expand("LOCALAPPDATA")
    if not check(local_appdata_win.lower().startswith("c:\\users\\"), f"the Wine prefix starts ({local_appdata_win!r})"):
        return 1
    local_appdata = wine.unix_path(local_appdata_win)
    drive_c = wine.unix_path("C:\\")
    start_menu = wine.unix_path(wine.expand("APPDATA")) / "Microsoft/Windows/Start Menu/Programs"
    install_dir_win = local_appdata_win + r"\Programs\Korvid"
    install_dir = local_appdata / "Programs/Korvid"
    shortcut = start_menu / "Korvid.lnk"
    installed_exe_win = install_dir_win + r"\korvid.exe"
    profile = local_appdata / APP_ID
    check("korvid" not in wine.user_registry().lower() + wine.machine_registry().lower(),
          "before the first install, no registry key or value mentions korvid")

    expected_files = {"korvid.exe", "uninstall.exe"} | ({"WebView2Loader.dll"} if loader_path else set())
    rounds = (
        # A user who never started the client has no profile: neither installing nor uninstalling
        # makes one.
        ("before the client ever ran", False, 1),
        # A user's login lives in the profile folder; it must outlive the program.
        ("first install with a profile", True, 1),
        # Installing over an installed copy, as an update does, then uninstalling with a file of the
        # user's own in the installation folder.
        ("reinstall", True, 2),
    )
    for round_name, with_profile, installs in rounds:
        if with_profile and not profile.exists():
            (profile / "EBWebView/Default").mkdir(parents=True)
            (profile / "EBWebView/Default/Cookies").write_bytes(b"a user's login")
        profile_before = tree_state(profile)
        files_before = user_files(drive_c)

        for _ in range(installs):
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
        check(tree_state(profile) == profile_before,
              f"{round_name}: installing leaves the profile folder {APP_ID} as it was"
              + (" (absent)" if profile_before is None else ""))

        link = shell_link(shortcut) if shortcut.is_file() else {}
        check(bool(link), f"{round_name}: the Start menu holds a shell link Korvid.lnk")
        check(same_path(link.get("target", ""), installed_exe_win),
              f"{round_name}: the shortcut starts the installed korvid.exe (target {link.get('target')!r})")
        check(same_path(link.get("working_dir", ""), install_dir_win),
              f"{round_name}: the shortcut runs in the installation folder (got {link.get('working_dir')!r})")
        check(same_path(link.get("icon", ""), installed_exe_win),
              f"{round_name}: the shortcut shows korvid.exe's icon (got {link.get('icon')!r})")

        # The entry of the Apps list, in the user's own registry and nowhere else.
        entry = registry_key(wine.user_registry(), UNINSTALL_KEY) or {}
        size_kib = sum(p.stat().st_size for p in install_dir.iterdir() if p.is_file()) // 1024
        for name, expected in (("DisplayName", "Korvid"), ("DisplayVersion", version), ("Publisher", "korvid"),
                               ("DisplayIcon", installed_exe_win + ",0"), ("InstallLocation", install_dir_win),
                               ("UninstallString", f'"{install_dir_win}\\uninstall.exe"'),
                               ("QuietUninstallString", f'"{install_dir_win}\\uninstall.exe" /S'),
                               ("NoModify", 1), ("NoRepair", 1)):
            check(entry.get(name) == expected,
                  f"{round_name}: the user's installed programs list Korvid with {name} {expected!r} (got {entry.get(name)!r})")
        estimated = entry.get("EstimatedSize")
        check(isinstance(estimated, int) and abs(estimated - size_kib) <= len(installed),
              f"{round_name}: the entry's EstimatedSize is the installation's size, {size_kib} KiB (got {estimated!r})")
        check(UNINSTALL_KEY.split("\\")[-1] not in wine.machine_registry(),
              f"{round_name}: nothing is registered for all users of the machine")

        if round_name == "reinstall":
            # A file of the user's own in the installation folder: the uninstaller must leave it, and so
            # the folder, in place.
            (install_dir / "notes.txt").write_text("mine")
        result = wine.run(install_dir_win + r"\uninstall.exe", "/S")
        check(result.returncode == 0, f"{round_name}: the silent uninstaller exits with 0 (got {result.returncode})")
        left = {p.name for p in install_dir.iterdir()} if install_dir.is_dir() else set()
        if round_name == "reinstall":
            check(left == {"notes.txt"}, f"{round_name}: the uninstaller removes its files and keeps the user's (left {sorted(left)})")
        else:
            check(not install_dir.exists(), f"{round_name}: the uninstaller removes {install_dir_win} (left {sorted(left)})")
        check(not shortcut.exists(), f"{round_name}: the uninstaller removes the Start-menu shortcut")
        check(registry_key(wine.user_registry(), UNINSTALL_KEY) is None,
              f"{round_name}: the uninstaller removes the installed-programs entry")
        mentions = [line for line in wine.user_registry().splitlines() if "korvid" in line.lower()]
        check(not mentions, f"{round_name}: after uninstalling, no registry key or value mentions korvid (got {mentions[:3]})")
        added = user_files(drive_c) - files_before - {str((install_dir / "notes.txt").relative_to(drive_c))}
        removed = files_before - user_files(drive_c)
        check(not added and not removed,
              f"{round_name}: after uninstalling, the user's files are those from before the install "
              f"(added {sorted(added)}, removed {sorted(removed)})")
        check(tree_state(profile) == profile_before,
              f"{round_name}: the profile folder {APP_ID} is untouched by the uninstaller"
              + (" (still absent)" if profile_before is None else ", its contents and their times unchanged"))
        if with_profile:
            cookies = profile / "EBWebView/Default/Cookies"
            check(cookies.is_file() and cookies.read_bytes() == b"a user's login",
                  f"{round_name}: the user's login in {APP_ID} survives the uninstaller")

    if failures:
        print(f"{len(failures)} check(s) failed; the Wine prefix stays in {scratch_dir}")
        return 1
    shutil.rmtree(scratch_dir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
