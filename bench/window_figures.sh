#!/usr/bin/env bash
# What the window costs and how quickly it answers, as a person would meet it:
# bobblekin in a real window on a virtual X display (black root, 1280 x 1024),
# SDL's disk audio driver as its sound card, keys typed through XTest. Takes
# about three minutes, because the title tune plays for the first
# eighty seconds and the figures after it are taken after it. Prints:
#
#   first frame   from the start of the process to the first picture on the
#                 X display (its root polled about every millisecond); the
#                 median of five starts
#   memory        resident set (VmRSS, VmHWM) and threads, on the Choices
#                 screen while the tune plays and on the Build screen after it
#   idle CPU      processor time of the whole process, all its threads
#                 (each thread's schedstat, to the nanosecond) at a dispatch
#                 point: Choices while the tune plays, Build after it; and
#                 how often its threads woke (voluntary context switches a
#                 second); the median of five runs of 2 s one after another
#   program CPU   the same, five runs of 1.6 s, while a 30-step program is
#                 acted out
#   key to sound  from each of 10 XTest presses of W on the Program screen to
#                 the moment the device took the buffer holding the wink's
#                 first sample: the disk driver writes one buffer per period.
#                 At the driver's write: each fwrite's moment noted inside
#                 the program by bench/fwrite_stamps.c (LD_PRELOAD). From the
#                 file's growth: a poller notes when the file grows, and the
#                 buffer's own moment is found back from the next growth at
#                 the device's pace (the file is written through a stdio
#                 buffer, so this reads some milliseconds late)
#   references    the idle CPU of a bare SDL window and of one with an open
#                 audio device, and the key to sound of a minimal SDL beep
#                 (bench/sdl_reference.c, built here), in the same run
#
#   bench/window_figures.sh [path/to/bobblekin]
# Environment: extra SDL_* variables go through to the program as they are.
# WINDOW_FIGURES_QUICK=1 leaves out the first frame's five starts, the
# memory and the idle figures (the tune is still waited out) and acts the
# program out three times, for a change to the window's sound and sleep.
set -euo pipefail

bin=${1:-$(dirname "$0")/../build/bobblekin}
[ -x "$bin" ] || { echo "window_figures: no program at $bin; build it, or give its path" >&2; exit 1; }
for tool in Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "window_figures: $tool is missing; apt-get install xvfb python3" >&2; exit 1; }
done

. "$(dirname "$0")/../tests/xvfb_session.sh"
start_xvfb || { echo "window_figures: Xvfb did not start" >&2; exit 1; }

# The moment of each of the disk driver's writes, noted inside the program
# (see fwrite_stamps.c); without a C compiler, the key to sound is read from
# the file's growth alone.
stamps_library=""
if command -v cc >/dev/null &&
   cc -shared -fPIC -O2 -o "$tmp/fwrite_stamps.so" "$(dirname "$0")/fwrite_stamps.c" -ldl -lpthread 2>"$tmp/cc.log"; then
  stamps_library="$tmp/fwrite_stamps.so"
fi
export STAMPS_LIBRARY=$stamps_library
# The reference programs the figures are read beside.
reference_program=""
if command -v cc >/dev/null && command -v sdl2-config >/dev/null &&
   cc -O2 -o "$tmp/sdl_reference" "$(dirname "$0")/sdl_reference.c" $(sdl2-config --cflags --libs) 2>>"$tmp/cc.log"; then
  reference_program="$tmp/sdl_reference"
fi
export REFERENCE_PROGRAM=$reference_program

SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-disk}" SDL_DISKAUDIOFILE="$tmp/audio.raw" \
  python3 - "$bin" "$tmp" <<'PY'
import ctypes, os, subprocess, sys, time

binary, tmp = sys.argv[1], sys.argv[2]
audio_path = os.path.join(tmp, "audio.raw")
RATE, DEVICE_SAMPLES = 48000, 480

