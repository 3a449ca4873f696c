/*
 * Holds two fixed texts as compile-time constants, with no logic of its own. The long one reaches
 * the user through parse_options, which hands it to the parser as the footer of --help, below the
 * generated list of options; the short one is laid out for the narrow space over the picture. Both
 * are plain pointers to literals, so nothing is allocated or freed, and inline lets the source
 * files that include the header share one constant each. The words are not derived from the code
 * that carries them out, so a changed key, option or path has to be changed here by hand as well.
 */
#pragma once
// The part of --help (and so of the manual page) that says how bobblekin is
// used once it runs: the keys of the program and of the window.
namespace host {

// A raw literal keeps line breaks and indentation as typed, so the columns are aligned with
// spaces, and a closing parenthesis directly before a double quote would end the text early. It
// starts right after the opening parenthesis because parse_options puts the newline in front. The
// paths repeat what settings_path and kept_session_path build: with XDG_CONFIG_HOME=/a the
// settings are /a/bobblekin/settings.toml, while a relative value is ignored for the home folder's
// .config. As for --fresh, note_given marks go_on as given while its value stays false, so
// apply_settings leaves go_on = true in the file unused for that run.
inline constexpr const char* KEYS_HELP = R"(Keys of the program:
  1 2 3 4          Build, Program, Game (Follow me), Choices, from every screen
  Y, N             in Choices: sound of the expressions on or off; white or dark background
  Space            Build: the next feature, the next drawing; Program: start or stop writing
  Enter            Build: open the drawings, put the marked one on the face;
                   Program: run the program written; Follow me: start a game
  Esc              Build: another colour for the feature (in the drawings,
                   the arrow goes back to the first)
  W C S F T E -    Program and Follow me: wink, cry, smile, frown, tongue, ear wiggle, a pause

Keys of the window (it says what each did over the picture and in its title):
  Alt+Enter        full screen on and off
  Ctrl+F1          these keys over the picture, until the next key
  Ctrl+F5          a screenshot (PNG) into the capture folder
  Ctrl+F6          start or stop recording the sound (WAV) into the capture folder
  Ctrl+F7, Ctrl+F8 volume down, up, in steps of 10 %
  Ctrl+F9          mute and unmute
  Alt+Pause        pause and resume the little computer
  Ctrl+Shift+F5    start or stop a video (MP4) of the screen and the sound
                   into the capture folder
  Ctrl+Shift+F6    start or stop recording the session into the capture folder:
                   a script of every key since power-on, which
                   bobblekin --headless --script FILE plays again exactly
                   (Ctrl+Alt+F5 and Ctrl+Alt+F6 too, where the desktop passes
                   them on; X keeps them for switching consoles)
  Ctrl+F11         switch to the other machine, the PC or the PCjr, afresh;
                   past the title it asks first (Y: yes), as the face is lost;
                   the machine chosen is kept for the next start
  Ctrl+Alt+Home    switch it off and on again, afresh (a recording of the
                   session ends, and the kept session begins anew)
  Ctrl+F12         the child lock: full screen, every key but the program's
                   swallowed, the window not closed; a grown-up holds
                   Ctrl+Alt+Q for two seconds to leave it (--child-lock, or
                   child_lock = true in the settings, starts with it on)
  closing it       switches the little computer off; --go-on, or
                   go_on = true in the settings, goes on from there

The window keeps the machine, the scale, full screen, the aspect, the
volume, the raw sound, the capture folder and go_on in
$XDG_CONFIG_HOME/bobblekin/settings.toml (~/.config/bobblekin/settings.toml);
options on the command line win for that run. It keeps the session being
played, to go on from, in $XDG_STATE_HOME/bobblekin/session.txt
(~/.local/state/bobblekin/session.txt); --fresh starts afresh once. The capture folder is
--capture-dir DIR, by default bobblekin in the pictures folder.
--record FILE records the first power-on's session into FILE, written
when the window closes or Ctrl+Alt+Home switches the machine off.

Headless runs follow a script of wait, key, type, press, screenshot and
dump-video lines; man 6 bobblekin describes them.)";

// The window's keys in short, as Ctrl+F1 shows them over the picture: no
// line longer than the 40 characters of the smallest window. The same keys
// as under "Keys of the window" above; the two change together.
inline constexpr const char* WINDOW_KEY_LIST = R"(Keys of the window
Alt+Enter      full screen on, off
Ctrl+F5        a screenshot (PNG)
Ctrl+F6        record the sound (WAV)
Ctrl+F7, F8    volume down, up
Ctrl+F9        mute, unmute
Alt+Pause      pause, go on
Ctrl+Shift+F5  record a video (MP4)
Ctrl+Shift+F6  record the session
Ctrl+F11       the PC or the PCjr
Ctrl+Alt+Home  switch off and on again
Ctrl+F12       child lock (leave: hold
               Ctrl+Alt+Q for 2 s)
Files go into the capture folder.

Any key closes this list.)";

}  // namespace host
