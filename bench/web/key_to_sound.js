// Key to sound on the page, measured end to end: from the keydown to the
// moment the browser says the output device plays the sound's first sample.
//
// The page's thread hands each block of samples to the worklet, with the
// count of its first sample since the page began; a key's cut drops what the
// worklet holds from a sample on. The worklet reports, now and then, which
// sample it plays at which frame of the audio clock; getOutputTimestamp()
// ties the audio clock to the page's clock at the speakers. Together they
// give, for the wink's first sample, the frame it was played in and so the
// moment it was heard.
'use strict';

// Run in the page before it starts: the blocks handed to the worklet in the
// last seconds, each with its first sample's count since the page began, and
// the worklet's reports back. Copies are kept as they are (no arrays of
// numbers), so that keeping them does not load the page's thread.
function recordAudio() {
  window.__handed = [];
  window.__reports = [];
  const keep = (list, at) => { while (list.length && list[0].at < at - 4000) list.shift(); };
  const post = MessagePort.prototype.postMessage;
  let given = 0;  // a page that hands bare blocks in turn, as the page did before its blocks were counted
  MessagePort.prototype.postMessage = function (message, ...rest) {
    const at = performance.now();
    if (message && message.samples instanceof Int16Array) {
      window.__handed.push({ at, index: message.at, samples: message.samples.slice() });
      keep(window.__handed, at);
    } else if (message instanceof Int16Array) {
      window.__handed.push({ at, index: given, samples: message.slice() });
      given += message.length;
      keep(window.__handed, at);
    }
    return post.call(this, message, ...rest);
  };
  const onmessage = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
  Object.defineProperty(MessagePort.prototype, 'onmessage', {
    configurable: true,
    get: onmessage.get,
    set(handler) {
      onmessage.set.call(this, function (e) {
        if (e.data && e.data.taken !== undefined) {
          const at = performance.now();
          window.__reports.push({ at, frame: e.data.frame, taken: e.data.taken, dry: e.data.dry });
          keep(window.__reports, at);
        }
        return handler.call(this, e);
      });
    },
  });
}

// Run in the page after W: when the key came, when the block holding the
// wink's first sample was handed over, and the audio frame that sample was
// played in; null when the wink is not found. The wink's C7 sounds alone,
// without the twelfth below that a tune's square wave has; its start is where
// a 10 ms window first holds half the tone's full amplitude, plus half a
// window. The frame comes from the first report after the sample was taken
// with no dry block since the one before it: the samples between were played
// one after another.
function findWink(keyAt) {
  const RATE = 48000, W = 480, C7 = 2093.3;
  const blocks = window.__handed.filter((b) => b.samples && b.at >= keyAt - 200);
  if (!blocks.length) return null;
  // The samples as the worklet plays them: a block takes the place of what
  // was handed before from its first sample on (what a key's cut dropped).
  // The earliest sample of any, not the first block's: a block made ahead
  // just before the key begins past where the key's cut falls.
  const first = Math.min(...blocks.map((b) => b.index));
  const length = Math.max(...blocks.map((b) => b.index - first + b.samples.length));
  const samples = new Int16Array(length);
  for (const b of blocks) samples.set(b.samples.subarray(Math.max(first - b.index, 0)), Math.max(b.index - first, 0));
  const amplitude = (start, hz) => {
    const k = 2 * Math.cos(2 * Math.PI * hz / RATE);
    let s1 = 0, s2 = 0;
    for (let i = start; i < start + W; ++i) { const s = samples[i] + k * s1 - s2; s2 = s1; s1 = s; }
    return Math.sqrt(Math.max(s1 * s1 + s2 * s2 - k * s1 * s2, 0)) / W;
  };
  let start = -1;
  for (let i = 0; i + 2 * W <= length && start < 0; i += W / 4) {
    const c7 = amplitude(i, C7);
    if (!(c7 > 1500 && c7 > 2 * amplitude(i, C7 / 3))) continue;
    const full = amplitude(i + W, C7);
    let from = Math.max(0, i - W);
    while (from < i && amplitude(from, C7) < full / 2) from += 8;
    start = first + from + W / 2;
  }
  if (start < 0) return null;
  const block = blocks.filter((b) => b.index <= start && start < b.index + b.samples.length).pop();
  const reports = window.__reports;
  const r = reports.findIndex((x, n) => n > 0 && x.taken > start && reports[n - 1].taken <= start && reports[n - 1].dry === x.dry);
  if (r < 0) return null;
  const ctx = window.bobblekin.context, stamp = ctx.getOutputTimestamp();
  const frame = reports[r].frame - (reports[r].taken - start);
  return { handedAt: block.at, heardAt: stamp.performanceTime + (frame / RATE - stamp.contextTime) * 1000,
           output: (ctx.baseLatency + ctx.outputLatency) * 1000, running: ctx.state === 'running' };
}

// Presses W (Program mode must be showing) and measures its sound: the whole
// delay, and what of it was the page's thread, the worklet's queue and the
// browser's output as it reports it.
async function measureWink(page) {
  await page.keyboard.press('w');
  await page.waitForTimeout(1500);
  const keyAt = await page.evaluate(() => window.bobblekin.lastKeyAt);
  const got = await page.evaluate(findWink, keyAt);
  if (!got || !got.running) return null;
  const total = got.heardAt - keyAt, handed = got.handedAt - keyAt;
  return { total, handed, queued: total - handed - got.output, output: got.output };
}

module.exports = { recordAudio, measureWink };
