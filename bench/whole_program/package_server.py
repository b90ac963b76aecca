#!/usr/bin/python3
"""Serves update packages for the whole-program benchmark: the update tests' loopback server
(tests/update/update_server.py, GET /file?size=N, byte i is i % 251) behind the end-to-end
harness's certificate, so that the client reaches it under a test host name of the update
domain and trusts it as it trusts every test origin.

A process of its own, so that streaming a package does not compete for the interpreter's lock
with the harness server that takes the page's reports.

  package_server.py --cert SERVER.pem --key SERVER.key --log FILE

Prints one JSON line {"port": N} once it listens on 127.0.0.1:N, then serves until killed.
"""

import argparse
import json
import os
import ssl
import sys
import threading

sys.dont_write_bytecode = True  # the server module is imported from the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "update"))
import update_server  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True, help="every request's target is appended here")
    options = parser.parse_args()
    update_server.Handler.log_path = options.log
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    server = update_server.Server(context)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"port": server.server_address[1]}), flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    sys.exit(main())
