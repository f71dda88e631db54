#!/usr/bin/env python3
"""Runs a command in a private network sandbox in which the service hosts are this machine.

    sandbox.py [--desktop] -- COMMAND [ARGS...]

--desktop keeps the machine's X sockets reachable, for a client shown on the user's own display; without
it the sandbox's X servers keep theirs private.

The service hosts are the client's: KORVID_PRODUCTION_HOST and KORVID_DEVELOPMENT_HOST from the
environment (CTest sets them from the build's configuration), or else the values the Linux build in
build/linux was configured with. The command finds both in its environment.

Outside: makes a test CA and a certificate for the service hosts with openssl, then re-runs itself
under `unshare -nm` (as root) or `unshare -rnm` (as anyone else). Inside: brings up loopback and a veth
pair (without a non-loopback interface glibc's AI_ADDRCONFIG fails every name lookup), bind-mounts a
hosts file that sends the service hosts to 127.0.0.1 over /etc/hosts and a CA bundle that also trusts
the test CA over the system bundle, and runs the command with KORVID_SANDBOX pointing at the folder
holding tls/ca.crt, tls/server.crt and tls/server.key (and tls/untrusted.crt and .key, a certificate for
the same hosts that the test CA did not sign). Nothing leaves the sandbox: every other name
fails to resolve and no route leads anywhere but this machine.
"""

import os
import shutil
import subprocess
import sys
import tempfile

SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
HOST_VARIABLES = ("KORVID_PRODUCTION_HOST", "KORVID_DEVELOPMENT_HOST")
X11_SOCKETS = "/tmp/.X11-unix"
BUILD_CACHE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "linux",
                           "CMakeCache.txt")


def service_hosts():
    """[production, development], and puts both into the environment the command inherits."""
    if not all(os.environ.get(name) for name in HOST_VARIABLES):
        try:
            with open(BUILD_CACHE) as cache:
                for line in cache:
                    name, _, value = line.strip().partition("=")
                    name = name.split(":")[0]
                    if name in HOST_VARIABLES and not os.environ.get(name):
                        os.environ[name] = value
        except FileNotFoundError:
            pass
    missing = [name for name in HOST_VARIABLES if not os.environ.get(name)]
    if missing:
        sys.exit("sandbox.py: %s not set and no configured build at %s" % (", ".join(missing), BUILD_CACHE))
    return [os.environ[name] for name in HOST_VARIABLES]


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificates(folder, hosts):
    tls = os.path.join(folder, "tls")
    os.makedirs(tls)
    ca_key, ca_crt = os.path.join(tls, "ca.key"), os.path.join(tls, "ca.crt")
    key, csr, crt = (os.path.join(tls, name) for name in ("server.key", "server.csr", "server.crt"))
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("openssl", "req", "-x509", *ec, "-keyout", ca_key, "-out", ca_crt, "-days", "2",
        "-subj", "/CN=Korvid Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", *ec, "-keyout", key, "-out", csr, "-subj", "/CN=" + hosts[0])
    extensions = os.path.join(tls, "server.ext")
    with open(extensions, "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\nsubjectAltName=%s,IP:127.0.0.1\n"
                % ",".join("DNS:" + h for h in hosts))
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAcreateserial",
        "-out", crt, "-days", "2", "-extfile", extensions)
    # A certificate for the same hosts that no trusted authority signed, for the certificate-failure tests.
    run("openssl", "req", "-x509", *ec, "-keyout", os.path.join(tls, "untrusted.key"),
        "-out", os.path.join(tls, "untrusted.crt"), "-days", "2", "-subj", "/CN=" + hosts[0],
        "-addext", "subjectAltName=" + ",".join("DNS:" + h for h in hosts))
    with open(os.path.join(folder, "ca-bundle.crt"), "w") as bundle:
        if os.path.exists(SYSTEM_BUNDLE):
            with open(SYSTEM_BUNDLE) as system:
                bundle.write(system.read())
        with open(ca_crt) as ours:
            bundle.write(ours.read())
    with open(os.path.join(folder, "hosts"), "w") as f:
        f.write("127.0.0.1 localhost\n::1 localhost\n")
        for host in hosts:
            f.write("127.0.0.1 %s\n" % host)


def outside(command, hosts, desktop):
    folder = tempfile.mkdtemp(prefix="korvid-sandbox-")
    try:
        make_certificates(folder, hosts)
        flags = "-nm" if os.geteuid() == 0 else "-rnm"
        inner = ["unshare", flags, "--", sys.executable, os.path.abspath(__file__), "--inside", folder,
                 "desktop" if desktop else "private", "--"]
        return subprocess.call(inner + command)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def inside(folder, x11, command):
    steps = [["ip", "link", "set", "lo", "up"],
             ["ip", "link", "add", "korvid0", "type", "veth", "peer", "name", "korvid1"],
             ["ip", "addr", "add", "127.1.0.1/32", "dev", "korvid0"],
             ["ip", "link", "set", "korvid0", "up"],
             ["ip", "link", "set", "korvid1", "up"],
             ["mount", "--bind", os.path.join(folder, "hosts"), "/etc/hosts"],
             ["mount", "--bind", os.path.join(folder, "ca-bundle.crt"), SYSTEM_BUNDLE]]
    if x11 == "private":
        # The X servers this sandbox starts keep their sockets to themselves: the engine's sandboxed
        # processes reach X only through the socket file, and an X server of another sandbox that picked
        # the same display number would otherwise replace it.
        os.makedirs(X11_SOCKETS, exist_ok=True)
        steps.append(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", X11_SOCKETS])
    for step in steps:
        run(*step)
    os.environ["KORVID_SANDBOX"] = folder
    os.execvp(command[0], command)


def main():
    args = sys.argv[1:]
    if args[:1] == ["--inside"]:
        folder, x11, rest = args[1], args[2], args[3:]
        return inside(folder, x11, rest[1:] if rest[:1] == ["--"] else rest)
    desktop = args[:1] == ["--desktop"]
    if desktop:
        args = args[1:]
    hosts = service_hosts()
    if args[:1] == ["--"]:
        args = args[1:]
    if not args:
        sys.exit(__doc__)
    sys.exit(outside(args, hosts, desktop))


if __name__ == "__main__":
    main()
