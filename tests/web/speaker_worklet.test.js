// The page's audio worklet on its own, run in node with the little of
// AudioWorkletGlobalScope it uses: every sample it plays keeps its place
// among all the page ever made, whatever a key's cut or a rest does to what
// it holds.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const QUANTUM = 128;

// The worklet's own file, as the page hands it to addModule().
const WORKLET = path.join(__dirname, '..', '..', 'host', 'web', 'page', 'speaker_worklet.js');

// A worklet, what it says, and a way to play it a render quantum at a time.
function speaker() {
  const scope = { currentFrame: 0, said: [] };
  scope.AudioWorkletProcessor = class { constructor() { this.port = { postMessage: (m) => scope.said.push(m) }; } };
  scope.registerProcessor = (name, kind) => { scope.Speaker = kind; };
  vm.runInNewContext(fs.readFileSync(WORKLET, 'utf8'), scope, { filename: WORKLET });
  const node = new scope.Speaker();
  const give = (message) => node.port.onmessage({ data: message });
  const block = (at, length, ask = 0) => {
    const samples = new Int16Array(length);
    for (let i = 0; i < length; ++i) samples[i] = (at + i) % 30000 + 1;  // each sample says which it is
    give({ at, samples, ask });
  };
  // The samples played over `quanta` calls, as the counts they carry (0 for silence).
  const play = (quanta) => {
    const heard = [];
    for (let q = 0; q < quanta; ++q) {
      const out = new Float32Array(QUANTUM);
      node.process([], [[out]]);
      scope.currentFrame += QUANTUM;
      for (const s of out) heard.push(Math.round(s * 32768));
    }
    return heard;
  };
  return { node, scope, give, block, play };
}

const counts = (from, length) => Array.from({ length }, (_, i) => (from + i) % 30000 + 1);

test('the worklet plays every sample in its place: in turn, cut ahead of it, cut behind it, and afresh after a rest', () => {
  {
    const s = speaker();
    s.block(48000, 200);
    s.block(48200, 56);
    assert.deepStrictEqual(s.play(2), counts(48000, 256), 'blocks in turn');
    assert.strictEqual(s.node.played, 48256);
  }
  {
    // A key's cut before the worklet's place: it plays up to the cut, and
    // the key's sound from the cut on.
    const s = speaker();
    s.block(1000, 1000, 100);
    assert.deepStrictEqual(s.play(1), counts(1000, 128));
    s.give({ cut: 1200 });
    s.block(1200, 300);
    const heard = s.play(3);
    assert.deepStrictEqual(heard.slice(0, 72), counts(1128, 72));
    assert.deepStrictEqual(heard.slice(72, 372), counts(1200, 300), "the key's sound is not where it was cut");
    assert.strictEqual(s.node.late, 0);
    assert.strictEqual(s.scope.said.find((m) => m.margin !== undefined).margin, 72);
  }
  {
    // A cut that comes after the worklet played past it: the start of the
    // key's sound is skipped, and the rest is heard where it belongs.
    const s = speaker();
    s.block(1000, 1000, 100);
    s.play(2);
    s.give({ cut: 1200 });
    s.block(1200, 300);
    const heard = s.play(1);
    assert.deepStrictEqual(heard, counts(1256, 128));
    assert.strictEqual(s.node.late, 1);
    assert.strictEqual(s.scope.said.find((m) => m.margin !== undefined).margin, -56);
  }
  {
    // A rest forgets what was held and where the worklet was: the next
    // block starts it wherever it begins.
    const s = speaker();
    s.block(1000, 1000);
    s.play(1);
    s.give('clear');
    s.block(500, 128);
    assert.deepStrictEqual(s.play(1), counts(500, 128));
    s.give('clear');
    s.block(90000, 100);
    assert.deepStrictEqual(s.play(1), counts(90000, 100).concat(new Array(28).fill(0)));
  }
});

// Blocks of 128 from 1000 on, the first quantum played, then a cut and no
// more sound: the worklet plays up to the cut and is silent from there,
// wherever the cut falls among what it holds.
test('a cut drops from its very sample: in the block playing, at a block\'s edge, in a later block', () => {
  for (const cut of [1130, 1200, 1256, 1300, 1384, 1500]) {
    const s = speaker();
    for (let at = 1000; at < 1512; at += 128) s.block(at, 128, 64);
    assert.deepStrictEqual(s.play(1), counts(1000, 128));
    s.give({ cut });
    const heard = s.play(4);
    const kept = cut - 1128;
    assert.deepStrictEqual(heard.slice(0, kept), counts(1128, kept), `cut at ${cut}: what comes before it`);
    assert.deepStrictEqual(heard.slice(kept), new Array(512 - kept).fill(0), `cut at ${cut}: what it dropped`);
    assert.strictEqual(s.node.end, cut, `cut at ${cut}: where the next block belongs`);
  }
});

test('a block made ahead has the worklet ask once for more as it runs low, and say nothing else meanwhile', () => {
  const s = speaker();
  s.block(0, 128 * 40, 128 * 10);
  s.play(29);
  assert.deepStrictEqual(s.scope.said.filter((m) => !m.start), [], 'it spoke before it ran low');
  s.play(2);
  const asked = s.scope.said.filter((m) => m.more);
  assert.strictEqual(asked.length, 1);
  assert.strictEqual(asked[0].taken, 128 * 31);
  s.play(5);
  assert.strictEqual(s.scope.said.filter((m) => m.more).length, 1, 'it asked again before more came');
  s.block(128 * 40, 128 * 40, 128 * 10);
  s.play(34);
  assert.strictEqual(s.scope.said.filter((m) => m.more).length, 1);
  s.play(1);
  assert.strictEqual(s.scope.said.filter((m) => m.more).length, 2);
});
