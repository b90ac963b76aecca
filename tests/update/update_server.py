#!/usr/bin/env python3
"""A loopback HTTPS server (plus a plain HTTP one) for the update download tests and benchmark.

It makes a throw-away test CA and a server certificate for localhost and a few names under it
with the openssl command, listens on 127.0.0.1, prints one JSON line with its ports and the CA
file, then serves until killed. Every request's target is appended to <dir>/requests.log before it
is answered.

Routes (every body byte i is i % 251, so a client can rebuild what it should have received):
  /file?size=N                 200 with Content-Length
  /status/CODE?size=N          that status (no body for 1xx, 204 and 304)
  /redirect/K?size=N           a chain of K 302s ending in /file?size=N
  /redirect-to?location=URL    one 302 to URL
  /chunked?size=N              chunked, no Content-Length
  /cut?size=N&send=M           declares N bytes, sends M, then drops the connection
  /slow-head?ms=T&size=N       waits T ms before the head
  /slow-body?ms=T&size=N       sends half the body, waits T ms, sends the rest
  /echo-headers                the Accept and Authorization headers it received, as the body
  /claims-more?size=N&send=M   declares N bytes, sends M < N, then closes the TLS session cleanly
  /claims-less?size=N&declare=M  declares M bytes, sends all N > M, then closes
  /loop                        a 302 to itself, for ever
  /bad-chunked?size=N          chunked, N good bytes, then a chunk size that is no number
  /no-http                     an answer that is not HTTP at all
  /length-text?value=V&size=N  declares "Content-Length: V" whatever V is, sends N bytes, closes
  host tls-refused.localhost   the handshake is refused with a fatal handshake_failure alert
  CONNECT host:port            (plain server only) a tunnel to 127.0.0.1:port, as a proxy would
"""

import argparse
import http.server
import json
import os
import select
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

PERIOD = 251
BLOCK = bytes(i % PERIOD for i in range(PERIOD * 4096))
NAMES = ["localhost", "dl.localhost", "a.b.localhost"]


