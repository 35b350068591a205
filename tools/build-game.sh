#!/usr/bin/env bash
# build-game.sh SRC OUT: makes a game folder OUT from the author's sources in
# SRC.  Text files (scripts, headers, includes, schedules, tables) are UTF-8 in
# SRC and become Shift-JIS (CP932) with CRLF line ends in OUT; everything else
# is copied as it is.  SRC/make-assets.sh, when present, then generates the
# pictures and sounds into OUT.
set -euo pipefail
src=$(cd "$1" && pwd)
out=$2
mkdir -p "$out"
cd "$src"
find . -type f ! -name CMakeLists.txt ! -name make-assets.sh ! -path './assets-src/*' -print0 |
while IFS= read -r -d '' f; do
  rel=${f#./}
  mkdir -p "$out/$(dirname "$rel")"
  case "${rel,,}" in
    *.qvs|*.qvh|*.qvi|*.cpd|*.txt|*.csv|*.def|*.tbl)
      tmp="$out/$rel.tmp"
      sed 's/\r$//; s/$/\r/' "$f" | iconv -f UTF-8 -t CP932 > "$tmp"
      mv "$tmp" "$out/$rel" ;;
    *)
      cp "$f" "$out/$rel" ;;
  esac
done
if [ -x "$src/make-assets.sh" ]; then
  "$src/make-assets.sh" "$out"
fi
