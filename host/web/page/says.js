// A line the page says over the picture (the child lock's, full screen's),
// in the band the sound hint uses; it goes after `ms`, or stays (ms 0)
// until said over.
const band = document.getElementById('says');
let gone = 0;

export function say(text, ms = 0) {
  if (!band) return;
  clearTimeout(gone);
  band.firstElementChild.textContent = text;
  band.hidden = !text;
  if (text && ms > 0) gone = setTimeout(() => { band.hidden = true; }, ms);
}
