"""Test pages that run their own script in the client and send results back to the test server.

The client under test has no test switch, so a test drives a page by serving it: the page's script
does the work (calls ShellBridge, reads the DOM) and reports with korvelReport(name, value), which
POSTs the value as JSON to /__report/<name> on the page's own origin. Uncaught errors and unhandled
rejections are reported as "__error", which makes TestServer.wait_report fail at once.
"""

import html as _html

REPORT_SCRIPT = """
<script>
window.korvelReport = function (name, value) {
  return fetch('/__report/' + encodeURIComponent(name), {
    method: 'POST', headers: {'Content-Type': 'text/plain'}, keepalive: true,
    body: JSON.stringify(value === undefined ? null : value)});
};
// Errors carry the message as text; a reason that is an Error object has no enumerable keys.
window.korvelText = function (e) {
  return (e && e.message !== undefined) ? String(e.message) : String(e);
};
window.addEventListener('error', function (e) { korvelReport('__error', korvelText(e)); });
window.addEventListener('unhandledrejection', function (e) {
  korvelReport('__error', korvelText(e.reason));
});
</script>
"""


def page(script="", title="KORVEL test page", body=""):
    """A complete HTML page with the report helpers and `script` run after load."""
    return f"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{_html.escape(title)}</title>{REPORT_SCRIPT}</head>
<body>{body}
<script>
window.addEventListener('load', async function () {{
{script}
}});
</script>
</body></html>
"""


def reporting_page(name, extra="{}", title="KORVEL test page", body=""):
    """A page that reports `name` once loaded, with where it is and whether the bridge is there."""
    return page(f"""
  korvelReport({name!r}, Object.assign({{
    href: location.href, hasBridge: typeof window.ShellBridge !== 'undefined',
    framed: window.top !== window}}, {extra}));
""", title=title, body=body)


def invoke_script(name, command, args="{}"):
    """Script that calls a bridge command and reports {ok, value} or {ok: false, error}.

    `args` is JavaScript source for the arguments object. The bridge check must see the call as
    the page makes it, so nothing is added to it here.
    """
    return f"""
  try {{
    const value = await window.ShellBridge.core.invoke({command!r}, {args});
    await korvelReport({name!r}, {{ok: true, value: value === undefined ? null : value}});
  }} catch (e) {{
    await korvelReport({name!r}, {{ok: false, error: korvelText(e)}});
  }}
"""
