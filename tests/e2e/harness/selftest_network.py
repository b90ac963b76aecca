#!/usr/bin/python3
"""The private network as a TLS client outside the web engine sees it: names, trust, and the test
server's unusual answers (what the download tests rely on)."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import https_server, netns, session  # noqa: E402
from harness.https_server import Response  # noqa: E402

CURL_PARTIAL_FILE, CURL_TOO_MANY_REDIRECTS, CURL_TIMEOUT = 18, 47, 28


def curl(*args):
    """(exit code, body, stderr) of the curl command (OpenSSL libcurl, the system trust file)."""
    done = subprocess.run(["curl", "--silent", "--show-error", "--noproxy", "*", *args],
                          capture_output=True, timeout=60)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


class NetworkTest(unittest.TestCase):
    def setUp(self):
        self.server = session.server()
        self.server.reset()

    def test_every_test_name_is_served_and_trusted(self):
        self.server.route("/who", lambda r: Response(body=r.host.encode()))
        for host in netns.TEST_HOSTS:
            with self.subTest(host):
                self.assertEqual(curl(f"https://{host}/who")[:2], (0, host.encode()))

    def test_other_ports_and_plain_http(self):
        self.server.route("/p", lambda r: Response(body=f"{r.scheme}:{r.port}".encode()))
        self.assertEqual(curl("https://korvel.example:8443/p")[1], b"https:8443")
        self.assertEqual(curl("http://korvel.example/p")[1], b"http:80")

    def test_names_outside_the_test_network_do_not_resolve(self):
        code, _body, _err = curl("--max-time", "10", "https://example.com/")
        self.assertNotEqual(code, 0)

    def test_routes_by_host_before_path(self):
        self.server.route("/x", https_server.html("any"))
        self.server.route("/x", https_server.html("a"), host="a.korvel.example")
        self.assertEqual(curl("https://a.korvel.example/x")[1], b"a")
        self.assertEqual(curl("https://b.a.korvel.example/x")[1], b"any")
        self.assertEqual(curl("https://korvel.example/none")[:2], (0, b"not found"))

    def test_unusual_answers(self):
        body = bytes(range(256)) * 64
        self.server.route("/chunked", Response(chunks=[body[:1000], body[1000:]], chunk_delay=0.05))
        self.server.route("/cut", Response(body=body, cut_after=5000))
        self.server.route("/slow", Response(body=b"late", head_delay=3))
        for n in range(12):
            self.server.route(f"/hop{n}", https_server.redirect(f"/hop{n + 1}"))
        self.server.route("/hop12", Response(body=b"end"))
        self.server.route("/gone", Response(status=404, body=b"no"))
        cases = [
            ("chunked body is reassembled", ["https://dl.korvel.example/chunked"], 0, body),
            ("cut body is an error", ["https://dl.korvel.example/cut"], CURL_PARTIAL_FILE, None),
            ("slow head times out", ["--max-time", "1", "https://dl.korvel.example/slow"],
             CURL_TIMEOUT, None),
            ("slow head arrives", ["https://dl.korvel.example/slow"], 0, b"late"),
            ("redirects are followed", ["-L", "https://dl.korvel.example/hop2"], 0, b"end"),
            ("a long chain is refused", ["-L", "--max-redirs", "10",
                                         "https://dl.korvel.example/hop0"],
             CURL_TOO_MANY_REDIRECTS, None),
            ("status is kept", ["--fail", "https://dl.korvel.example/gone"], 22, None),
        ]
        for name, args, code, expected in cases:
            with self.subTest(name):
                got_code, got_body, err = curl(*args)
                self.assertEqual(got_code, code, err)
                if expected is not None:
                    self.assertEqual(got_body, expected)
        self.assertEqual(len(self.server.requests("/hop0", "dl.korvel.example")), 1)

    def test_reports_are_recorded(self):
        code, _body, err = curl("-H", "Origin: https://korvel.example", "--data", '{"a": [1, 2]}',
                                "https://korvel.example/__report/probe")
        self.assertEqual(code, 0, err)
        record = self.server.wait_report_record("probe", timeout=5)
        self.assertEqual((record.value, record.origin), ({"a": [1, 2]}, "https://korvel.example"))
        curl("--data", '"boom"', "https://korvel.example/__report/__error")
        with self.assertRaisesRegex(AssertionError, "boom"):
            self.server.wait_report("never", timeout=5)


if __name__ == "__main__":
    session.main(needs_client=False)
