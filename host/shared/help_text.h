#pragma once
// The part of --help (and so of the manual page) that says how bobblekin is
// used once it runs: the keys of the program and of the window.
namespace host {

inline constexpr const char* KEYS_HELP = R"(Keys of the program:
  1 2 3 4          Build, Program, Game (Follow me), Choices, from every screen
  Y, N             in Choices: sound of the expressions on or off; white or dark background
  Space            Build: the next feature, the next drawing; Program: start or stop writing
  Enter            Build: open the drawings, put the marked one on the face;
                   Program: run the program written; Follow me: start a game
  Esc              Build: another colour for the feature
  W C S F T E -    Program and Follow me: wink, cry, smile, frown, tongue, ear wiggle, a pause

Keys of the window:
  Alt+Enter        full screen on and off
  closing it       switches the little computer off

Headless runs follow a script of wait, key, type, screenshot and dump-video
lines; see the README for the commands.)";

}  // namespace host
