"""The page both programs open: it notes when it has loaded, waits for the driver's plan, then
times the bridge round trips and a content fetch through the engine, and in the client an update
download with and without a listener for its progress events, with bridge calls at a user's pace
alongside, and reports the figures.

The page tells the programs apart by what it finds: the client gives every page `ShellBridge`,
the baseline offers the `echo` message handler and the bench-echo scheme.
"""

from harness import pages

PLAN_PATH = "/bench/plan"

# A cross-origin isolated page gets the engine's fine-grained clock instead of whole milliseconds.
ISOLATION_HEADERS = {"Cross-Origin-Opener-Policy": "same-origin",
                     "Cross-Origin-Embedder-Policy": "require-corp"}

_SCRIPT = r"""
  const loadedAt = performance.timeOrigin + performance.now();
  const ours = typeof window.ShellBridge === 'object';
  await korvelReport('startup', {at_ms: loadedAt, ours: ours});
  // The driver holds this answer back until it has measured memory.
  const plan = await (await fetch('/bench/plan', {cache: 'no-store'})).json();

  const now = () => performance.now();
  const transports = ours ? {
    bridge: () => window.ShellBridge.core.invoke('desktop_version'),
  } : {
    message: () => window.webkit.messageHandlers.echo.postMessage('desktop_version'),
    // The shape of a bridge call on a custom scheme: a simple POST with key and arguments.
    scheme: () => fetch('bench-echo://localhost/desktop_version',
                        {method: 'POST', body: 'key\n{}', cache: 'no-store', credentials: 'omit'})
                      .then((r) => r.text()).then((t) => JSON.parse(t)),
  };

  function summary(samples, total) {
    samples.sort((a, b) => a - b);
    const at = (q) => samples[Math.min(samples.length - 1, Math.floor(q * samples.length))];
    return {n: samples.length, median_ms: at(0.5), p99_ms: at(0.99), min_ms: samples[0],
            max_ms: samples[samples.length - 1], total_ms: total};
  }

  async function sequential(call, count) {
    const samples = new Array(count);
    const start = now();
    for (let i = 0; i < count; i++) {
      const t = now();
      const value = await call();
      samples[i] = now() - t;
      if (value !== plan.expect) throw new Error('unexpected answer ' + JSON.stringify(value));
    }
    return summary(samples, now() - start);
  }

  async function at_once(call, count) {
    const samples = new Array(count);
    const start = now();
    const calls = [];
    for (let i = 0; i < count; i++) {
      calls.push(call().then((value) => {
        samples[i] = now() - start;
        if (value !== plan.expect) throw new Error('unexpected answer ' + JSON.stringify(value));
      }));
    }
    await Promise.all(calls);
    return summary(samples, now() - start);
  }

  const result = {ours: ours, isolated: self.crossOriginIsolated === true, clock_step_ms: 0, bridge: {}, content: null};
  // The clock's step, so that the driver can tell a real figure from the timer's grain.
  result.clock_step_ms = Infinity;
  for (let i = 0; i < 20; i++) {
    const a = now();
    let b = now();
    while (b === a) b = now();
    result.clock_step_ms = Math.min(result.clock_step_ms, b - a);
  }

  for (const [name, call] of plan.sequential > 0 ? Object.entries(transports) : []) {
    await sequential(call, plan.warmup);
    result.bridge[name] = {sequential: await sequential(call, plan.sequential),
                           at_once: await at_once(call, plan.at_once)};
  }

  if (plan.content_url) {
    const fetchContent = async () => {
      const response = await fetch(plan.content_url, {cache: 'no-store'});
      const body = await response.arrayBuffer();
      if (!response.ok || body.byteLength !== plan.content_bytes) {
        throw new Error('content fetch gave ' + response.status + ', ' + body.byteLength + ' bytes');
      }
      return plan.expect;
    };
    await sequential(fetchContent, plan.warmup);
    result.content = await sequential(fetchContent, plan.content_fetches);
  }

  // Bridge calls at a user's pace, one every interval while active() holds: the page's view of
  // how responsive the shell stays.
  async function paced(active) {
    const samples = [];
    const start = now();
    while (active()) {
      const t = now();
      const value = await window.ShellBridge.core.invoke('desktop_version');
      samples.push(now() - t);
      if (value !== plan.expect) throw new Error('unexpected answer ' + JSON.stringify(value));
      if (!active()) break;
      await new Promise((done) => setTimeout(done, plan.update.interval_ms));
    }
    return samples.length ? summary(samples, now() - start) : {n: 0};
  }

  // One update call until the page knows the installer is next: with a listener that is the
  // "installing" event the page receives, without one the call's answer (which follows that
  // event). The installer cannot start here, so the call fails and the client runs on.
  async function update(listening) {
    let events = 0, last = 0, ordered = true, installingAt = null, sawInstalling;
    const installing = new Promise((done) => { sawInstalling = done; });
    const unlisten = listening ? await window.ShellBridge.event.listen(
      'desktop-update-progress', (e) => {
        events++;
        const p = e.payload;
        if (p.downloaded < last || (p.downloaded === last && p.status !== 'installing')) {
          ordered = false;
        }
        last = p.downloaded;
        if (p.status === 'installing') {
          installingAt = now();
          sawInstalling();
        }
      }) : null;
    let streaming = true;
    const start = now();
    const latency = paced(() => streaming);
    const answer = await window.ShellBridge.core.invoke('install_desktop_update',
                                                        {url: plan.update.url,
                                                         sha256: plan.update.sha256})
      .then((value) => ({ok: true, value: value}), (e) => ({ok: false, error: korvelText(e)}));
    const answeredAt = now();
    if (listening) await installing;
    streaming = false;
    const figures = {answer: answer, answer_ms: answeredAt - start,
                     done_ms: (listening ? installingAt : answeredAt) - start,
                     events: events, ordered: ordered, last_downloaded: last,
                     bridge: await latency};
    if (unlisten) await unlisten();
    return figures;
  }

  if (ours && plan.update) {
    const idleStart = now();
    result.idle_bridge = await paced(() => now() - idleStart < plan.update.idle_ms);
    result.update = {};
    for (const mode of plan.update.order) {
      result.update[mode] = await update(mode === 'listening');
    }
  }
  await korvelReport('figures', result);
"""


def page():
    return pages.page(_SCRIPT, title="KORVEL benchmark page")
