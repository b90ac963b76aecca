"""Runs the calling test inside a network and mount namespace of its own (needs root).

Inside it, lo is the only interface, the test host names resolve to loopback through a bind-mounted
hosts file, and the system trust bundle is replaced by the test CA. Both mounts exist only in this
mount namespace, so the machine and parallel tests are untouched, and nothing in the client under
test needs a switch: it resolves and trusts exactly as it would in production.
"""

import os
import subprocess
import sys

# Host names the tests use as origins; all of them resolve to 127.0.0.1 and are in the certificate.
TEST_HOSTS = (
    "portal.korvel.example",
    "korvel.example",
    "a.korvel.example",
    "b.a.korvel.example",
    "dl.korvel.example",
    "evilkorvel.example",
    "korvel.example.evil.test",
    "other.test",
)

# The trust file that both GnuTLS (the web engine's TLS, through glib-networking) and OpenSSL (the
# download client, through libcurl) read on Debian 12; /usr/lib/ssl/cert.pem links to it.
SYSTEM_TRUST_FILE = "/etc/ssl/certs/ca-certificates.crt"

_OUTER_NS_VAR = "KORVEL_E2E_OUTER_NETNS"


def _current_netns():
    return os.readlink("/proc/self/ns/net")


def inside():
    outer = os.environ.get(_OUTER_NS_VAR)
    return outer is not None and outer != _current_netns()


def reexec_inside():
    """Re-runs this script in fresh namespaces, once; returns when already inside."""
    if inside():
        return
    if os.geteuid() != 0:
        print("end-to-end tests need root (network namespaces); skipped", file=sys.stderr)
        sys.exit(77)
    os.environ[_OUTER_NS_VAR] = _current_netns()
    argv = ["unshare", "--net", "--mount", "--propagation", "private", "--",
            sys.executable, os.path.abspath(sys.argv[0]), *sys.argv[1:]]
    os.execvp(argv[0], argv)


def _run(*argv):
    subprocess.run(argv, check=True)


def bring_up_loopback():
    _run("ip", "link", "set", "lo", "up")
    # The web engine's resolver returns nothing from the hosts file while 127.0.0.1 is the only
    # address (it treats the host as offline), so lo gets a second one.
    _run("ip", "addr", "add", "127.0.0.2/8", "dev", "lo")


def install_hosts(folder, names=TEST_HOSTS):
    path = os.path.join(folder, "hosts")
    with open(path, "w", encoding="utf-8") as hosts:
        hosts.write("127.0.0.1 localhost\n::1 localhost ip6-localhost\n")
        for name in names:
            hosts.write(f"127.0.0.1 {name}\n")
    _bind(path, "/etc/hosts")


def install_trust(ca_cert):
    _bind(ca_cert, SYSTEM_TRUST_FILE)


def _bind(source, target):
    if not inside():
        raise RuntimeError("refusing to bind-mount outside the test's own mount namespace")
    _run("mount", "--bind", source, target)
