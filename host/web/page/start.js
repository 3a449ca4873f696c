// The page's side of the web front end: it draws what the machine shows,
// plays what it sounds, queues the keys typed and gives the module's waits
// back to the browser. This module gathers the calls the module makes
// (Module.front, see web_host.cpp and web_main.cpp), then loads the module.
import { status } from './status.js';
import { kept, machine, notice, params, timerPhase } from './settings.js';
import { wait } from './waiting.js';
import { nextKey, lastKeyCharacter, keyWaiting, pressKey, listenToKeyboard } from './keys.js';
import { startAudio, audioLive, audioPlaying, audioQueuedUs, audioLowestUs, audioQueue, audioCut, audioRest }
  from './sound.js';
import { draw, followRoom } from './picture.js';
import { setUpKeypad, showKeypad } from './keypad.js';
import { panel, setUpPanel } from './panel.js';
import { readLink, keptProblem, keptSession, keepSession, sessionRefused } from './kept.js';
import { setUpChildLock } from './child_lock.js';

const hint = document.getElementById('hint');
const startSound = () => startAudio(() => { if (hint) hint.hidden = true; });

listenToKeyboard(panel, startSound);
// ?lock=1 locks the page at once (full screen follows at the first key or touch).
setUpChildLock(params);
// A finger's touch lets a page start sound only as it lifts.
addEventListener('pointerdown', startSound);
addEventListener('pointerup', startSound);
addEventListener('touchend', startSound);

// Every file the page needs is kept by the worker for visits without a
// network; it is asked for once the page has all it needs, so that a new
// build can never take over halfway through loading this one.
function keepForOffline() {
  if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
  navigator.serviceWorker.register('service-worker.js').catch((err) => { status.offline = 'failed: ' + err; });
}

// The module has started: its keys' help for the panel, its keys' pictures
// for the keys on the screen.
function started(keysHelp, keyPictures) {
  setUpKeypad(keyPictures || {}, startSound);
  setUpPanel(keysHelp, notice || keptProblem());
  followRoom();
  const keysKept = kept('keys');
  showKeypad(keysKept ? keysKept === 'on' : matchMedia('(pointer: coarse)').matches);
  status.machine = machine;
  keepForOffline();
}

const front = {
  machineIsPcjr: () => machine === 'pcjr',
  timerPhase, wait, nextKey, keyCharacter: lastKeyCharacter, keyWaiting, pressKey,
  audioLive, audioPlaying, audioQueuedUs, audioLowestUs, audioQueue, audioCut, audioRest,
  draw, started, keptSession, keepSession, sessionRefused,
};
window.Module = { front };

// A face sent as a link is read first: the module starts on its session.
readLink().then(() => {
  const script = document.createElement('script');
  script.src = 'bobblekin.js';
  document.body.appendChild(script);
});
