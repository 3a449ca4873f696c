// Sound: the audio context and the worklet (speaker_worklet.js) that plays
// the module's samples, fed block by block with each block's place among
// all the module ever made.
import { status } from './status.js';
import { wake } from './waiting.js';

// The module's sample rate (SAMPLE_RATE on its side); the context runs at it.
export const SAMPLE_RATE = 48000;

let ctx = null, node = null, muted = false, closed = false;
// `end`: the count of the sample after the last handed over; `floor`: where
// the worklet starts afresh after it was cleared.
let end = 0, floor = 0, fresh = true, report = { frame: 0, taken: 0 }, lowest = Infinity;

// A message's round trip to the worklet, timed a few times as sound starts:
// the page's idea of where the worklet plays is that late, and so is a key's
// cut when it gets there. Most browsers take a fraction of a millisecond;
// some hand messages over only between bursts of rendering, tens of
// milliseconds apart.
const ROUND_TRIPS = 10;
const roundTrips = [];
let pingSentAt = 0;
function ping() {
  pingSentAt = performance.now();
  node.port.postMessage({ ping: roundTrips.length });
}
function ponged() {
  roundTrips.push(performance.now() - pingSentAt);
  if (roundTrips.length < ROUND_TRIPS) { setTimeout(ping, 15); return; }
  const sorted = roundTrips.slice().sort((a, b) => a - b);
  status.roundTripMs = { median: sorted[sorted.length >> 1], most: sorted[sorted.length - 1] };
}

// How late the page may learn of the worklet's place and the worklet of a
// cut, in microseconds: the second longest round trip timed (of ten: all
// but the odd one out), and one quantum of rendering; 0 until timed.
export function audioLatencyUs() {
  if (roundTrips.length < ROUND_TRIPS) return 0;
  const sorted = roundTrips.slice().sort((a, b) => a - b);
  return (sorted[ROUND_TRIPS - 2] + 128 / SAMPLE_RATE * 1000) * 1000;
}

// The worklet's news: where it plays, how low its queue ran, a call for more.
function heard(d) {
  if (d.pong !== undefined) { ponged(); return; }
  if (d.start) status.soundStartedAt = performance.now();
  if (d.margin !== undefined) {  // the last hundred keys' cuts: what was left to play when each came
    status.cutMargins.push(d.margin / SAMPLE_RATE * 1000);
    if (status.cutMargins.length > 100) status.cutMargins.shift();
  }
  status.lateCuts = d.late;
  report = d;
  if (d.low < lowest) lowest = d.low;
  status.nonSilentSamples = d.loud;
  status.dryBlocks = d.dry;
  if (d.more) { status.asks += 1; wake(2); }
}

// Why sound does not start, in one line for the page to show.
export const NO_WORKLET = 'No sound: this browser has no AudioWorklet';
export const BLOCKED = 'No sound: the browser blocks sound on this page';
export const NO_DEVICE = 'No sound: no sound device';
// How long a context resumed at a gesture may take to run before the page
// says why it does not.
const START_WAIT_MS = 1500;

// Whether the browser holds the sound back: it says so where it can tell;
// elsewhere it lets a page start sound once a gesture of the person's has
// reached it, so with none yet it is the browser that waits (a key sent by
// a script, say), and with one it is the device that is missing.
function blocked() {
  if (navigator.getAutoplayPolicy) return navigator.getAutoplayPolicy(ctx) === 'disallowed';
  return navigator.userActivation ? !navigator.userActivation.hasBeenActive : false;
}

// Starts the sound, or wakes it again; a browser lets a page start it only
// on a person's gesture, so every key and touch comes here, and the context
// is made and resumed in the gesture's own handler. `onRunning` runs once
// it plays; `onSilent(why)` if it cannot.
export function startAudio(onRunning, onSilent) {
  if (ctx) {
    if (ctx.state !== 'running' && !closed) ctx.resume();
    return;
  }
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context || !window.AudioWorkletNode || !Context.prototype || !('audioWorklet' in Context.prototype)) {
    if (status.audio !== 'unavailable' && onSilent) onSilent(NO_WORKLET);
    status.audio = 'unavailable';
    return;
  }
  ctx = new Context({ sampleRate: SAMPLE_RATE, latencyHint: 'interactive' });
  ctx.resume().catch(() => {});  // within the gesture: the module comes after it
  status.context = ctx;
  status.audio = 'starting';
  setTimeout(() => {
    if (status.audio === 'running' || !onSilent) return;
    onSilent(blocked() ? BLOCKED : NO_DEVICE);
  }, START_WAIT_MS);
  ctx.audioWorklet.addModule(new URL('speaker_worklet.js', import.meta.url).href).then(() => {
    node = new AudioWorkletNode(ctx, 'bobblekin-speaker', { numberOfInputs: 0, outputChannelCount: [1] });
    node.port.onmessage = (e) => heard(e.data);
    node.connect(ctx.destination);
    return ctx.resume();
  }).then(() => {
    status.audio = 'running';
    wake(2);  // the module may sleep through sound no one could hear till now
    status.outputLatency = ctx.outputLatency || 0;
    status.baseLatency = ctx.baseLatency || 0;
    ping();
    if (onRunning) onRunning();
  }, (err) => { status.audio = 'failed: ' + err; });
}

export function setMuted(on) {
  muted = on;
  if (!on) wake(2);  // as when sound starts
}
export const isMuted = () => muted;

export const audioLive = () => node !== null && !muted && status.audio === 'running';

// The sample the worklet plays now: where it was at its last report, and
// what the audio clock has moved on since, as it takes as it plays.
export function audioPlaying() {
  if (!node) return end;
  const elapsed = Math.max(0, Math.round(ctx.currentTime * SAMPLE_RATE) - report.frame);
  return Math.max(floor, Math.min(end, report.taken + elapsed));
}
status.playingSample = audioPlaying;

export function audioQueuedUs() {
  if (!node) return 0;
  status.queuedSamples = end - audioPlaying();
  return status.queuedSamples * 1e6 / SAMPLE_RATE;
}

// The least the worklet had waiting after a block since this was last
// asked, in microseconds; -1 if it has not said since.
export function audioLowestUs() {
  const low = lowest;
  lowest = Infinity;
  return low === Infinity ? -1 : low * 1e6 / SAMPLE_RATE;
}

// Hands over the samples that end just before sample `last`; with
// `askBelow`, they were made ahead and the worklet asks for more when less
// than that waits.
export function audioQueue(samples, last, askBelow) {
  if (!node) return;
  if (closed) { closed = false; ctx.resume(); }
  audioQueuedUs();  // what waits ahead of these, for a look from outside
  const block = Int16Array.from(samples);  // the module's memory stays the module's
  const at = last - block.length;
  if (fresh) { floor = at; fresh = false; }
  node.port.postMessage({ at, samples: block, ask: askBelow }, [block.buffer]);
  end = last;
  if (askBelow) status.aheadBlocks += 1;
}

// A key's cut: the worklet drops what it holds from `sample` on.
export function audioCut(sample) {
  if (!node) return;
  node.port.postMessage({ cut: sample });
  end = Math.min(end, sample);
  lowest = Infinity;
  status.cuts += 1;
}

// The worklet forgets what it holds; `close` stops the audio clock too (an
// idle one costs a thread) until more comes.
export function audioRest(close) {
  if (!node) return;
  node.port.postMessage('clear');
  floor = end;
  fresh = true;
  lowest = Infinity;
  if (close && !closed) { closed = true; ctx.suspend(); }
}
