// The session kept as it is played, in the browser's storage, for the page
// to go on from: after a reload, a closed browser, or a tablet that put the
// page away by itself. The module hands the whole text over at every key and
// once a second as the machine runs on (see web_kept_session.cpp); it reads
// it back at start and replays it in silence. A link can carry a session
// too, in its fragment (after #, so it never reaches a server): opened, the
// page goes on from that session instead.
import { status } from './status.js';

const STORED = 'bobblekin.session';
// #face=pc.d.BASE64URL: the machine, then d for deflated (raw) or p for plain.
const LINK = /^#face=(pc|pcjr)\.([dp])\.([A-Za-z0-9_-]*)$/;

let text = null;         // the session to go on from, as read at start
let linkProblem = null;  // a line about a link that could not be read
let forgotten = false;   // Start again was asked: nothing more is kept before the page goes

function stored() {
  try { return localStorage.getItem(STORED); } catch (e) { return null; }
}
function store(value) {
  try {
    if (value === null) localStorage.removeItem(STORED);
    else localStorage.setItem(STORED, value);
    status.keptAt = Date.now();
  } catch (e) {
    status.keptFailed = true;  // a browser that keeps nothing (a private window): the page just forgets
  }
}

function toBase64url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}
function fromBase64url(s) {
  const binary = atob(s.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}
async function through(stream, bytes) {
  const out = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(out).arrayBuffer());
}
const canDeflate = () => typeof CompressionStream === 'function' && typeof DecompressionStream === 'function';

// The machine a link's fragment names, read before anything else: the page
// switches on that machine.
export function linkMachine() {
  const m = LINK.exec(location.hash);
  return m ? m[1] : null;
}

// Before the module starts: a link's session, if the address has one, is
// read, becomes the session kept, and leaves the address (a reload then
// goes on from where the child got to, not from the link again).
export async function readLink() {
  if (!location.hash.startsWith('#face=')) return;
  const m = LINK.exec(location.hash);
  history.replaceState(null, '', location.pathname + location.search);
  try {
    if (!m) throw new Error('not a face');
    if (m[2] === 'd' && !canDeflate()) {
      linkProblem = 'This browser cannot open a face sent as a link (it has no DecompressionStream); ' +
                    'try a newer one. This is the title.';
      return;
    }
    const bytes = fromBase64url(m[3]);
    const plain = m[2] === 'd' ? await through(new DecompressionStream('deflate-raw'), bytes) : bytes;
    store(new TextDecoder('utf-8', { fatal: true }).decode(plain));
  } catch (e) {
    linkProblem = 'The face in this link could not be read; this is the title.';
    store(null);
  }
}

export const keptProblem = () => linkProblem;
// Whether the page goes on from a session in which the child has pressed keys.
export const goesOnPastTitle = () => text !== null && /^press /m.test(text);

// The module's calls.
export function keptSession() {
  if (linkProblem) return null;
  if (text === null) text = stored();
  return text;
}
export function keepSession(value) { if (!forgotten) store(value); }
export function sessionRefused(why) {
  store(null);
  text = null;
  linkProblem = 'The face kept could not be gone on from (' + why + '); this is the title.';
  const line = document.getElementById('notice');
  if (line) { line.textContent = linkProblem; line.hidden = false; }
}

// Starts again at the title: the kept session is forgotten.
export function forgetSession() {
  forgotten = true;
  store(null);
}

// The link that sends the kept session: the page's address with the session
// in its fragment, each key's screen check left out but the last's (enough
// for the page that opens it to know it replays the same), deflated where
// the browser can. Resolves to the link, or null when nothing is kept.
export async function linkToSend(machine) {
  const kept = stored();
  if (kept === null) return null;
  const lines = kept.split('\n');
  let last = -1;
  lines.forEach((line, i) => { if (line.startsWith('press ')) last = i; });
  const sent = lines.map((line, i) => (i !== last && line.startsWith('press ') ? line.slice(0, 10) : line)).join('\n');
  const bytes = new TextEncoder().encode(sent);
  const deflate = canDeflate();
  const packed = deflate ? await through(new CompressionStream('deflate-raw'), bytes) : bytes;
  return location.origin + location.pathname + '#face=' + machine + '.' + (deflate ? 'd' : 'p') + '.' +
         toBase64url(packed);
}
