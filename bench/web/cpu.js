// The CPU a page of headless Chromium takes, from /proc: the tab's renderer,
// the audio service and the whole browser, counted over a stretch of time
// while the page is left alone. Linux only.
'use strict';
const fs = require('node:fs');

const TICKS = 100;  // USER_HZ: /proc counts CPU time in these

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

function withArgument(root, text) {
  return processTree(root).filter((pid) => {
    try { return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(text); } catch { return false; }
  });
}

// The page's CPU over `seconds`, as percentages of one core. With the
// bobblekin page, also its host moments a second and the time spent in
// the module between them.
async function cpuOver(browserPid, page, seconds) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const metric = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const tabs = withArgument(browserPid, '--type=renderer'), audio = withArgument(browserPid, 'audio.mojom.AudioService');
  const all = processTree(browserPid);
  const sum = (pids) => pids.reduce((n, p) => n + cpuTicks(p), 0);
  const moments = () => page.evaluate(() => (window.bobblekin ? [window.bobblekin.waits, window.bobblekin.busyMs] : null));
  const m0 = await moments();
  const t0 = Date.now(), task0 = await metric(), tab0 = sum(tabs), audio0 = sum(audio), all0 = sum(all);
  await page.waitForTimeout(seconds * 1000);
  const wall = (Date.now() - t0) / 1000;
  const pct = (t) => (100 * t / TICKS / wall).toFixed(2) + ' %';
  const m1 = await moments();
  const result = {};
  if (m0 && m1) {
    result.moments = ((m1[0] - m0[0]) / wall).toFixed(0) + ' /s';
    result.inModule = (100 * (m1[1] - m0[1]) / 1000 / wall).toFixed(2) + ' %';
  }
  result.mainThread = (100 * (await metric() - task0) / wall).toFixed(2) + ' %';
  result.tabProcess = pct(sum(tabs) - tab0);
  result.audioService = pct(sum(audio) - audio0);
  result.wholeBrowser = pct(sum(all) - all0);
  await cdp.detach();
  return result;
}

module.exports = { cpuOver };
