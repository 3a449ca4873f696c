// The page's speaker: an audio worklet that plays the module's samples from
// a queue. Every block comes with the count of its first sample among all
// the module ever made, so the worklet knows which sample it plays: a key's
// cut names the first it is to drop. It says how much waits in its queue,
// and the least that waited after any block since it last said: the module
// keeps that least small, so that a key's sound waits behind as little as
// can be without the output running dry. It says so every 32 blocks
// (85 ms), when the queue empties, and when sound starts after a quiet
// spell; each message wakes the page's thread. A block made ahead says
// instead how little the worklet may hold before it asks for more: it then
// says nothing until it asks. process() runs 375 times a second: it
// allocates nothing and says nothing unless a report is due. Blocks arrive
// as Int16Arrays whose memory was handed over with them, not copied.

// Quiet for this many samples (a quarter second), sound again is a start.
const QUIET_SPELL = 12000;
// The quanta between reports while no block made ahead waits.
const REPORT_EVERY = 32;

class Speaker extends AudioWorkletProcessor {
  constructor() {
    super();
    // Blocks held, oldest first: `samples`, the count of its first sample
    // `first`, and the part of it still to play, [`from`, `to`).
    this.held = [];
    this.played = 0;     // the count of the next sample to play
    this.end = 0;        // the count of the sample after the last held
    this.fresh = true;   // the next block starts the count afresh
    this.askBelow = 0;   // ask for more when less than this waits (0: never)
    this.asked = false;
    this.loud = 0;       // non-silent samples played, ever
    this.quiet = 1e9;    // samples of silence played since the last sound
    this.quanta = 0;     // quanta since the last report
    this.lowest = 1e9;   // the least that waited after a quantum since the last report
    this.dry = 0;        // quanta that ran out of samples
    this.late = 0;       // cuts that came after the worklet had played past them
    this.port.onmessage = (e) => this.take(e.data);
  }

  // What is held from sample `cut` on is dropped; `cut` already played means
  // that the next block starts before the worklet's place, and is taken from it.
  drop(cut) {
    while (this.held.length) {
      const last = this.held[this.held.length - 1];
      if (last.first + last.from >= cut) this.held.pop();
      else { last.to = Math.min(last.to, cut - last.first); break; }
    }
    this.end = Math.max(this.played, Math.min(this.end, cut));
  }

  take(message) {
    if (message.ping !== undefined) {  // the page times a message's way here and back
      this.port.postMessage({ pong: message.ping });
      return;
    }
    if (message === 'clear') {
      this.held.length = 0;
      this.end = this.played;
      this.fresh = true;
      this.lowest = 1e9;
      this.askBelow = 0;
      return;
    }
    if (message.cut !== undefined) {
      const margin = message.cut - this.played;
      if (margin < 0) ++this.late;
      this.drop(message.cut);
      this.askBelow = 0;
      this.lowest = 1e9;
      this.say(false, currentFrame, this.end - this.played, { margin });
      return;
    }
    const { at, samples } = message, n = samples.length;
    if (this.fresh || (!this.held.length && at > this.end)) {
      this.played = this.end = at;
      this.fresh = false;
    }
    if (at < this.end) this.drop(at);
    const from = Math.max(0, this.played - at);
    if (from < n) this.held.push({ samples, first: at, from, to: n });
    this.end = Math.max(this.end, at + n);
    this.askBelow = message.ask;
    this.asked = false;
  }

  say(start, frame, waiting, more) {
    const report = { start, frame, taken: this.played, waiting, low: this.lowest, dry: this.dry, loud: this.loud,
                     late: this.late };
    if (more) Object.assign(report, more);
    this.port.postMessage(report);
    this.lowest = 1e9;
    this.quanta = 0;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let n = 0, loud = 0;
    const had = this.held.length > 0;
    while (n < out.length && this.held.length) {
      const block = this.held[0];
      const k = Math.min(out.length - n, block.to - block.from);
      for (let j = 0; j < k; ++j) {
        const s = block.samples[block.from + j] / 32768;
        out[n + j] = s;
        if (s !== 0) ++loud;
      }
      n += k;
      block.from += k;
      this.played += k;
      if (block.from === block.to) this.held.shift();
    }
    if (n < out.length) out.fill(0, n);
    for (let c = 1; c < outputs[0].length; ++c) outputs[0][c].set(out);
    const waiting = this.end - this.played, frame = currentFrame + out.length;
    if (had) {
      if (n < out.length) ++this.dry;
      if (waiting < this.lowest) this.lowest = waiting;
    }
    if (loud) {
      this.loud += loud;
      const woke = this.quiet > QUIET_SPELL;
      this.quiet = 0;
      if (woke) { this.say(true, frame, waiting); return true; }
    } else {
      this.quiet += out.length;
    }
    if (this.askBelow) {
      if (!this.asked && waiting < this.askBelow) { this.asked = true; this.say(false, frame, waiting, { more: true }); }
    } else if (had && (++this.quanta >= REPORT_EVERY || !waiting)) {
      this.say(false, frame, waiting);
    }
    return true;
  }
}

registerProcessor('bobblekin-speaker', Speaker);
