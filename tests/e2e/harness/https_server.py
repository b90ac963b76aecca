"""A threaded HTTPS (and plain HTTP) test server for the test origins, with a route table and a
record of every request.

Routes are looked up by (host, path) first, then by path alone, then in the static folder. A route
is a Response or a callable taking the Request and returning one. Pages report results by POSTing
JSON to /__report/<name> on their own origin (see pages.py); wait_report() waits for them.
"""

import json
import os
import socket
import ssl
import threading
import time
import mimetypes
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit

REPORT_PREFIX = "/__report/"


@dataclass
class Response:
    status: int = 200
    body: bytes = b""
    headers: dict = field(default_factory=dict)
    content_type: str = "text/html; charset=utf-8"
    # Sent with Transfer-Encoding: chunked when given; `body` is then ignored.
    chunks: list = None
    chunk_delay: float = 0.0
    # Announce the full length but close the connection after this many body bytes.
    cut_after: int = None
    # Wait this long before sending the status line (a slow server).
    head_delay: float = 0.0
    # Wait this long after the head, before the body.
    body_delay: float = 0.0


def html(text, status=200, **kwargs):
    return Response(status=status, body=text.encode("utf-8"), **kwargs)


def redirect(location, status=302):
    return Response(status=status, headers={"Location": location}, content_type="text/plain")


@dataclass
class Request:
    method: str
    scheme: str
    host: str  # from the Host header, without the port
    port: int  # the port the request arrived on
    path: str
    query: str
    headers: dict  # lower-cased names
    body: bytes
    at: float


@dataclass
class Report:
    name: str
    value: object
    origin: str
    host: str
    path_of_page: str


