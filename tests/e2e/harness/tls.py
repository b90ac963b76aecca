"""A throw-away certificate authority and one server certificate, made with the openssl command."""

import os
import subprocess
from dataclasses import dataclass


@dataclass(frozen=True)
class ServerPki:
    ca_cert: str
    server_cert: str
    server_key: str


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def make_server_pki(folder, names):
    """Makes a CA and a certificate for `names` (host names, IP literals allowed) signed by it."""
    os.makedirs(folder, exist_ok=True)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    _openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "3",
             "-subj", "/CN=KORVEL end-to-end test CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    _openssl("req", "-new", *ec, "-keyout", "server.key", "-out", "server.csr",
             "-subj", "/CN=" + names[0], cwd=folder)
    sans = ",".join(("IP:" if _is_ip(n) else "DNS:") + n for n in names)
    with open(os.path.join(folder, "server.ext"), "w", encoding="utf-8") as ext:
        ext.write("basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\n"
                  "subjectKeyIdentifier=hash\n"
                  "authorityKeyIdentifier=keyid,issuer\n"
                  f"subjectAltName={sans}\n")
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-out", "server.pem", "-days", "3", "-extfile", "server.ext",
             cwd=folder)
    return ServerPki(ca_cert=os.path.join(folder, "ca.pem"),
                     server_cert=os.path.join(folder, "server.pem"),
                     server_key=os.path.join(folder, "server.key"))


def _is_ip(name):
    return name.replace(".", "").isdigit() or ":" in name
