// What the page keeps between visits, and the machine it runs.
import { linkMachine } from './kept.js';

// The machine and the switches of the sound and of the keys on the screen,
// in the browser's storage; a browser that keeps none (a private window,
// storage switched off) just forgets.
export function kept(name) {
  try { return localStorage.getItem('bobblekin.' + name); } catch (e) { return null; }
}
export function keep(name, value) {
  try { localStorage.setItem('bobblekin.' + name, value); } catch (e) { /* forgotten, as without storage */ }
}

export const params = new URLSearchParams(location.search);
export const MACHINES = { pc: 'PC', pcjr: 'PCjr' };
const known = (name) => Object.prototype.hasOwnProperty.call(MACHINES, name);

// The machine: a face sent as a link's (see kept.js), else the address's
// ?machine= (in any case), else the one chosen last time, else the PC. A
// name the page does not know is said in one line (`notice`) and the PC
// starts.
function chooseMachine() {
  const sent = linkMachine();
  if (sent) {
    keep('machine', sent);
    return { machine: sent, notice: null };
  }
  const asked = params.get('machine');
  if (asked !== null) {
    const name = asked.trim().toLowerCase();
    if (known(name)) return { machine: name, notice: null };
    return { machine: 'pc', notice: 'There is no machine "' + asked + '" here: ?machine=pc or ?machine=pcjr. This is the PC.' };
  }
  return { machine: known(kept('machine') || '') ? kept('machine') : 'pc', notice: null };
}
export const { machine, notice } = chooseMachine();

// A phase fixed by the address (for a game to be played again), or one at
// random, as when a machine is switched on at an unknown moment.
export function timerPhase() {
  const given = params.get('phase');
  if (given !== null && /^\d+$/.test(given) && +given <= 65535) return +given;
  const one = new Uint16Array(1);
  crypto.getRandomValues(one);
  return one[0];
}
