// The page's side of the web front end: it draws what the machine shows,
// plays what it sounds, queues the keys typed and gives the module's waits
// back to the browser. This module gathers the calls the module makes
// (Module.front, see web_host.cpp and web_main.cpp), then loads the module.
import { status } from './status.js';
import { keep, machine, notice, params, timerPhase } from './settings.js';
import { wait } from './waiting.js';
import { nextKey, lastKeyCharacter, keyWaiting, pressKey, listenToKeyboard } from './keys.js';
import { startAudio, audioLive, audioPlaying, audioQueuedUs, audioLowestUs, audioLatencyUs, audioQueue, audioCut,
         audioRest } from './sound.js';
import { draw, followRoom, isPastTitle } from './picture.js';
import { setUpKeypad, showKeypad } from './keypad.js';
import { panel, setUpPanel } from './panel.js';
import { readLink, keptProblem, keptSession, keepSession, sessionRefused } from './kept.js';
import { setUpChildLock } from './child_lock.js';

// The hint asks for the gesture that starts sound, says in one line why
// sound cannot start, and goes once it plays.
const hint = document.getElementById('hint');
const startSound = () => startAudio(() => { if (hint) hint.hidden = true; }, (why) => {
  if (!hint) return;
  hint.firstElementChild.textContent = why;
  status.silentBecause = why;
});

listenToKeyboard(panel, startSound);
// ?lock=1 locks the page at once (full screen follows at the first key or touch).
setUpChildLock(params);
// A finger's touch lets a page start sound only as it lifts. The
// full-screen button starts it itself, in its click (see panel.js).
const notFullscreen = (handler) => (e) => { if (!(e.target.closest && e.target.closest('#fullscreen'))) handler(); };
addEventListener('pointerdown', notFullscreen(startSound));
// A tap or a click on the picture: on a touch screen with the keys hidden
// it brings them back (a child with no keyboard is never left without
// them); at the title, where any key goes on, it is Space.
document.getElementById('screen').addEventListener('pointerdown', (e) => {
  if (e.pointerType === 'touch' && !document.body.classList.contains('keys-shown')) {
    keep('keys', 'on');
    showKeypad(true);
  } else if (!isPastTitle()) {
    pressKey({ code: 'Space', key: ' ', shift: false, ctrl: false, capsLock: false, numLock: false });
  }
});
addEventListener('pointerup', notFullscreen(startSound));
addEventListener('touchend', notFullscreen(startSound));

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
  setUpPanel(keysHelp, notice || keptProblem(), startSound);
  followRoom();
  // Shown or not before the first paint (index.html), as kept or where
  // the pointer is a finger.
  showKeypad(document.body.classList.contains('keys-shown'));
  status.machine = machine;
  keepForOffline();
}

const front = {
  machineIsPcjr: () => machine === 'pcjr',
  timerPhase, wait, nextKey, keyCharacter: lastKeyCharacter, keyWaiting, pressKey,
  audioLive, audioPlaying, audioQueuedUs, audioLowestUs, audioLatencyUs, audioQueue, audioCut, audioRest,
  draw, started, keptSession, keepSession, sessionRefused,
};
window.Module = { front };

// A face sent as a link is read first: the module starts on its session.
readLink().then(() => {
  const script = document.createElement('script');
  script.src = 'bobblekin.js';
  document.body.appendChild(script);
});
