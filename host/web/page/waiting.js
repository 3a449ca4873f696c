// The module's moments, given back to the browser: it sleeps until a timeout,
// a key or the sound's call for more wakes it.
import { status } from './status.js';

let waking = null, timer = 0, resumedAt = 0;
const channel = new MessageChannel();
channel.port1.onmessage = () => wake(0);

// Resumes the module if it waits; `byKey` says what woke it (0 the time, 1 a
// key, 2 the sound asking for more).
export function wake(byKey) {
  if (!waking) return;
  const resume = waking;
  waking = null;
  if (timer) clearTimeout(timer);
  timer = 0;
  resume(byKey);
}

export function wait(ms, wakeUp) {
  const now = performance.now();
  if (resumedAt) status.busyMs += now - resumedAt;
  status.waits += 1;
  waking = (byKey) => { resumedAt = performance.now(); wakeUp(byKey); };
  // A zero timeout is held to 4 ms once timeouts nest; a message is not.
  if (ms <= 0) channel.port2.postMessage(0);
  else timer = setTimeout(wake, ms, 0);
}
