#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix (the build's emulator for Windows
# test programs). The prefix is made on first use (wineboot, once, under a lock) and reused;
# a wineserver started here stays up for a minute after its last client, so a run of many
# short test programs pays the server's start only once (scripts/test keeps one up for its
# whole Windows pass and stops it afterwards).
# usage: run_wine.sh <prefix folder> <program.exe> [args...]
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: run_wine.sh <prefix folder> <program.exe> [args...]" >&2
  exit 2
fi
prefix=$1
shift

export WINEPREFIX="$prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer prompts when the prefix is made; a test may add overrides of
# its own (BRIMHOLT_WINE_DLL_OVERRIDES, e.g. "winealsa.drv=d").
export WINEDLLOVERRIDES="mscoree,mshtml=${BRIMHOLT_WINE_DLL_OVERRIDES:+;$BRIMHOLT_WINE_DLL_OVERRIDES}"

if ! command -v wine >/dev/null; then
  echo "run_wine.sh: wine not found (scripts/setup installs it)" >&2
  exit 1
fi

if [ ! -f "$prefix/.brimholt-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.brimholt-ready" ]; then
      echo "run_wine.sh: making the Wine prefix $prefix" >&2
      wineboot -i >/dev/null 2>&1
      wineserver -w
      touch "$prefix/.brimholt-ready"
    fi
  ) 9>"$prefix.lock"
fi

# Starts a server for this prefix unless one runs (then this fails at once). A new server
# also needs Wine's background services; started here, with no output attached, they never
# hold the output pipe of the program below (whoever reads it would wait for them to end).
if wineserver -p60 >/dev/null 2>&1; then
  wineboot </dev/null >/dev/null 2>&1 || true
fi

exec wine "$@"