x = ctypes.cdll.LoadLibrary("libX11.so.6")
xt = ctypes.cdll.LoadLibrary("libXtst.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                        ctypes.c_ulong, ctypes.c_int]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xt.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]

d = x.XOpenDisplay(None)
if not d:
    sys.exit("window_figures: cannot open the display")
root = x.XDefaultRootWindow(d)

def anything_drawn():
    # The middle band of the screen, where the centred window lies: any pixel not black.
    p = x.XGetImage(d, root, 0, 384, 1280, 256, 0xFFFFFFFF, 2)  # ZPixmap
    if not p:
        return False
    img = ctypes.cast(p, ctypes.POINTER(XImage)).contents
    data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
    img.destroy_image(p)
    return data.count(0) != len(data)

def key(name):
    code = x.XKeysymToKeycode(d, x.XStringToKeysym(name.encode()))
    xt.XTestFakeKeyEvent(d, code, 1, 0)
    x.XFlush(d)
    pressed = time.monotonic()
    xt.XTestFakeKeyEvent(d, code, 0, 0)
    x.XFlush(d)
    return pressed

TICK = os.sysconf("SC_CLK_TCK")
def cpu_ns(pid):
    # utime + stime of the whole process, threads that ended included
    # (a card closed in silence takes its thread with it).
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1_000_000_000 // TICK

def status(pid):
    out = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            k, _, v = line.partition(":")
            out[k] = v.split()[0] if v.split() else ""
    return out

def threads(pid):
    # For each thread: (nanoseconds it ran, times it gave up the processor
    # to wait, each sleep that ends being a wake-up).
    out = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                ran = int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{task}/status") as f:
                waits = sum(int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt_switches"))
            out[task] = (ran, waits)
        except OSError:
            pass
    return out

def cpu_over(pid, seconds):
    # The threads' own clocks, to the nanosecond; a thread that ended
    # meanwhile (a card closed in silence takes its thread with it) is
    # counted in the process's ticks, at 10 ms resolution, and not in the
    # wake-ups. Returns (per cent of one core, wake-ups a second).
    c0, s0, t0 = cpu_ns(pid), threads(pid), time.monotonic()
    time.sleep(seconds)
    c1, s1, t1 = cpu_ns(pid), threads(pid), time.monotonic()
    ran = sum(r - s0.get(t, (0, 0))[0] for t, (r, _) in s1.items())
    woke = sum(w - s0.get(t, (0, 0))[1] for t, (_, w) in s1.items())
    if set(s0) - set(s1):
        ran = max(ran, c1 - c0)
    return 100.0 * ran / 1e9 / (t1 - t0), woke / (t1 - t0)

RUNS = 5
def idle_cpu(pid, seconds):
    # Five runs of a fifth of the time each, one after the other: the
    # median of each figure, and its least and most.
    runs = [cpu_over(pid, seconds / RUNS) for _ in range(RUNS)]
    cpu = sorted(r[0] for r in runs)
    woke = sorted(r[1] for r in runs)
    return (f"median of {RUNS} runs of {seconds / RUNS:.1f} s {cpu[RUNS // 2]:.2f}% of one core "
            f"({cpu[0]:.2f}-{cpu[-1]:.2f}), {woke[RUNS // 2]:.0f} wake-ups/s ({woke[0]:.0f}-{woke[-1]:.0f})")

def memory_line(pid, where):
    s = status(pid)
    return (f"  memory ({where}): resident {int(s['VmRSS']) / 1024:.1f} MiB, "
            f"at most {int(s['VmHWM']) / 1024:.1f} MiB; {s['Threads']} threads")

stamps_path = os.path.join(tmp, "stamps")
app_env = dict(os.environ)
app_env.pop("STAMPS_LIBRARY", None)
app_env.pop("REFERENCE_PROGRAM", None)
if os.environ.get("STAMPS_LIBRARY"):
    app_env["LD_PRELOAD"] = os.environ["STAMPS_LIBRARY"]
    app_env["FWRITE_STAMPS"] = stamps_path

def first_frame_of_a_start():
    started = time.monotonic()
    app = subprocess.Popen([binary], stderr=open(os.path.join(tmp, "stderr"), "w"), env=app_env)
    while time.monotonic() - started < 10:
        if anything_drawn():
            return app, started, time.monotonic() - started
        time.sleep(0.0005)
    return app, started, None

quick = os.environ.get("WINDOW_FIGURES_QUICK", "") not in ("", "0")
print("window figures (" + ", ".join(f"{k}={v}" for k, v in sorted(os.environ.items())
                                       if k.startswith("SDL_") and k != "SDL_DISKAUDIOFILE") + ")"
      + (", quick" if quick else ""))
frames = []
starts = 1 if quick else 5
for attempt in range(starts):
    app, started, first_frame = first_frame_of_a_start()
    frames.append(first_frame if first_frame is not None else float("inf"))
    if attempt < starts - 1:
        app.terminate()
        app.wait()
        while anything_drawn():  # the window gone before the next start
            time.sleep(0.01)
frames.sort()
if not quick:
    print(f"  first frame: median of 5 starts {frames[2] * 1000:.0f} ms after the start, "
          f"least {frames[0] * 1000:.0f} ms, most {frames[-1] * 1000:.0f} ms")

def tone_onset(samples, start, hz):
    # The first sample of a 2 ms window, from `start` on, where a tone of
    # `hz` carries most of what is heard (Goertzel against the window's
    # power): the tune's own notes lie far below it.
    import math
    width, k = RATE // 500, 2 * math.cos(2 * math.pi * hz / RATE)
    for at in range(start, len(samples) - width, width // 4):
        s1 = s2 = 0.0
        power = 0.0
        for x in samples[at: at + width]:
            s1, s2 = x + k * s1 - s2, s1
            power += x * x
        tone = (s1 * s1 + s2 * s2 - k * s1 * s2) * 2 / width
        if power > width * 300 * 300 and tone > 0.6 * power:
            return at
    raise StopIteration

def key_to_sound(label, letter, tone_hz=None):
    # Ten presses of `letter`, two seconds apart, each timed to the device
    # taking the buffer that holds its sound's first sample: the first sound
    # after a silence, or with `tone_hz`, while other sound plays, the first
    # of that tone.
    # The disk driver starts its file afresh whenever the card is opened again
    # after a long silence, so the file is read as it grows and kept here, each
    # opening a segment of its own.
    stream = bytearray()         # everything the device wrote, segment after segment
    segments = [0]               # where each segment starts in the stream
    growth = []                  # (moment, stream size) each time the file grew
    reader = {"file": None, "size": 0}
    def poll_file():
        try:
            size = os.path.getsize(audio_path)
        except OSError:
            return
        if reader["file"] is None or size < reader["size"]:
            if reader["file"] is not None:
                reader["file"].close()
                segments.append(len(stream))
            reader["file"] = open(audio_path, "rb")
            reader["size"] = 0
        if size > reader["size"]:
            stream.extend(reader["file"].read(size - reader["size"]))
            reader["size"] = size
            growth.append((time.monotonic(), len(stream)))

    def watch(seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            poll_file()
            time.sleep(0.0002)

    presses = []
    watch(0.5)
    for _ in range(10):
        pressed = key(letter)
        presses.append((pressed, len(stream)))
        watch(2.0)
    samples = memoryview(bytes(stream[: len(stream) // 2 * 2])).cast("h")
    # The device's pace, samples written per second, over the longest stretch of
    # one segment.
    def pace_of(records):
        return (records[-1][1] - records[0][1]) / 2 / (records[-1][0] - records[0][0]) if len(records) > 2 else 0
    by_segment = [[g for g in growth if a <= g[1] - 1 < b] for a, b in zip(segments, segments[1:] + [len(stream) + 1])]
    pace = pace_of(max(by_segment, key=len))
    # The driver's writes of whole buffers, in order, each with the stream's size
    # once it was written: the same stream, since every write goes to the file.
    writes = []
    if os.path.exists(stamps_path):
        import struct
        with open(stamps_path, "rb") as f:
            data = f.read()
        written = 0
        for at, size in struct.iter_unpack("<qq", data[: len(data) // 16 * 16]):
            if size == DEVICE_SAMPLES * 2:
                written += size
                writes.append((at / 1e9, written))
    delays, at_write, gaps = [], [], 0
    for pressed, stream_then in presses:
        start = max(0, stream_then // 2 - RATE // 10)   # somewhat before: the file lags the device
        try:
            if tone_hz:
                first = tone_onset(samples, start, tone_hz)
            else:
                first = next(i for i in range(start, len(samples)) if abs(samples[i]) > 300)
        except StopIteration:
            continue
        segment = max(a for a in segments if a // 2 <= first) // 2
        buffer_end = segment + ((first - segment) // DEVICE_SAMPLES + 1) * DEVICE_SAMPLES
        moment, size = next((t, s) for t, s in growth if s // 2 >= buffer_end)
        taken = moment - (size // 2 - buffer_end) / pace
        delays.append((taken - pressed) * 1000)
        # A card that ran dry shows as a stretch of exact silence inside the
        # sound, with sound after it: counted over its first 200 ms, a
        # millisecond or longer (the end of a sound is no gap).
        run = 0
        for value in samples[first: first + RATE // 5] if not tone_hz else ():
            if value == 0:
                run += 1
                continue
            if run >= RATE // 1000:
                gaps += 1
            run = 0
        stamp = next((t for t, s in writes if s // 2 >= buffer_end), None)
        if stamp is not None:
            at_write.append((stamp - pressed) * 1000)
    if delays:
        delays.sort()
        print(f"  key to sound, {label}: {len(delays)} presses, median {delays[len(delays) // 2]:.1f} ms, "
              f"least {delays[0]:.1f} ms, most {delays[-1]:.1f} ms (device pace {pace:.0f} samples/s, "
              f"{len(segments)} openings of the card; {gaps} silent gaps of 1 ms or more "
              f"in the first 200 ms of the sounds)")
    else:
        print(f"  key to sound, {label}: no tone found after the presses")
    if at_write:
        at_write.sort()
        print(f"  key to sound at the driver's write, {label}: {len(at_write)} presses, median {at_write[len(at_write) // 2]:.1f} ms, "
              f"least {at_write[0]:.1f} ms, most {at_write[-1]:.1f} ms")
    elif delays:
        print(f"  key to sound at the driver's write, {label}: not noted (no C compiler for bench/fwrite_stamps.c)")

time.sleep(max(0.0, 1.5 - (time.monotonic() - started)))
key("space")                               # the title's wait ends: Choices, waiting for Y or N
time.sleep(1.5)
if not quick:
    print(memory_line(app.pid, "Choices, tune playing"))
    print(f"  idle CPU, Choices while the tune plays: {idle_cpu(app.pid, 10)}")
key("y"); time.sleep(0.7); key("n")       # sound of the expressions on, dark background: Build
time.sleep(1.0)
key("2"); time.sleep(1.0)                  # the Program screen, the tune still playing
key_to_sound("bobblekin, W on the Program screen while the tune plays", "w", tone_hz=2093.0)
key("1")                                   # back to Build, to wait out the tune there
time.sleep(max(0.0, 85 - (time.monotonic() - started)))
if not quick:
    print(memory_line(app.pid, "Build, after the tune"))
    print(f"  idle CPU, Build after the tune: {idle_cpu(app.pid, 10)}")

key("2"); time.sleep(1.0)                  # the Program screen

key_to_sound("bobblekin, W on the Program screen", "w")

for run in range(3 if quick else 1):
    if run:
        time.sleep(20)                      # the program before acted out to its end (25 s)
    key("space")                            # write a program of 30 steps, then run it
    for letter in "wcsfte" * 5:
        key(letter); time.sleep(0.03)
    time.sleep(0.5)
    key("Return")
    time.sleep(0.5)
    print(f"  CPU while a program runs: {idle_cpu(app.pid, 8)}")
if not quick:
    print(memory_line(app.pid, "program running"))
app.terminate()
app.wait()

# The same figures of the least an SDL program does (see sdl_reference.c),
# taken in the same run under the same load.
reference = os.environ.get("REFERENCE_PROGRAM")
def start_reference(mode):
    program = subprocess.Popen([reference, mode], stderr=open(os.path.join(tmp, "reference.stderr"), "w"), env=app_env)
    time.sleep(1.5)
    return program
if reference:
    if not quick:
        for mode, label in (("window", "a bare SDL window"), ("audio", "the same with an open audio device")):
            program = start_reference(mode)
            print(f"  idle CPU, reference, {label}: {idle_cpu(program.pid, 10)}")
            program.terminate()
            program.wait()
    program = start_reference("beep")
    key_to_sound("reference, a minimal SDL beep", "w")
    program.terminate()
    program.wait()
else:
    print("  references: not built (no C compiler or sdl2-config for bench/sdl_reference.c)")
PY
