#!/usr/bin/python3
"""Runs the client as built against a local stand-in portal, for a first look without a real
portal: the end-to-end harness's private network (loopback HTTPS under the portal's own name, a
throw-away CA over the system trust, a hosts file), inside which the client opens on the current
display and session bus. The portal page shows the bridge at work: the version, a notification
whose click comes back, a page-drawn title bar (drag region, minimise, maximise, close to the
tray), an update whose progress comes from a local package, and a link to the embedded client.

Usage (as root, from scripts/run-client): standin_portal.py --client build/korvel-desktop
With --check it starts the client, waits until the portal page has shown the version, and exits:
the smoke test of this script.
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
from harness import https_server, identity, netns, pages, procs, session, tls  # noqa: E402
from harness.client import user_environment  # noqa: E402

SKIPPED = 77
UPDATE_HOST = "dl.korvel.example"
UPDATE_PATH = "/desktop/standin/korvel-desktop-setup.exe"
# A package big enough, and sent slowly enough, that its progress can be watched.
UPDATE_CHUNK = bytes(range(256)) * 1024  # 256 KiB
UPDATE_CHUNKS = [b"MZ" + UPDATE_CHUNK[2:]] + [UPDATE_CHUNK] * 31
UPDATE_DIGEST = hashlib.sha256(b"".join(UPDATE_CHUNKS)).hexdigest()

STYLE = """
<style>
  html, body { margin: 0; font: 15px sans-serif; background: #f4f6fa; color: #1c2330; }
  .bar { position: fixed; top: 0; left: 0; right: 0; height: 40px; display: flex;
         align-items: center; background: #1764f0; color: white; user-select: none; }
  .bar .title { flex: 1; padding-left: 14px; height: 40px; line-height: 40px; }
  .bar button { width: 46px; height: 40px; border: 0; background: transparent; color: white;
                font-size: 16px; }
  .bar button:hover { background: rgba(255, 255, 255, 0.2); }
  main { padding: 60px 24px 24px; max-width: 720px; }
  section { background: white; border-radius: 6px; padding: 12px 16px; margin-bottom: 12px; }
  h2 { font-size: 15px; margin: 0 0 8px; }
  progress { width: 100%; }
  code { background: #eef; padding: 1px 4px; }
</style>
"""

BODY = """
<div class="bar">
  <div class="title" data-drag-region>KORVEL stand-in portal (drag here, double-click to
    maximise)</div>
  <button id="minimise" title="minimise">&#8211;</button>
  <button id="maximise" title="maximise or restore">&#9633;</button>
  <button id="close" title="close to the tray">&#10005;</button>
</div>
<main>
  <section><h2>The shell</h2>
    <div id="version">asking the shell for its version&hellip;</div></section>
  <section><h2>Notifications</h2>
    <button id="notify">Show a notification</button>
    <div id="notified"></div><div id="clicked">Click the notification: its link comes back
    here.</div></section>
  <section><h2>Update</h2>
    <button id="update">Download the update</button>
    <progress id="progress" value="0" max="1"></progress>
    <div id="update-status">The package comes from this machine; on Linux its start fails, as it
    must.</div></section>
  <section><h2>The embedded client</h2>
    <a href="korvel://localhost/">Open the built-in web client (<code>korvel://localhost/</code>)
    </a></section>
</main>
"""

SCRIPT = """
const bridge = window.ShellBridge;
const show = (id, text) => { document.getElementById(id).textContent = text; };
const failure = (e) => (e && e.message !== undefined) ? String(e.message) : String(e);
if (!bridge) {
  show('version', 'No ShellBridge on this page: it is not open in the desktop client.');
  return;
}
const win = bridge.window.getCurrentWindow();
document.getElementById('minimise').onclick = () => win.minimize();
document.getElementById('maximise').onclick = () => win.toggleMaximize();
document.getElementById('close').onclick = () => win.close();

await bridge.event.listen('desktop-notification-activated', (e) => {
  show('clicked', 'Clicked: the page got back the link ' + JSON.stringify(e.payload));
});
document.getElementById('notify').onclick = async () => {
  try {
    await bridge.core.invoke('desktop_notify',
        {title: 'KORVEL stand-in portal', body: 'Click me', link: '/announcements?id=1'});
    show('notified', 'Shown by the desktop.');
  } catch (e) {
    show('notified', 'Not shown: ' + failure(e));
  }
};

const progress = document.getElementById('progress');
await bridge.event.listen('desktop-update-progress', (e) => {
  const p = e.payload;
  progress.max = p.total || 1;
  progress.value = p.downloaded;
  show('update-status', p.status === 'installing'
      ? 'Downloaded and verified; starting the installer...'
      : `Downloaded ${p.downloaded} of ${p.total || '?'} bytes`);
});
document.getElementById('update').onclick = async () => {
  try {
    await bridge.core.invoke('install_desktop_update', __UPDATE__);
    show('update-status', 'The installer started.');
  } catch (e) {
    show('update-status', 'The update ended: ' + failure(e));
  }
};

try {
  const version = await bridge.core.invoke('desktop_version');
  show('version', 'desktop_version answered ' + JSON.stringify(version));
  korvelReport('portal', {version});
} catch (e) {
  show('version', 'desktop_version failed: ' + failure(e));
  korvelReport('portal', {error: failure(e)});
}
"""


def portal_page():
    update = {"url": f"https://{UPDATE_HOST}{UPDATE_PATH}", "sha256": UPDATE_DIGEST}
    script = SCRIPT.replace("__UPDATE__", json.dumps(update))
    return pages.page(script, title="KORVEL stand-in portal", body=STYLE + BODY)


def bus_warning(address):
    """A line for a session bus that a private network namespace cannot reach, or None."""
    if address and "abstract=" in address:
        return ("run-client: the session bus is an abstract socket, which the private network "
                "cannot reach: no tray, notifications or single-instance guard this time")
    return None


def serve(folder):
    netns.bring_up_loopback()
    pki = tls.make_server_pki(os.path.join(folder, "pki"), [*netns.TEST_HOSTS, "127.0.0.1"])
    netns.install_hosts(folder)
    netns.install_trust(pki.ca_cert)
    server = https_server.TestServer(pki, tls_ports=(443,)).start()
    server.page("/", portal_page(), host=session.PORTAL_HOST)
    server.route(UPDATE_PATH, https_server.Response(chunks=UPDATE_CHUNKS, chunk_delay=0.1,
                                                    content_type="application/octet-stream"),
                 host=UPDATE_HOST)
    return server


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--client", required=True, help="the built korvel-desktop")
    parser.add_argument("--check", action="store_true",
                        help="exit once the page has shown the version (smoke test)")
    options = parser.parse_args()
    if not os.access(options.client, os.X_OK):
        sys.exit(f"run-client: no client at {options.client}")
    if os.geteuid() != 0:
        print("run-client: the stand-in portal needs root (a private network namespace); "
              "run it with sudo, or set KORVEL_PORTAL_URL to a real portal", file=sys.stderr)
        sys.exit(SKIPPED if options.check else 1)
    netns.reexec_inside()

    warning = bus_warning(os.environ.get("DBUS_SESSION_BUS_ADDRESS"))
    if warning:
        print(warning, file=sys.stderr)
    folder = tempfile.mkdtemp(prefix="korvel-run-client-")
    try:
        server = serve(folder)
        # The current display and session bus. The smoke test also gets a user of its own, so
        # that it leaves nothing in the caller's home.
        env = dict(os.environ)
        if options.check:
            env = {**user_environment(folder, env["DISPLAY"],
                                      env.get("DBUS_SESSION_BUS_ADDRESS", "")),
                   **{key: env[key] for key in ("XAUTHORITY",) if key in env}}
        log = os.path.join(folder, "client.log") if options.check else None
        client = procs.spawn([options.client], log=log, env=env, stdin=subprocess.DEVNULL)
        print(f"run-client: {options.client} on the stand-in portal {session.PORTAL_URL}",
              file=sys.stderr)
        if options.check:
            try:
                report = server.wait_report("portal", timeout=120)
            except TimeoutError:
                with open(log, encoding="utf-8", errors="replace") as output:
                    print(output.read()[-3000:], file=sys.stderr)
                raise
            expected = identity.load(identity.path_beside(options.client))["version"]
            if report != {"version": expected}:
                sys.exit(f"run-client: the portal page reported {report}, not version {expected}")
            print(f"run-client: the portal page shows version {expected}", file=sys.stderr)
            return
        client.wait()
    except KeyboardInterrupt:
        pass
    finally:
        procs.end_all()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