class TestServer:
    def __init__(self, pki=None, static_root=None, tls_ports=(443,), plain_ports=()):
        self._pki = pki
        self._static_root = static_root
        self._tls_ports = tls_ports
        self._plain_ports = plain_ports
        self._routes = {}
        self._requests = []
        self._reports = []
        self._cond = threading.Condition()
        self._servers = []
        self._threads = []

    # --- set-up -------------------------------------------------------------------------------

    def route(self, path, response, host=None):
        """Serves `response` (a Response or a callable Request -> Response) at `path`."""
        with self._cond:
            self._routes[(host, path)] = response

    def reset(self):
        """Forgets routes, requests and reports (between tests of one file)."""
        with self._cond:
            self._routes.clear()
            self._requests.clear()
            self._reports.clear()

    def page(self, path, text, host=None):
        self.route(path, html(text), host=host)

    def start(self):
        context = None
        if self._tls_ports:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(self._pki.server_cert, self._pki.server_key)
            context.set_alpn_protocols(["http/1.1"])
        for port in self._tls_ports:
            self._listen(port, context)
        for port in self._plain_ports:
            self._listen(port, None)
        return self

    def _listen(self, port, context):
        server = _Server(("127.0.0.1", port), _Handler, self, context)
        thread = threading.Thread(target=server.serve_forever, name=f"https-{port}", daemon=True)
        thread.start()
        self._servers.append(server)
        self._threads.append(thread)

    def stop(self):
        for server in self._servers:
            server.shutdown()
            server.server_close()
        self._servers.clear()

    # --- what happened ------------------------------------------------------------------------

    def requests(self, path=None, host=None):
        with self._cond:
            return [r for r in self._requests
                    if (path is None or r.path == path) and (host is None or r.host == host)]

    def wait_request(self, path, host=None, timeout=30.0):
        return self._wait(lambda: next(iter(self.requests(path, host)), None), timeout,
                          f"request for {host or ''}{path}")

    def reports(self, name=None):
        with self._cond:
            return [r for r in self._reports if name is None or r.name == name]

    def wait_report_record(self, name, timeout=30.0, count=1):
        def ready():
            found = [r for r in self._reports if r.name == name]
            return found[count - 1] if len(found) >= count else None
        return self._wait(ready, timeout, f"report {name!r}")

    def wait_report(self, name, timeout=30.0, count=1):
        """The value of the count-th report called `name`; page errors raise at once."""
        return self.wait_report_record(name, timeout, count).value

    def _wait(self, probe, timeout, what):
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                errors = [r for r in self._reports if r.name == "__error"]
                if errors:
                    raise AssertionError(f"page script error while waiting for {what}: "
                                         f"{errors[0].value} (on {errors[0].origin})")
                found = probe()
                if found is not None:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"no {what} within {timeout} s; requests seen: " +
                                       ", ".join(f"{r.host}{r.path}" for r in self._requests))
                self._cond.wait(min(left, 0.5))

    # --- called by the handler threads --------------------------------------------------------

    def _record(self, request):
        with self._cond:
            self._requests.append(request)
            self._cond.notify_all()

    def _add_report(self, report):
        with self._cond:
            self._reports.append(report)
            self._cond.notify_all()

    def _lookup(self, request):
        with self._cond:
            route = self._routes.get((request.host, request.path),
                                     self._routes.get((None, request.path)))
        if route is None:
            return self._static(request.path)
        return route(request) if callable(route) else route

    def _static(self, path):
        if self._static_root:
            file = os.path.realpath(os.path.join(self._static_root, unquote(path).lstrip("/")))
            if os.path.isdir(file):
                file = os.path.join(file, "index.html")
            if file.startswith(os.path.realpath(self._static_root)) and os.path.isfile(file):
                with open(file, "rb") as f:
                    kind = mimetypes.guess_type(file)[0] or "application/octet-stream"
                    return Response(body=f.read(), content_type=kind)
        return Response(status=404, body=b"not found", content_type="text/plain")


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, handler, owner, context):
        self.owner = owner
        self.context = context
        super().__init__(address, handler)

    def get_request(self):
        sock, address = super().get_request()
        if self.context is not None:
            # The handshake runs in the handler's thread, so a stalled client cannot block accept.
            sock = self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        pass  # clients that give up (cut bodies, refused certificates) are expected here


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        if isinstance(self.connection, ssl.SSLSocket):
            self.connection.do_handshake()

    def do_GET(self):
        self._serve()

    def do_POST(self):
        self._serve()

    def do_HEAD(self):
        self._serve()

    def do_PUT(self):
        self._serve()

    def do_OPTIONS(self):
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS")
        self.send_header("Access-Control-Allow-Headers", "*")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def _serve(self):
        owner = self.server.owner
        request = self._parse()
        owner._record(request)
        if request.method == "POST" and request.path.startswith(REPORT_PREFIX):
            self._take_report(owner, request)
            return
        self._send(owner._lookup(request), request.method == "HEAD")

    def _parse(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        parts = urlsplit(self.path)
        return Request(method=self.command,
                       scheme="https" if self.server.context else "http",
                       host=_host_without_port(self.headers.get("Host") or ""),
                       port=self.server.server_address[1], path=parts.path, query=parts.query,
                       headers={k.lower(): v for k, v in self.headers.items()}, body=body,
                       at=time.monotonic())

    def _take_report(self, owner, request):
        try:
            value = json.loads(request.body.decode("utf-8") or "null")
        except ValueError:
            value = request.body.decode("utf-8", "replace")
        referer = urlsplit(request.headers.get("referer", ""))
        owner._add_report(Report(name=unquote(request.path[len(REPORT_PREFIX):]), value=value,
                                 origin=request.headers.get("origin", ""), host=request.host,
                                 path_of_page=referer.path))
        self._send(Response(status=204, content_type="text/plain",
                            headers={"Access-Control-Allow-Origin": "*"}), False)

    def _send(self, response, head_only):
        if response.head_delay:
            time.sleep(response.head_delay)
        self.send_response(response.status)
        headers = {"Content-Type": response.content_type, "Cache-Control": "no-store",
                   **response.headers}
        chunked = response.chunks is not None
        if chunked:
            headers["Transfer-Encoding"] = "chunked"
        else:
            headers.setdefault("Content-Length", str(len(response.body)))
        for name, value in headers.items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.flush()
        if head_only:
            return
        if response.body_delay:
            time.sleep(response.body_delay)
        try:
            if chunked:
                self._send_chunks(response)
            elif response.cut_after is not None:
                self.wfile.write(response.body[:response.cut_after])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
            else:
                self.wfile.write(response.body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True

    def _send_chunks(self, response):
        for chunk in response.chunks:
            if response.chunk_delay:
                time.sleep(response.chunk_delay)
            self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            self.wfile.flush()
        self.wfile.write(b"0\r\n\r\n")


def _host_without_port(host):
    if host.startswith("["):
        return host[:host.find("]") + 1]
    return host.rsplit(":", 1)[0]
