// The page's figures in headless Chromium, printed, never judged: the first
// frame after the request, the CPU the tab takes while the program waits for
// a key on the Build screen, and the delay from a key to its sound.
//
//   node figures.js http://127.0.0.1:PORT/
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');

const base = process.argv[2] || 'http://127.0.0.1:8000/';
const ticks = 100;  // USER_HZ: /proc counts CPU time in these

function processTree(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = +fields[1];
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(+entry);
    } catch { /* gone */ }
  }
  const all = [root];
  for (let i = 0; i < all.length; ++i) all.push(...(children.get(all[i]) || []));
  return all;
}
function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return +fields[11] + +fields[12];
  } catch { return 0; }
}
function renderers(root) {
  return processTree(root).filter((pid) => {
    try { return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer'); } catch { return false; }
  });
}
function audioService(root) {
  return processTree(root).filter((pid) => {
    try { return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('audio.mojom.AudioService'); } catch { return false; }
  });
}

async function cpuOver(browserPid, page, seconds) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const metric = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const tabs = renderers(browserPid), audio = audioService(browserPid), all = processTree(browserPid);
  const sum = (pids) => pids.reduce((n, p) => n + cpuTicks(p), 0);
  const moments = () => page.evaluate(() => [window.bobblekin.waits, window.bobblekin.busyMs]);
  const m0 = await moments();
  const t0 = Date.now(), task0 = await metric(), tab0 = sum(tabs), audio0 = sum(audio), all0 = sum(all);
  await page.waitForTimeout(seconds * 1000);
  const wall = (Date.now() - t0) / 1000;
  const pct = (t) => (100 * t / ticks / wall).toFixed(2) + ' %';
  const m1 = await moments();
  const result = {
    moments: ((m1[0] - m0[0]) / wall).toFixed(0) + ' /s',
    inModule: (100 * (m1[1] - m0[1]) / 1000 / wall).toFixed(2) + ' %',
    mainThread: (100 * (await metric() - task0) / wall).toFixed(2) + ' %',
    tabProcess: pct(sum(tabs) - tab0),
    audioService: pct(sum(audio) - audio0),
    wholeBrowser: pct(sum(all) - all0),
  };
  await cdp.detach();
  return result;
}

function recordHandedSamples() {
  window.__handed = [];
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (message, ...rest) {
    if (message instanceof Int16Array)
      window.__handed.push({ at: performance.now(), queued: window.bobblekin ? window.bobblekin.queuedSamples : 0,
                             samples: Array.from(message) });
    return post.call(this, message, ...rest);
  };
}

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const pid = process.pid;  // the browser and its helpers are children of this script
  for (const machine of (process.env.MACHINES || 'pc,pcjr').split(',')) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.addInitScript(recordHandedSamples);
    const t0 = Date.now();
    await page.goto(base + '?machine=' + machine);
    await page.waitForFunction(() => window.bobblekin && window.bobblekin.frames > 0);
    const first = await page.evaluate(() => window.bobblekin.firstFrameAt);
    console.log(`${machine}: first frame ${first.toFixed(0)} ms after the navigation began (${Date.now() - t0} ms as the test saw it)`);
    await page.waitForTimeout(2000);
    console.log(`${machine}: title, no sound started yet:`, await cpuOver(pid, page, 10));
    for (const key of ['Space', 'y', 'n']) { await page.keyboard.press(key); await page.waitForTimeout(500); }
    await page.waitForTimeout(1500);
    console.log(`${machine}: Build screen waiting for a key, the tune playing:`, await cpuOver(pid, page, 10));
    await page.click('#sound');
    await page.waitForTimeout(5000);
    console.log(`${machine}: the same, muted:`, await cpuOver(pid, page, 10));
    await page.click('#sound');
    // Key to sound: Program mode, then W; the wink's C7 without its twelfth below.
    await page.keyboard.press('2');
    await page.waitForTimeout(1000);
    const delays = [];
    for (let n = 0; n < 5; ++n) {
      const before = await page.evaluate(() => window.__handed.length);
      await page.keyboard.press('w');
      await page.waitForTimeout(1500);
      const got = await page.evaluate((from) => ({ key: window.bobblekin.lastKeyAt, blocks: window.__handed.slice(from),
        lat: window.bobblekin.baseLatency + window.bobblekin.outputLatency }), before);
      const k = 2 * Math.cos(2 * Math.PI * 2093.3 / 48000), k3 = 2 * Math.cos(2 * Math.PI * 697.8 / 48000);
      let found = null;
      const W = 480, all = [];
      for (const b of got.blocks) for (let j = 0; j < b.samples.length; ++j) all.push({ b, j });
      const flat = { samples: all.map((e) => e.b.samples[e.j]) };
      for (const b of [flat]) {
        // The first 10 ms window where C7 sounds alone (the sound begins within it).
        for (let i = 0; i + W <= b.samples.length && !found; i += W / 4) {
          let s1 = 0, s2 = 0, t1 = 0, t2 = 0;
          for (let j = i; j < i + W; ++j) {
            const x = flat.samples[j];
            const s = x + k * s1 - s2; s2 = s1; s1 = s;
            const t = x + k3 * t1 - t2; t2 = t1; t1 = t;
          }
          const c7 = Math.sqrt(Math.max(s1 * s1 + s2 * s2 - k * s1 * s2, 0)) / W;
          const f5 = Math.sqrt(Math.max(t1 * t1 + t2 * t2 - k3 * t1 * t2, 0)) / W;
          if (c7 > 1500 && c7 > 2 * f5) { const e = all[i]; found = { at: e.b.at, ahead: (e.b.queued + e.j) / 48 }; }
        }
        if (found) break;
      }
      if (found) delays.push({ handed: found.at - got.key, queuedAhead: found.ahead, output: got.lat * 1000 });
    }
    for (const d of delays)
      console.log(`${machine}: key to sound ${(d.handed + d.queuedAhead + d.output).toFixed(1)} ms = handed over after ${d.handed.toFixed(1)}` +
                  ` + ${d.queuedAhead.toFixed(1)} queued ahead + ${d.output.toFixed(1)} the browser's output (base + device)`);
    await page.close();
  }
  await browser.close();
})();
