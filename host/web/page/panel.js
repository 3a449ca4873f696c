// The panel: the machine, the sound, the keys on the screen, full screen,
// the child lock, and the keys' help. Nothing in it keeps the keys: once a control is used,
// they go to the machine again.
import { kept, keep, params, machine, MACHINES } from './settings.js';
import { isPastTitle } from './picture.js';
import { audioRest, setMuted } from './sound.js';
import { showKeypad } from './keypad.js';
import { forgetSession, goesOnPastTitle, linkToSend } from './kept.js';
import { enterFullScreen, leaveFullScreen, keyboardLockOffered } from './full_screen.js';
import { lock, isLocked, onLockChange } from './child_lock.js';

export const panel = document.getElementById('panel');

function giveKeysBack() {
  const active = document.activeElement;
  if (active && active !== document.body && active.blur) active.blur();
}

// The help's two columns as a table that wraps within the panel: a line
// that starts with a key names it; one indented further goes on the last.
function showKeys(table, text) {
  if (!table) return;
  let row = null;
  for (const line of text.split('\n')) {
    const m = /^  (\S.*?)\s{2,}(\S.*)$/.exec(line);
    if (m) {
      row = table.insertRow();
      row.insertCell().textContent = m[1];
      row.insertCell().textContent = m[2];
    } else if (row && /^\s{4,}\S/.test(line)) {
      row.cells[1].textContent += ' ' + line.trim();
    } else if (line.trim()) {
      const head = table.insertRow().insertCell();
      head.colSpan = 2;
      head.className = 'head';
      head.textContent = line.trim();
      row = null;
    }
  }
}

// Past the title: on this visit, or in the session the page went on from.
const pastTitle = () => isPastTitle() || goesOnPastTitle();

// Once the child has gone past the title, a switch of machine asks first:
// the machine starts again and what was made on it is lost.
function setUpMachineChoice(group) {
  for (const button of group.querySelectorAll('button[data-machine]')) {
    button.setAttribute('aria-pressed', button.dataset.machine === machine ? 'true' : 'false');
    button.addEventListener('click', (e) => {
      const wanted = e.currentTarget.dataset.machine;
      giveKeysBack();
      if (wanted === machine) return;
      if (pastTitle() && !confirm('Start again on the ' + MACHINES[wanted] + '? The face will be lost.')) return;
      forgetSession();
      keep('machine', wanted);
      params.set('machine', wanted);
      params.delete('phase');
      location.search = params.toString();  // a machine of the other kind, switched on afresh
    });
  }
}

// Start again: at the title, the session kept forgotten; past the title it
// asks first, as the machine switch does.
function setUpStartAgain(button) {
  if (!button) return;
  button.addEventListener('click', () => {
    giveKeysBack();
    if (pastTitle() && !confirm('Start again? The face will be lost.')) return;
    forgetSession();
    location.replace(location.pathname + location.search);
  });
}

// The link that sends the face: shown, selected and copied where the
// browser lets the page copy.
function setUpSendFace(button, field, said) {
  if (!button || !field || !said) return;
  button.addEventListener('click', async () => {
    giveKeysBack();
    const link = await linkToSend(machine);
    said.hidden = false;
    if (!link) { said.textContent = 'Nothing is kept to send yet.'; return; }
    field.value = link;
    field.hidden = false;
    field.select();
    let copied = false;
    try { await navigator.clipboard.writeText(link); copied = true; } catch (e) { /* not allowed here: copied by hand */ }
    said.textContent = (copied ? 'Copied: ' : 'Copy this: ') + 'the link opens this face on any device, ' +
                       'where the child can go on (' + link.length + ' characters).';
  });
}

function setUpSound(box) {
  const muted = kept('sound') === 'off';
  setMuted(muted);
  if (!box) return;
  box.checked = !muted;
  box.addEventListener('change', () => {
    setMuted(!box.checked);
    keep('sound', box.checked ? 'on' : 'off');
    // Muted, the audio clock stops too: a running one costs a thread.
    if (!box.checked) audioRest(true);
    giveKeysBack();
  });
}

function setUpKeysSwitch(box) {
  if (!box) return;
  box.addEventListener('change', () => {
    keep('keys', box.checked ? 'on' : 'off');
    showKeypad(box.checked);
    giveKeysBack();
  });
}

// `thenSound` starts the sound in the click's own handler, just before the
// request: a context made at the pointer's press, an event earlier, leaves
// Firefox nothing to grant full screen with; a request first leaves WebKit
// nothing to start sound with.
function setUpFullscreen(button, thenSound) {
  if (!button || !document.fullscreenEnabled) return;  // a phone's browser without it: the button stays hidden
  button.hidden = false;
  const label = () => { button.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen'; };
  button.addEventListener('click', () => {
    thenSound();
    if (document.fullscreenElement) leaveFullScreen();
    else enterFullScreen();  // refused: stays as it was
    giveKeysBack();
  });
  document.addEventListener('fullscreenchange', label);
}

// The switch turns the lock on; only a grown-up's hold turns it off (the
// panel is hidden meanwhile). A browser without Keyboard Lock keeps some
// keys for itself, and the switch says which.
function setUpChildLockSwitch(box, note) {
  if (!box) return;
  const show = () => { box.checked = isLocked(); };
  show();
  onLockChange(show);
  if (note && !keyboardLockOffered())
    note.textContent += ' This browser keeps some keys for itself even so: Esc leaves full screen, and Ctrl+W, ' +
                        'Ctrl+T, Ctrl+N, Ctrl+Tab and Alt+F4 close or leave the page (it asks first).';
  box.addEventListener('change', () => {
    if (box.checked) lock();
    else show();
    giveKeysBack();
  });
}

// The panel's controls, once the module has said its keys' help; `notice`
// is a line about the address, or null; `startSound` starts the sound.
export function setUpPanel(keysHelp, notice, startSound) {
  showKeys(document.getElementById('keys'), keysHelp);
  const noticeLine = document.getElementById('notice');
  if (noticeLine && notice) { noticeLine.textContent = notice; noticeLine.hidden = false; }
  const choice = document.getElementById('machine');
  if (choice) setUpMachineChoice(choice);
  setUpSound(document.getElementById('sound'));
  setUpStartAgain(document.getElementById('start-again'));
  setUpSendFace(document.getElementById('send-face'), document.getElementById('face-link'),
                document.getElementById('face-said'));
  setUpKeysSwitch(document.getElementById('show-keys'));
  setUpFullscreen(document.getElementById('fullscreen'), startSound);
  setUpChildLockSwitch(document.getElementById('child-lock'), document.getElementById('lock-note'));
  // A click on the panel's empty space or a label still leaves the keys with the machine.
  if (panel) panel.addEventListener('pointerup', () => setTimeout(giveKeysBack, 0));
}
