// The floor under the page's figures: what headless Chromium itself costs
// for a page with nothing of ours in it. A blank page; one with a running
// AudioContext and an AudioWorklet that plays silence; and that worklet fed
// 10 ms of samples a hundred times a second from the page's thread, as the
// page feeds its own. Each is served from the page's own address (a secure
// context, as AudioWorklet needs) by intercepting the request.
'use strict';
const { cpuOver } = require('./cpu.js');

function floorPage(hint, feed) {
  return `<!doctype html><title>floor</title><script>
addEventListener('keydown', async () => {
  if (window.ctx) return;
  const ctx = window.ctx = new AudioContext({ sampleRate: 48000, latencyHint: ${JSON.stringify(hint)} });
  const worklet = "class Silent extends AudioWorkletProcessor {" +
    " constructor() { super(); this.q = []; this.port.onmessage = (e) => { this.q.push(e.data); if (this.q.length > 8) this.q.shift(); }; }" +
    " process() { return true; } } registerProcessor('silent', Silent);";
  await ctx.audioWorklet.addModule(URL.createObjectURL(new Blob([worklet], { type: 'application/javascript' })));
  const node = new AudioWorkletNode(ctx, 'silent', { numberOfInputs: 0, outputChannelCount: [1] });
  node.connect(ctx.destination);
  await ctx.resume();
  ${feed ? 'const feed = () => { node.port.postMessage(new Int16Array(480)); setTimeout(feed, 10); }; feed();' : ''}
  window.latency = { base: ctx.baseLatency, output: ctx.outputLatency };
});
</script>`;
}

// Prints the floor's figures for each latency hint given.
async function printFloor(browser, base, hints, seconds) {
  const url = new URL('__floor', base).href;
  const blank = await browser.newPage();
  await blank.route(url, (r) => r.fulfill({ contentType: 'text/html', body: '<!doctype html><title>blank</title>' }));
  await blank.goto(url);
  await blank.waitForTimeout(1000);
  console.log('floor: a blank page:', await cpuOver(process.pid, blank, seconds));
  await blank.close();
  for (const hint of hints) {
    for (const feed of [false, true]) {
      const page = await browser.newPage();
      await page.route(url, (r) => r.fulfill({ contentType: 'text/html', body: floorPage(hint, feed) }));
      await page.goto(url);
      await page.keyboard.press('a');  // the gesture that lets audio start
      await page.waitForFunction(() => window.latency);
      const lat = await page.evaluate(() => window.latency);
      await page.waitForTimeout(1000);
      const what = feed ? 'a silent AudioWorklet fed 100 messages/s' : 'a running AudioContext with a silent AudioWorklet';
      console.log(`floor: latencyHint ${JSON.stringify(hint)}, ${what} (output latency ${(lat.base * 1000).toFixed(1)} ms base` +
                  ` + ${(lat.output * 1000).toFixed(1)} ms device):`, await cpuOver(process.pid, page, seconds));
      await page.close();
    }
  }
}

module.exports = { printFloor };