def make_certificates(folder):
    ca_key, ca_pem = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, pem = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(folder, "server.ext")
    with open(ext, "w") as f:
        sans = ",".join("DNS:" + n for n in NAMES) + ",IP:127.0.0.1"
        f.write("subjectAltName=" + sans + "\nbasicConstraints=CA:FALSE\n")
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run = lambda *args: subprocess.run(["openssl", *args], check=True, capture_output=True)
    run("req", "-x509", *ec, "-keyout", ca_key, "-out", ca_pem, "-days", "2",
        "-subj", "/CN=Korvel Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *ec, "-keyout", key, "-out", csr, "-subj", "/CN=localhost")
    run("x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
        "-out", pem, "-days", "2", "-extfile", ext)
    return ca_pem, pem, key


def body_bytes(offset, size):
    """Bytes offset .. offset+size of the body, in blocks."""
    while size > 0:
        start = offset % PERIOD
        piece = min(size, len(BLOCK) - start)
        yield memoryview(BLOCK)[start:start + piece]
        offset += piece
        size -= piece


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_path = None

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        with open(self.log_path, "a") as log:
            log.write(self.path + "\n")
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[-1] for k, v in urllib.parse.parse_qs(url.query).items()}
        parts = url.path.strip("/").split("/")
        size = int(query.get("size", "0"))
        route = getattr(self, "route_" + parts[0].replace("-", "_"), None)
        if route is None:
            return self.answer(404, b"no such route")
        route(parts[1:], query, size)

    def do_CONNECT(self):
        with open(self.log_path, "a") as log:
            log.write("CONNECT " + self.path + "\n")
        port = int(self.path.rsplit(":", 1)[1])
        upstream = socket.create_connection(("127.0.0.1", port))
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        ends = [self.connection, upstream]
        while True:
            ready, _, _ = select.select(ends, [], [], 30)
            if not ready:
                break
            for end in ready:
                data = end.recv(65536)
                if not data:
                    upstream.close()
                    self.close_connection = True
                    return
                (upstream if end is self.connection else self.connection).sendall(data)

    def answer(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        bodyless = status < 200 or status in (204, 304)
        if not bodyless:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not bodyless:
            self.wfile.write(body)

    def send_file_head(self, status, size):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()

    def send_body(self, offset, size):
        for piece in body_bytes(offset, size):
            self.wfile.write(piece)

    def route_file(self, _, query, size):
        self.send_file_head(200, size)
        self.send_body(0, size)

    def route_status(self, parts, query, size):
        status = int(parts[0])
        self.answer(status, bytes(b for piece in body_bytes(0, size) for b in piece))

    def route_redirect(self, parts, query, size):
        left = int(parts[0])
        if left == 0:
            return self.route_file(parts, query, size)
        self.answer(302, b"", [("Location", "/redirect/%d?size=%d" % (left - 1, size))])

    def route_redirect_to(self, parts, query, size):
        self.answer(302, b"", [("Location", query["location"])])

    def route_chunked(self, parts, query, size):
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        offset = 0
        while offset < size:
            piece = min(1000, size - offset)
            self.wfile.write(b"%x\r\n" % piece)
            self.send_body(offset, piece)
            self.wfile.write(b"\r\n")
            offset += piece
        self.wfile.write(b"0\r\n\r\n")

    def route_cut(self, parts, query, size):
        self.send_file_head(200, size)
        self.send_body(0, int(query["send"]))
        self.wfile.flush()
        self.close_connection = True

    def route_slow_head(self, parts, query, size):
        time.sleep(int(query["ms"]) / 1000)
        self.route_file(parts, query, size)

    def route_slow_body(self, parts, query, size):
        self.send_file_head(200, size)
        self.send_body(0, size // 2)
        self.wfile.flush()
        time.sleep(int(query["ms"]) / 1000)
        self.send_body(size // 2, size - size // 2)

    def route_echo_headers(self, parts, query, size):
        text = "accept: %s\nauthorization: %s\n" % (
            self.headers.get("Accept", ""), self.headers.get("Authorization", ""))
        self.answer(200, text.encode())

    def route_claims_more(self, parts, query, size):
        self.send_file_head(200, size)
        self.send_body(0, int(query["send"]))
        self.wfile.flush()
        self.close_connection = True
        # A close_notify, unlike a dropped socket, says the server meant to end here.
        try:
            self.connection.unwrap()
        except (OSError, ValueError):
            pass

    def route_claims_less(self, parts, query, size):
        self.send_file_head(200, int(query["declare"]))
        self.close_connection = True
        try:
            self.send_body(0, size)
            self.wfile.flush()
        except OSError:
            pass  # the client may hang up once it has the declared bytes

    def route_loop(self, parts, query, size):
        self.answer(302, b"", [("Location", self.path)])

    def route_bad_chunked(self, parts, query, size):
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        self.wfile.write(b"%x\r\n" % size)
        self.send_body(0, size)
        self.wfile.write(b"\r\nzz\r\n")
        self.wfile.flush()
        self.close_connection = True

    def route_length_text(self, parts, query, size):
        self.send_response(200)
        self.send_header("Content-Length", query["value"])
        self.end_headers()
        self.send_body(0, size)
        self.wfile.flush()
        self.close_connection = True

    def route_no_http(self, parts, query, size):
        self.wfile.write(b"SSH-2.0-not-a-web-server\r\n\r\n")
        self.wfile.flush()
        self.close_connection = True


def refuse_some_names(sock, name, context):
    """Fails the handshake for the one name that stands for a server that will not talk TLS."""
    return ssl.ALERT_DESCRIPTION_HANDSHAKE_FAILURE if name == "tls-refused.localhost" else None


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def __init__(self, context=None):
        super().__init__(("127.0.0.1", 0), Handler)
        self.context = context

    def get_request(self):
        sock, address = self.socket.accept()
        if self.context is not None:
            # The handshake happens on the handler's thread, so a stalled client blocks nobody.
            sock = self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        pass  # dropped connections are part of the tests


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    options = parser.parse_args()
    ca_pem, pem, key = make_certificates(options.dir)
    Handler.log_path = os.path.join(options.dir, "requests.log")
    open(Handler.log_path, "w").close()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pem, key)
    context.sni_callback = refuse_some_names
    secure, plain = Server(context), Server()
    for server in (secure, plain):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"https": secure.server_address[1], "http": plain.server_address[1],
                      "ca": ca_pem, "log": Handler.log_path}), flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    sys.exit(main())
