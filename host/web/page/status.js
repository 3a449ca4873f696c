// What the page is doing, for a look from outside (the page's tests and
// benchmarks read it as window.bobblekin).
export const status = {
  firstFrameAt: -1, frames: 0, lastKeyAt: -1, soundStartedAt: -1, nonSilentSamples: 0, dryBlocks: 0,
  queuedSamples: 0, frame: null, audio: 'off', waits: 0, busyMs: 0, keysPressed: 0, pastTitle: false,
  aheadBlocks: 0, asks: 0, cuts: 0, lateCuts: 0, cutMargins: [], keptAt: -1, keptFailed: false,
  childLock: false, keyboardLock: 'none',
};
window.bobblekin = status;
