#!/usr/bin/env bash
# Prints the benches' busy session, a script for the headless runner: the
# title tune under a 30-letter program typed anew and acted out three
# times, 85.45 s of virtual time (the same as BM_PcjrBusySessionWithSound).
set -euo pipefail
run_a_program=$'key space\ntype WCSFTEWCSFTEWCSFTEWCSFTEWCSFTE\nwait 100ms\nkey enter\nwait 25s'
printf '%s\n' "wait 10s" "key y" "key n" "wait 50ms" "key enter" "key enter" "key enter" "key enter" "key enter" \
  "key enter" "wait 50ms" "key 2" "wait 50ms"
printf '%s\n' "$run_a_program" "$run_a_program" "$run_a_program"
