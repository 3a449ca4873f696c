// Just enough of a WebDriver (classic, over HTTP) client to drive WebKitGTK's
// MiniBrowser through WebKitWebDriver: a session, a page, scripts run in it,
// and keys and pointers as input actions, which the browser takes as a
// person's (they start sound as a person's would).
'use strict';
const { spawn } = require('node:child_process');
const net = require('node:net');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => { const { port } = server.address(); server.close(() => resolve(port)); });
  });
}

// The keys the tests type, as WebDriver names them.
const KEY_VALUES = { Space: ' ', Enter: '\uE007', Escape: '\uE00C', Tab: '\uE004', F5: '\uE035', Control: '\uE009' };

class Session {
  constructor(base, id) { this.base = base; this.id = id; }

  async call(method, path, body) {
    const response = await fetch(`${this.base}/session/${this.id}${path}`, {
      method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${answer.value && answer.value.message}`);
    return answer.value;
  }

  goto(url) { return this.call('POST', '/url', { url }); }
  refresh() { return this.call('POST', '/refresh', {}); }
  // `fn` is run in the page with `args`; a promise it returns is waited for.
  evaluate(fn, ...args) {
    return this.call('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
               Promise.resolve((${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
                 .then(done, (e) => done({ __error: String(e) }));`,
      args,
    }).then((v) => { if (v && v.__error) throw new Error(v.__error); return v; });
  }

  async press(key, modifiers = []) {
    const value = KEY_VALUES[key] || key;
    const mods = modifiers.map((m) => KEY_VALUES[m]);
    await this.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [
      ...mods.map((m) => ({ type: 'keyDown', value: m })), { type: 'keyDown', value }, { type: 'keyUp', value },
      ...mods.reverse().map((m) => ({ type: 'keyUp', value: m }))] }] });
    await this.call('DELETE', '/actions');
  }

  // A finger (or where the engine takes none, the mouse) down and up at x, y
  // of the view.
  async tap(x, y, pointerType = 'touch') {
    await this.call('POST', '/actions', { actions: [{ type: 'pointer', id: 'finger', parameters: { pointerType }, actions: [
      { type: 'pointerMove', x: Math.round(x), y: Math.round(y), duration: 0 },
      { type: 'pointerDown', button: 0 }, { type: 'pause', duration: 60 }, { type: 'pointerUp', button: 0 }] }] });
    await this.call('DELETE', '/actions');
  }

  setWindowSize(width, height) { return this.call('POST', '/window/rect', { width, height }); }
}

// Starts `driver` (a WebDriver server binary) on a free port and opens a
// session with `capabilities`. close() ends both.
async function startSession(driver, capabilities, env = process.env) {
  const port = await freePort();
  const child = spawn(driver, [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (d) => { log += d; });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; ; ++i) {
    try { await fetch(`${base}/status`); break; } catch (e) {
      if (i > 100 || child.exitCode !== null) throw new Error(`${driver} did not start: ${log}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  const response = await fetch(`${base}/session`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ capabilities: { alwaysMatch: capabilities } }),
  });
  const answer = await response.json();
  if (!response.ok) { child.kill(); throw new Error(`no session: ${JSON.stringify(answer.value)} ${log}`); }
  const session = new Session(base, answer.value.sessionId);
  session.close = async () => {
    await fetch(`${base}/session/${session.id}`, { method: 'DELETE' }).catch(() => {});
    child.kill();
  };
  return session;
}

module.exports = { startSession };
