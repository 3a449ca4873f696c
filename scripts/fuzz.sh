#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the sanitizers, and runs each
# for SECONDS (60 unless given) from its seeds and the corpus it has grown in
# earlier runs. Fails on any crash, leak, sanitizer report or hang, leaving
# the input that did it in build-fuzz/artifacts/.
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
folder=build-fuzz

# The whole tree is configured, the tests included: what they need, too, and
# clang, whose runtime package brings libFuzzer and the sanitizers' runtimes.
scripts/install-packages.sh fuzz

CC=clang CXX=clang++ cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBOBBLEKIN_FUZZ=ON -DBOBBLEKIN_WINDOW=OFF >/dev/null
cmake --build "$folder" -j"$(nproc)" --target fuzz_script fuzz_keys

# Seeds are made afresh each run; the corpora keep what the fuzzer found.
rm -rf "$folder/seeds"
mkdir -p "$folder/seeds/fuzz_script" "$folder/seeds/fuzz_keys" "$folder/artifacts" "$folder/logs" \
  "$folder/corpus/fuzz_script" "$folder/corpus/fuzz_keys"
cp docs/scripts/*.txt fuzz/seeds/script/*.txt "$folder/seeds/fuzz_script/"
while IFS= read -r line; do
  case "$line" in '#'* | '') continue ;; esac
  name="${line%%:*}"
  hex="${line#*:}"
  printf '%b' "$(printf '%s' "$hex" | tr -d ' ' | sed 's/\(..\)/\\x\1/g')" >"$folder/seeds/fuzz_keys/$name"
done <fuzz/seeds/keys.txt

# An input runs in milliseconds (a key session at most a few hundred): one
# that takes longer than the timeout is stuck.
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
run() {
  local target=$1 max_len=$2
  shift 2
  echo "fuzz: $target for ${seconds}s"
  if "$folder/fuzz/$target" "$folder/corpus/$target" "$folder/seeds/$target" \
      -max_total_time="$seconds" -max_len="$max_len" -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$folder/artifacts/$target-" "$@" >"$folder/logs/$target.log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE' "$folder/logs/$target.log" | tail -1 || true
    grep -E '^stat::number_of_executed_units' "$folder/logs/$target.log" || true
  else
    failed=1
    echo "fuzz: $target FAILED; its log ends:" >&2
    tail -60 "$folder/logs/$target.log" >&2
    echo "fuzz: the input is in $folder/artifacts/ (run it: $folder/fuzz/$target FILE)" >&2
  fi
}
run fuzz_script 4096
# 600 bytes are 199 keys, more than two emulated minutes hold anyway. Long
# inputs from the start: the deep states (a long game, a picked hair) lie
# dozens of keys in, and the length a key session runs is capped anyway.
run fuzz_keys 600 -len_control=0
exit $failed
