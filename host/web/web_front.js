// The page's side of the web front end, run before the module starts: it
// draws what the machine shows, plays what it sounds, queues the keys typed
// and gives the module's waits back to the browser (see web_host.cpp for the
// calls across).
(function () {
  'use strict';
  var RATE = 48000;
  var params = new URLSearchParams(location.search);
  var front = {};
  Module.front = front;

  // --- What the page keeps between visits ---------------------------------
  // The machine and the switches of the sound and of the keys on the screen,
  // in the browser's storage; a browser that keeps none (a private window, storage switched off) just forgets.
  function kept(name) {
    try { return localStorage.getItem('bobblekin.' + name); } catch (e) { return null; }
  }
  function keep(name, value) {
    try { localStorage.setItem('bobblekin.' + name, value); } catch (e) { /* forgotten, as without storage */ }
  }

  // --- The machine: the address's ?machine= (in any case), else the one
  // chosen last time, else the PC. A name the page does not know is said in
  // one line and the PC starts.
  var MACHINES = { pc: 'PC', pcjr: 'PCjr' };
  var machine = 'pc', notice = null;
  (function () {
    var asked = params.get('machine');
    if (asked !== null) {
      var name = asked.trim().toLowerCase();
      if (Object.prototype.hasOwnProperty.call(MACHINES, name)) machine = name;
      else notice = 'There is no machine "' + asked + '" here: ?machine=pc or ?machine=pcjr. This is the PC.';
    } else if (Object.prototype.hasOwnProperty.call(MACHINES, kept('machine') || '')) {
      machine = kept('machine');
    }
  })();
  front.machineIsPcjr = function () { return machine === 'pcjr'; };
  // A phase fixed by the address (for a game to be played again), or one at
  // random, as when a machine is switched on at an unknown moment.
  front.timerPhase = function () {
    var given = params.get('phase');
    if (given !== null && /^\d+$/.test(given) && +given <= 65535) return +given;
    var one = new Uint16Array(1);
    crypto.getRandomValues(one);
    return one[0];
  };

  // --- Waiting: the module's moments, given back to the browser ------------
  var waking = null, timer = 0;
  var channel = new MessageChannel();
  channel.port1.onmessage = function () { wake(0); };
  function wake(byKey) {
    if (!waking) return;
    var resume = waking;
    waking = null;
    if (timer) clearTimeout(timer);
    timer = 0;
    resume(byKey);
  }
  var resumedAt = 0;
  front.wait = function (ms, wakeUp) {
    var now = performance.now();
    if (resumedAt) status.busyMs += now - resumedAt;
    status.waits += 1;
    waking = function (byKey) { resumedAt = performance.now(); wakeUp(byKey); };
    // A zero timeout is held to 4 ms once timeouts nest; a message is not.
    if (ms <= 0) channel.port2.postMessage(0);
    else timer = setTimeout(wake, ms, 0);
  };

  // --- Keys: KeyboardEvent.code as USB usages (page 07h), as SDL numbers them
  var USAGE = { Enter: 0x28, Escape: 0x29, Backspace: 0x2A, Tab: 0x2B, Space: 0x2C, Minus: 0x2D, Equal: 0x2E,
    BracketLeft: 0x2F, BracketRight: 0x30, Backslash: 0x31, Semicolon: 0x33, Quote: 0x34, Backquote: 0x35,
    Comma: 0x36, Period: 0x37, Slash: 0x38, CapsLock: 0x39, ScrollLock: 0x47, Pause: 0x48, Insert: 0x49,
    Home: 0x4A, PageUp: 0x4B, Delete: 0x4C, End: 0x4D, PageDown: 0x4E, ArrowRight: 0x4F, ArrowLeft: 0x50,
    ArrowDown: 0x51, ArrowUp: 0x52, NumLock: 0x53, NumpadDivide: 0x54, NumpadMultiply: 0x55,
    NumpadSubtract: 0x56, NumpadAdd: 0x57, NumpadEnter: 0x58, Numpad0: 0x62, NumpadDecimal: 0x63,
    IntlBackslash: 0x64, NumpadEqual: 0x67 };
  var i;
  for (i = 0; i < 26; ++i) USAGE['Key' + String.fromCharCode(65 + i)] = 0x04 + i;
  for (i = 1; i <= 9; ++i) USAGE['Digit' + i] = 0x1D + i;
  USAGE.Digit0 = 0x27;
  for (i = 1; i <= 9; ++i) USAGE['Numpad' + i] = 0x58 + i;
  for (i = 1; i <= 10; ++i) USAGE['F' + i] = 0x39 + i;  // F11, F12 stay the browser's
  var keys = [];
  var keyCharacter = 0;
  front.nextKey = function () {
    if (!keys.length) return -1;
    var key = keys.shift();
    keyCharacter = key.character;
    return key.packed;
  };
  front.keyCharacter = function () { return keyCharacter; };
  front.keyWaiting = function () { return keys.length > 0; };

  var status = { firstFrameAt: -1, frames: 0, lastKeyAt: -1, soundStartedAt: -1, nonSilentSamples: 0, dryBlocks: 0,
                 queuedSamples: 0, frame: null, audio: 'off', waits: 0, busyMs: 0, keysPressed: 0, pastTitle: false,
                 aheadBlocks: 0, asks: 0, cuts: 0, lateCuts: 0, cutMargins: [] };
  window.bobblekin = status;  // what the page is doing, for a look from outside

  // A key pressed, by the keyboard or by a finger on the page's keys: its
  // KeyboardEvent code (its place), its KeyboardEvent key (what the layout
  // made of it: a character, or a name such as 'Enter' or 'Dead'), and the
  // modifiers held. A key that types a character is taken by that character,
  // as the keyboard is labelled. Both ways in come through here, so a tap is
  // exactly a key.
  function pressKey(k) {
    var usage = USAGE[k.code];
    if (usage === undefined) return false;
    var character = 0;
    if (typeof k.key === 'string' && k.key.length > 0) {
      var point = k.key.codePointAt(0);
      if (String.fromCodePoint(point).length === k.key.length) character = point;  // one character, not a name
    }
    keys.push({ packed: usage | (k.shift ? 1 << 16 : 0) | (k.ctrl ? 1 << 17 : 0) |
                        (k.capsLock ? 1 << 18 : 0) | (k.numLock ? 1 << 19 : 0),
                character: character });
    status.lastKeyAt = performance.now();
    status.keysPressed += 1;
    wake(1);
    return true;
  }
  front.pressKey = pressKey;

  var panel = document.getElementById('panel');
  addEventListener('keydown', function (e) {
    startAudio();
    // Alt and the system key belong to the browser and the desktop, as in the window.
    if (e.altKey || e.metaKey) return;
    // Tab moves through the panel's controls, and a control reached so takes
    // its keys; Esc there, or using it, gives the keys back to the machine.
    if (e.code === 'Tab') return;
    if (panel && e.target !== document.body && panel.contains(e.target)) {
      if (e.code === 'Escape') { e.target.blur(); e.preventDefault(); }
      return;
    }
    if (pressKey({ code: e.code, key: e.key, shift: e.shiftKey, ctrl: e.ctrlKey,
                   capsLock: e.getModifierState('CapsLock'), numLock: e.getModifierState('NumLock') }))
      e.preventDefault();
  });
  // A finger's touch lets a page start sound only as it lifts.
  addEventListener('pointerdown', startAudio);
  addEventListener('pointerup', startAudio);
  addEventListener('touchend', startAudio);

  // --- Sound: a worklet plays the module's samples from a queue ------------
  // Every block comes with the count of its first sample among all the
  // module ever made, so the worklet knows which sample it plays: a key's
  // cut names the first it is to drop. It says how much waits in its queue,
  // and the least that waited after any block since it last said: the
  // module keeps that least small, so that a key's sound waits behind as
  // little as can be without the output running dry. It says so every 32
  // blocks (85 ms), when the queue empties, and when sound starts after a
  // quiet spell; each message wakes the page's thread. A block made ahead
  // says instead how little the worklet may hold before it asks for more:
  // it then says nothing until it asks. process() runs 375 times a second:
  // it allocates nothing and says nothing unless a report is due. Blocks
  // arrive as Int16Arrays whose memory was handed over with them, not copied.
  var WORKLET = "class Speaker extends AudioWorkletProcessor {" +
    " constructor() { super(); this.q = []; this.pos = 0; this.end = 0; this.fresh = true; this.ask = 0; this.asked = false;" +
    "  this.loud = 0; this.quiet = 1e9; this.blocks = 0; this.low = 1e9; this.dry = 0; this.late = 0;" +
    "  this.port.onmessage = (e) => this.take(e.data); }" +
    // What is held from `x` on is dropped; `x` already played means that the
    // next block starts before the worklet's place, and is taken from it.
    " drop(x) { while (this.q.length) { const c = this.q[this.q.length - 1];" +
    "   if (c.i + c.at >= x) this.q.pop(); else { c.to = Math.min(c.to, x - c.i); break; } }" +
    "  this.end = Math.max(this.pos, Math.min(this.end, x)); }" +
    " take(d) { if (d === 'clear') { this.q.length = 0; this.end = this.pos; this.fresh = true; this.low = 1e9; this.ask = 0; return; }" +
    "  if (d.cut !== undefined) { const margin = d.cut - this.pos; if (margin < 0) ++this.late; this.drop(d.cut); this.ask = 0;" +
    "   this.low = 1e9; this.say(false, currentFrame, this.end - this.pos, { margin: margin }); return; }" +
    "  const n = d.samples.length; if (this.fresh || !this.q.length && d.at > this.end) { this.pos = this.end = d.at; this.fresh = false; }" +
    "  if (d.at < this.end) this.drop(d.at);" +
    "  const at = Math.max(0, this.pos - d.at); if (at < n) this.q.push({ s: d.samples, i: d.at, at: at, to: n });" +
    "  this.end = Math.max(this.end, d.at + n); this.ask = d.ask; this.asked = false; }" +
    " say(start, frame, waiting, more) { const m = { start: start, frame: frame, taken: this.pos, waiting: waiting," +
    "   low: this.low, dry: this.dry, loud: this.loud, late: this.late };" +
    "  if (more) Object.assign(m, more); this.port.postMessage(m); this.low = 1e9; this.blocks = 0; }" +
    " process(inputs, outputs) { const out = outputs[0][0]; let n = 0, loud = 0; const had = this.q.length > 0;" +
    "  while (n < out.length && this.q.length) { const c = this.q[0]; const k = Math.min(out.length - n, c.to - c.at);" +
    "   for (let j = 0; j < k; ++j) { const s = c.s[c.at + j] / 32768; out[n + j] = s; if (s !== 0) ++loud; }" +
    "   n += k; c.at += k; this.pos += k; if (c.at === c.to) this.q.shift(); }" +
    "  if (n < out.length) out.fill(0, n); for (let c = 1; c < outputs[0].length; ++c) outputs[0][c].set(out);" +
    "  const waiting = this.end - this.pos, frame = currentFrame + out.length;" +
    "  if (had) { if (n < out.length) ++this.dry; if (waiting < this.low) this.low = waiting; }" +
    "  if (loud) { this.loud += loud; const woke = this.quiet > 12000; this.quiet = 0; if (woke) { this.say(true, frame, waiting); return true; } }" +
    "  else this.quiet += out.length;" +
    "  if (this.ask) { if (!this.asked && waiting < this.ask) { this.asked = true; this.say(false, frame, waiting, { more: true }); } }" +
    "  else if (had && (++this.blocks >= 32 || !waiting)) this.say(false, frame, waiting);" +
    "  return true; } }" +
    "registerProcessor('bobblekin-speaker', Speaker);";
  var ctx = null, node = null, muted = false, closed = false;
  // `end`: the count of the sample after the last handed over; `floor`: where
  // the worklet starts afresh after it was cleared.
  var end = 0, floor = 0, fresh = true, report = { frame: 0, taken: 0 }, lowest = Infinity;
  var hint = document.getElementById('hint');

  function startAudio() {
    if (ctx) {
      if (ctx.state !== 'running' && !closed) ctx.resume();
      return;
    }
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || !window.AudioWorkletNode) { status.audio = 'unavailable'; return; }
    ctx = new Context({ sampleRate: RATE, latencyHint: 'interactive' });
    status.context = ctx;
    status.audio = 'starting';
    var url = URL.createObjectURL(new Blob([WORKLET], { type: 'application/javascript' }));
    ctx.audioWorklet.addModule(url).then(function () {
      node = new AudioWorkletNode(ctx, 'bobblekin-speaker', { numberOfInputs: 0, outputChannelCount: [1] });
      node.port.onmessage = function (e) {
        var d = e.data;
        if (d.start) status.soundStartedAt = performance.now();
        if (d.margin !== undefined) {  // the last hundred keys' cuts: what was left to play when each came
          status.cutMargins.push(d.margin / RATE * 1000);
          if (status.cutMargins.length > 100) status.cutMargins.shift();
        }
        status.lateCuts = d.late;
        report = d;
        if (d.low < lowest) lowest = d.low;
        status.nonSilentSamples = d.loud;
        status.dryBlocks = d.dry;
        if (d.more) { status.asks += 1; wake(2); }
      };
      node.connect(ctx.destination);
      return ctx.resume();
    }).then(function () {
      status.audio = 'running';
      status.outputLatency = ctx.outputLatency || 0;
      status.baseLatency = ctx.baseLatency || 0;
      if (hint) hint.hidden = true;
    }, function (err) { status.audio = 'failed: ' + err; });
  }

  front.audioLive = function () { return node !== null && !muted && status.audio === 'running'; };
  // The sample the worklet plays now: where it was at its last report, and
  // what the audio clock has moved on since, as it takes as it plays.
  front.audioPlaying = function () {
    if (!node) return end;
    var elapsed = Math.max(0, Math.round(ctx.currentTime * RATE) - report.frame);
    return Math.max(floor, Math.min(end, report.taken + elapsed));
  };
  status.playingSample = function () { return front.audioPlaying(); };
  front.audioQueuedUs = function () {
    if (!node) return 0;
    status.queuedSamples = end - front.audioPlaying();
    return status.queuedSamples * 1e6 / RATE;
  };
  // The least the worklet had waiting after a block since this was last
  // asked, in microseconds; -1 if it has not said since.
  front.audioLowestUs = function () {
    var low = lowest;
    lowest = Infinity;
    return low === Infinity ? -1 : low * 1e6 / RATE;
  };
  front.audioQueue = function (samples, last, askBelow) {
    if (!node) return;
    if (closed) { closed = false; ctx.resume(); }
    front.audioQueuedUs();  // what waits ahead of these, for a look from outside
    var block = Int16Array.from(samples);  // the module's memory stays the module's
    var at = last - block.length;
    if (fresh) { floor = at; fresh = false; }
    node.port.postMessage({ at: at, samples: block, ask: askBelow }, [block.buffer]);
    end = last;
    if (askBelow) status.aheadBlocks += 1;
  };
  front.audioCut = function (sample) {
    if (!node) return;
    node.port.postMessage({ cut: sample });
    end = Math.min(end, sample);
    lowest = Infinity;
    status.cuts += 1;
  };
  front.audioRest = function (close) {
    if (!node) return;
    node.port.postMessage('clear');
    floor = end;
    fresh = true;
    lowest = Infinity;
    if (close && !closed) { closed = true; ctx.suspend(); }  // an idle audio clock costs a thread
  };

  // --- The picture: the screen in the monitor's 4:3, as large as fits ------
  var canvas = document.getElementById('canvas');
  var view = canvas.getContext('2d', { alpha: false });
  var frameCanvas = document.createElement('canvas'), frameContext = null;
  var bigCanvas = document.createElement('canvas'), bigContext = bigCanvas.getContext('2d');
  var shown = null;

  // The largest 4:3 of device pixels the page's room takes: whole multiples
  // of 320 x 240 where the room happens to hold one, and paint() keeps any
  // other size sharp.
  function layout() {
    var room = canvas.parentElement.getBoundingClientRect();
    var ratio = window.devicePixelRatio || 1;
    var roomWidth = Math.floor(room.width * ratio), roomHeight = Math.floor(room.height * ratio);
    var width = Math.max(320, Math.min(roomWidth, Math.floor(roomHeight * 4 / 3)));
    var height = Math.round(width * 3 / 4);
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    canvas.style.width = (width / ratio) + 'px';
    canvas.style.height = (height / ratio) + 'px';
    paint();
  }

  // Pixels are repeated a whole number of times, to at least the picture's
  // size, and only that is smoothed down to it (the 200 lines into 240 rows
  // a unit): every edge stays sharp and no line shows thicker than another.
  function paint() {
    if (!shown) { view.fillStyle = '#000'; view.fillRect(0, 0, canvas.width, canvas.height); return; }
    var w = shown.width, h = shown.height, W = canvas.width, H = canvas.height;
    var fx = Math.ceil(W / w), fy = Math.ceil(H / h);
    view.imageSmoothingEnabled = false;
    if (w * fx === W && h * fy === H) { view.drawImage(frameCanvas, 0, 0, W, H); return; }
    if (bigCanvas.width !== w * fx || bigCanvas.height !== h * fy) {
      bigCanvas.width = w * fx;
      bigCanvas.height = h * fy;
    }
    bigContext.imageSmoothingEnabled = false;
    bigContext.drawImage(frameCanvas, 0, 0, w * fx, h * fy);
    view.imageSmoothingEnabled = true;
    view.imageSmoothingQuality = 'low';
    view.drawImage(bigCanvas, 0, 0, W, H);
  }

  // The title is printed onto a clear screen and only ever added to; the
  // first screen after it begins by clearing it. So a pixel lit in one frame
  // and back to the background in the next means the title has gone.
  front.pastTitle = false;
  function erased(before, after) {
    var r = before[0], g = before[1], b = before[2];
    for (var p = 0; p < before.length; p += 4) {
      var lit = before[p] !== r || before[p + 1] !== g || before[p + 2] !== b;
      if (lit && after[p] === r && after[p + 1] === g && after[p + 2] === b) return true;
    }
    return false;
  }

  front.draw = function (rgba, width, height) {
    if (frameCanvas.width !== width || frameCanvas.height !== height) {
      frameCanvas.width = width;
      frameCanvas.height = height;
      frameContext = frameCanvas.getContext('2d', { alpha: false });
    }
    var next = new ImageData(new Uint8ClampedArray(rgba), width, height);
    if (!front.pastTitle && shown && erased(shown.data, next.data)) front.pastTitle = status.pastTitle = true;
    shown = next;
    frameContext.putImageData(shown, 0, 0);
    paint();
    status.frame = shown;
    status.frames += 1;
    if (status.firstFrameAt < 0) status.firstFrameAt = performance.now();
  };

  // --- The panel: machine, sound, keys -------------------------------------
  // The help's two columns as a table that wraps within the panel: a line
  // that starts with a key names it; one indented further goes on the last.
  function showKeys(table, text) {
    if (!table) return;
    var lines = text.split('\n'), row = null;
    for (var n = 0; n < lines.length; ++n) {
      var line = lines[n], m = /^  (\S.*?)\s{2,}(\S.*)$/.exec(line);
      if (m) {
        row = table.insertRow();
        row.insertCell().textContent = m[1];
        row.insertCell().textContent = m[2];
      } else if (row && /^\s{4,}\S/.test(line)) {
        row.cells[1].textContent += ' ' + line.trim();
      } else if (line.trim()) {
        var head = table.insertRow().insertCell();
        head.colSpan = 2;
        head.className = 'head';
        head.textContent = line.trim();
        row = null;
      }
    }
  }

  // --- The keys on the screen ---------------------------------------------
  // Each finger down is one key pressed (and released, as a key typed is),
  // in the order the fingers touched; holding repeats nothing.
  var PALETTE = { 1: '#55ffff', 2: '#ff55ff', 3: '#ffffff' };
  function drawPicture(key, picture) {
    var c = document.createElement('canvas'), h = picture.rows.length;
    c.width = picture.width;
    c.height = h;
    var g = c.getContext('2d');
    for (var y = 0; y < h; ++y) {
      for (var x = 0; x < picture.width; ++x) {
        var colour = PALETTE[picture.rows[y][x]];
        if (!colour) continue;
        g.fillStyle = colour;
        g.fillRect(x, y, 1, 1);
      }
    }
    // A pixel of the screen shows 1.2 times as tall as it is wide; a wide
    // picture shrinks to its key.
    c.style.width = 'min(' + (20 * picture.width / (1.2 * h)).toFixed(1) + 'px, 100%)';
    c.style.height = 'auto';
    c.style.aspectRatio = picture.width + ' / ' + (1.2 * h);
    c.setAttribute('aria-hidden', 'true');
    key.insertBefore(c, key.firstChild);
  }

  function setUpKeypad(pictures) {
    var pad = document.getElementById('keypad');
    if (!pad) return;
    var all = pad.querySelectorAll('.key');
    for (var n = 0; n < all.length; ++n) {
      var key = all[n];
      if (key.dataset.picture && pictures[key.dataset.picture]) drawPicture(key, pictures[key.dataset.picture]);
    }
    pad.addEventListener('pointerdown', function (e) {
      var key = e.target.closest('.key');
      e.preventDefault();  // no focus, no selection, no emulated mouse
      startAudio();
      if (!key) return;
      key.classList.add('down');
      pressKey({ code: key.dataset.key, key: key.dataset.char, shift: false, ctrl: false, capsLock: false,
                 numLock: false });
    });
    function up(e) {
      var key = e.target.closest && e.target.closest('.key');
      if (key) key.classList.remove('down');
    }
    pad.addEventListener('pointerup', up);
    pad.addEventListener('pointercancel', up);
    pad.addEventListener('pointerout', up);
    pad.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  }

  // Shown by themselves where the pointer is a finger; the panel's switch
  // shows or hides them anywhere, and is remembered once used.
  function showKeypad(on) {
    document.body.classList.toggle('keys-shown', on);
    var box = document.getElementById('show-keys');
    if (box) box.checked = on;
    layout();
  }

  // --- The panel: machine, sound, keys, full screen ------------------------
  // Nothing in it keeps the keys: once a control is used, they go to the
  // machine again.
  function giveKeysBack() {
    var active = document.activeElement;
    if (active && active !== document.body && active.blur) active.blur();
  }

  // Once the child has gone past the title, a switch of machine asks first:
  // the machine starts again and what was made on it is lost.
  function setUpMachineChoice(group) {
    var buttons = group.querySelectorAll('button[data-machine]');
    for (var n = 0; n < buttons.length; ++n) {
      buttons[n].setAttribute('aria-pressed', buttons[n].dataset.machine === machine ? 'true' : 'false');
      buttons[n].addEventListener('click', function (e) {
        var wanted = e.currentTarget.dataset.machine;
        giveKeysBack();
        if (wanted === machine) return;
        if (front.pastTitle && !confirm('Start again on the ' + MACHINES[wanted] + '? The face will be lost.')) return;
        keep('machine', wanted);
        params.set('machine', wanted);
        params.delete('phase');
        location.search = params.toString();  // a machine of the other kind, switched on afresh
      });
    }
  }

  function setUpFullscreen(button) {
    if (!document.fullscreenEnabled) return;  // a phone's browser without it: the button stays hidden
    button.hidden = false;
    function label() { button.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen'; }
    button.addEventListener('click', function () {
      if (document.fullscreenElement) document.exitFullscreen();
      else document.documentElement.requestFullscreen().catch(function () { /* refused: stays as it was */ });
      giveKeysBack();
    });
    document.addEventListener('fullscreenchange', label);
  }

  // Every file the page needs is kept by the worker for visits without a
  // network; it is asked for once the page has all it needs, so that a new
  // build can never take over halfway through loading this one.
  function keepForOffline() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register('service-worker.js').catch(function (err) { status.offline = 'failed: ' + err; });
  }

  front.started = function (keysHelp, keyPictures) {
    showKeys(document.getElementById('keys'), keysHelp);
    setUpKeypad(keyPictures || {});
    var noticeLine = document.getElementById('notice');
    if (noticeLine && notice) { noticeLine.textContent = notice; noticeLine.hidden = false; }
    var choice = document.getElementById('machine');
    if (choice) setUpMachineChoice(choice);
    var sound = document.getElementById('sound');
    muted = kept('sound') === 'off';
    if (sound) {
      sound.checked = !muted;
      sound.addEventListener('change', function () {
        muted = !sound.checked;
        keep('sound', muted ? 'off' : 'on');
        // Muted, the audio clock stops too: a running one costs a thread.
        if (muted) front.audioRest(true);
        giveKeysBack();
      });
    }
    var keysBox = document.getElementById('show-keys');
    var keysKept = kept('keys');
    if (keysBox) {
      keysBox.addEventListener('change', function () {
        keep('keys', keysBox.checked ? 'on' : 'off');
        showKeypad(keysBox.checked);
        giveKeysBack();
      });
    }
    var fullscreen = document.getElementById('fullscreen');
    if (fullscreen) setUpFullscreen(fullscreen);
    // A click on the panel's empty space or a label still leaves the keys with the machine.
    if (panel) panel.addEventListener('pointerup', function () { setTimeout(giveKeysBack, 0); });
    // A turn of the device, the keys shown or hidden, full screen: the room
    // changes, the picture follows.
    addEventListener('resize', layout);
    if (window.ResizeObserver) new ResizeObserver(layout).observe(canvas.parentElement);
    showKeypad(keysKept ? keysKept === 'on' : matchMedia('(pointer: coarse)').matches);
    status.machine = machine;
    keepForOffline();
  };
})();
