#!/usr/bin/python3
"""Inspects the built korvid.exe: PE header flags, debug record, imports and resources (icon group,
version information, manifest), and the committed icons the resources are made from.

    pe_test.py <korvid.exe> <source dir>

Every check runs; the failures are listed together and the exit status is 1 if there is any.
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import pefile

exe_path = Path(sys.argv[1])
source = Path(sys.argv[2])
failures = []
checked = 0


def check(what, actual, expected):
    global checked
    checked += 1
    if actual != expected:
        failures.append(f"{what}: expected {expected!r}, got {actual!r}")


pe = pefile.PE(str(exe_path))
header = pe.OPTIONAL_HEADER
file_header = pe.FILE_HEADER

# ---- Header ----------------------------------------------------------------------------------------

check("machine", file_header.Machine, 0x8664)
check("optional header magic (PE32+)", header.Magic, 0x20B)
check("subsystem (Windows GUI)", header.Subsystem, 2)
check("subsystem version", (header.MajorSubsystemVersion, header.MinorSubsystemVersion), (6, 0))
check("executable image", bool(file_header.Characteristics & 0x0002), True)
check("large-address aware", bool(file_header.Characteristics & 0x0020), True)
check("not a DLL", bool(file_header.Characteristics & 0x2000), False)
dll_flags = {
    "high-entropy ASLR": 0x0020,
    "dynamic base (relocatable)": 0x0040,
    "NX compatible": 0x0100,
    "terminal-server aware": 0x8000,
}
for name, bit in dll_flags.items():
    check(name, bool(header.DllCharacteristics & bit), True)
relocations = header.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
check("has base relocations", relocations.Size > 0, True)
check("stripped of relocations flag", bool(file_header.Characteristics & 0x0001), False)
check("main thread stack reserve", header.SizeOfStackReserve, 1048576)

# ---- Debug record ----------------------------------------------------------------------------------

codeview = [d for d in getattr(pe, "DIRECTORY_ENTRY_DEBUG", []) if d.struct.Type == 2]
check("CodeView debug records", len(codeview), 1)
if codeview:
    entry = codeview[0].entry
    check("CodeView signature", bytes(entry.CvSignature), b"RSDS")
    name = entry.PdbFileName.rstrip(b"\0").decode("utf-8", "replace")
    check("debug record names the symbol file", name, "korvid.pdb")
    # The symbol file beside the program is the one the record identifies: the PDB information stream
    # (stream 1 of the MSF container) carries the same GUID and age.
    record = pe.get_data(codeview[0].struct.AddressOfRawData, 24)
    pdb_path = exe_path.parent / "korvid.pdb"
    check("korvid.pdb stands beside the program", pdb_path.exists(), True)
    if pdb_path.exists():
        pdb = pdb_path.read_bytes()
        check("korvid.pdb is an MSF 7.00 file", pdb[:32], b"Microsoft C/C++ MSF 7.00\r\n\x1aDS\0\0\0")
        block_size, _, _, directory_bytes, _, block_map = struct.unpack_from("<6I", pdb, 32)

        def blocks(numbers, size):
            return b"".join(pdb[n * block_size:(n + 1) * block_size] for n in numbers)[:size]

        directory_blocks = struct.unpack_from(f"<{-(-directory_bytes // block_size)}I", pdb, block_map * block_size)
        directory = blocks(directory_blocks, directory_bytes)
        stream_count = struct.unpack_from("<I", directory, 0)[0]
        sizes = struct.unpack_from(f"<{stream_count}I", directory, 4)
        offset = 4 + 4 * stream_count
        streams = []
        for size in sizes:
            count = 0 if size == 0xFFFFFFFF else -(-size // block_size)
            numbers = struct.unpack_from(f"<{count}I", directory, offset)
            offset += 4 * count
            streams.append(blocks(numbers, 0 if size == 0xFFFFFFFF else size))
        _, _, pdb_age = struct.unpack_from("<3I", streams[1], 0)
        check("korvid.pdb has the record's GUID", streams[1][12:28], record[4:20])
        check("korvid.pdb has the record's age", pdb_age, struct.unpack_from("<I", record, 20)[0])

# ---- Imports: only Windows' own DLLs ---------------------------------------------------------------

windows_dlls = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll",
    "normaliz.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
    "uxtheme.dll", "dwmapi.dll", "version.dll", "ws2_32.dll", "winspool.drv", "bcrypt.dll",
}
imported = sorted(entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT)
check("imports only Windows DLLs", [d for d in imported if d not in windows_dlls], [])
check("WebView2Loader.dll is not linked (loaded at run time)", "webview2loader.dll" in imported, False)

# ---- Resources ---------------------------------------------------------------------------------------

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
resources = {}  # (type, id) -> [(language, bytes)]
for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    for id_entry in type_entry.directory.entries:
        for lang_entry in id_entry.directory.entries:
            data = lang_entry.data.struct
            blob = pe.get_data(data.OffsetToData, data.Size)
            key = (type_entry.id, id_entry.id if id_entry.id is not None else str(id_entry.name))
            resources.setdefault(key, []).append((lang_entry.id, blob))

expected_keys = [(RT_ICON, i) for i in range(1, 7)] + [(RT_GROUP_ICON, 32512), (RT_VERSION, 1), (RT_MANIFEST, 1)]
check("resources present, nothing else", sorted(resources), sorted(expected_keys))
for key, variants in sorted(resources.items()):
    check(f"languages of resource {key}", [lang for lang, _ in variants], [1033])


def resource(kind, ident):
    variants = resources.get((kind, ident), [])
    return variants[0][1] if variants else b""


# Icon group 32512: six 32-bit PNG images, 16 to 256, as icons 1 to 6 in that order.
sizes = [16, 24, 32, 48, 64, 256]
group = resource(RT_GROUP_ICON, 32512)
if len(group) >= 6:
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    check("icon group header", (reserved, kind, count), (0, 1, 6))
    source_ico = (source / "icons" / "icon.ico").read_bytes()
    source_images = []
    _, _, source_count = struct.unpack_from("<HHH", source_ico, 0)
    for i in range(source_count):
        *_, size, offset = struct.unpack_from("<BBBBHHII", source_ico, 6 + 16 * i)
        source_images.append(source_ico[offset:offset + size])
    for i in range(min(count, 6)):
        width, height, colours, _, planes, bits, size, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        expected = sizes[i]
        check(f"icon {i + 1} size in the group", (width or 256, height or 256), (expected, expected))
        check(f"icon {i + 1} bit count", bits, 32)
        check(f"icon {i + 1} id", ident, i + 1)
        image = resource(RT_ICON, ident)
        check(f"icon {i + 1} byte count", size, len(image))
        check(f"icon {i + 1} stored as PNG", image[:8], b"\x89PNG\r\n\x1a\n")
        if image[:8] == b"\x89PNG\r\n\x1a\n":
            png_width, png_height, depth, colour_type = struct.unpack_from(">IIBB", image, 16)
            check(f"icon {i + 1} PNG size", (png_width, png_height), (expected, expected))
            check(f"icon {i + 1} PNG is 8-bit RGBA", (depth, colour_type), (8, 6))
        check(f"icon {i + 1} made from icons/icon.ico", image in source_images, True)

# Version information.
version_checks = 0
for info in getattr(pe, "VS_FIXEDFILEINFO", [])[:1]:
    version_checks += 1
    check("file version", (info.FileVersionMS, info.FileVersionLS), (0x00030002, 0x00000000))
    check("product version", (info.ProductVersionMS, info.ProductVersionLS), (0x00030002, 0x00000000))
    check("flags mask", info.FileFlagsMask, 0x3F)
    check("flags", info.FileFlags, 0)
    check("operating system", info.FileOS, 0x40004)
    check("file type", info.FileType, 1)
    check("file subtype", info.FileSubtype, 0)
check("fixed version information present", version_checks, 1)
tables = {}
translations = []
for file_info in getattr(pe, "FileInfo", []):
    for entry in file_info:
        if entry.Key == b"StringFileInfo":
            for table in entry.StringTable:
                tables[table.LangID.decode()] = {k.decode(): v.decode() for k, v in table.entries.items()}
        elif entry.Key == b"VarFileInfo":
            for var in entry.Var:
                translations.append(var.entry)
check("string tables", sorted(tables), ["000004b0"])
check("strings", tables.get("000004b0"), {
    "CompanyName": "korvid",
    "FileDescription": "Korvid",
    "FileVersion": "3.2.0",
    "ProductName": "Korvid",
    "ProductVersion": "3.2.0",
})
check("translation", translations, [{b"Translation": "0x0000 0x04b0"}])

# Manifest: one dependency on the common controls, version 6, and nothing else.
manifest = resource(RT_MANIFEST, 1)
try:
    root = ElementTree.fromstring(manifest)
except ElementTree.ParseError as error:
    root = None
    failures.append(f"manifest does not parse: {error}")
if root is not None:
    ns = "{urn:schemas-microsoft-com:asm.v1}"
    check("manifest root", (root.tag, root.get("manifestVersion")), (ns + "assembly", "1.0"))
    check("manifest children", [child.tag for child in root], [ns + "dependency"])
    identities = root.findall(f"{ns}dependency/{ns}dependentAssembly/{ns}assemblyIdentity")
    check("manifest dependencies", len(identities), 1)
    everything = [element.tag for element in root.iter()]
    check("manifest elements", everything,
          [ns + "assembly", ns + "dependency", ns + "dependentAssembly", ns + "assemblyIdentity"])
    if identities:
        check("common-controls dependency", dict(identities[0].attrib), {
            "type": "win32",
            "name": "Microsoft.Windows.Common-Controls",
            "version": "6.0.0.0",
            "processorArchitecture": "*",
            "publicKeyToken": "6595b64144ccf1df",
            "language": "*",
        })

# ---- The committed icons -----------------------------------------------------------------------------


def png_header(path):
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack_from(">IIBB", data, 16)


check("icons/32x32.png", png_header(source / "icons" / "32x32.png"), (32, 32, 8, 6))
check("icons/128x128.png", png_header(source / "icons" / "128x128.png"), (128, 128, 8, 6))
icns = (source / "icons" / "icon.icns").read_bytes()
check("icons/icon.icns header", (icns[:4], struct.unpack_from(">I", icns, 4)[0]), (b"icns", len(icns)))
ico = (source / "icons" / "icon.ico").read_bytes()
check("icons/icon.ico images", struct.unpack_from("<HHH", ico, 0), (0, 1, 6))

if failures:
    print(f"{len(failures)} of {checked} checks failed:")
    for failure in failures:
        print("  " + failure)
    sys.exit(1)
print(f"all {checked} checks passed")
