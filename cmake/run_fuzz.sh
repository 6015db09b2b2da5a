#!/bin/sh
# run_fuzz.sh <fuzzer> <runs> <max_len> <artifact folder> [seed files or folders...]
# One brief libFuzzer run for CTest: the seeds are copied into a corpus
# folder of this run's own, so that what the fuzzer adds to it never changes
# the next run's input and nothing is left behind; the same seed each time.
# An input that fails is kept in the artifact folder.
fuzzer=$1 runs=$2 max_len=$3 artifacts=$4
shift 4
work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz_run_XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/found"
for seed in "$@"; do
  if [ -d "$seed" ]; then cp "$seed"/. "$work/corpus/" -R || exit 1
  else cp "$seed" "$work/corpus/" || exit 1
  fi
done
cd "$work" || exit 1
"$fuzzer" -runs="$runs" -max_len="$max_len" -seed=1 -artifact_prefix="$work/found/" corpus
status=$?
if [ "$status" -ne 0 ] && [ -n "$(ls "$work/found")" ]; then
  mkdir -p "$artifacts" && cp "$work"/found/* "$artifacts/" && echo "failing input kept in $artifacts"
fi
exit "$status"
