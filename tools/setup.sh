#!/usr/bin/env bash
# Set-up for a fresh Debian machine.
#   bash tools/setup.sh run    install, build, run the debugger on the bundled sample program
#   bash tools/setup.sh test   install, build, run every test
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-test}

sudo_cmd=""
if [ "$(id -u)" != 0 ]; then sudo_cmd=sudo; fi

wanted=$(sed -e 's/#.*//' tools/packages/*.txt | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=""
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends $missing
fi

build=${BUILD_DIR:-build}
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

case "$mode" in
  run)
    # Only what the main job needs: the suite's programs and plug-ins, and
    # the sample program; no tests, fuzz programs or benchmarks.
    cmake --build "$build" -j "$jobs" --target suite m32_sample
    exec tools/run-demo.sh "$build"
    ;;
  test)
    cmake --build "$build" -j "$jobs"
    ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600
    # The same tests once more with AddressSanitizer and UndefinedBehaviorSanitizer
    # (SUITE_NO_SANITIZE=1 skips this second tree for a quick local run).
    if [ "${SUITE_NO_SANITIZE:-0}" != 1 ]; then
      cmake -S . -B "$build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_SANITIZE=ON >/dev/null
      cmake --build "$build-asan" -j "$jobs"
      ctest --test-dir "$build-asan" -j "$jobs" --output-on-failure --timeout 600
    fi
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
