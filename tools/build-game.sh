#!/usr/bin/env bash
# build-game.sh SRC OUT: makes a game folder OUT from the author's sources in
# SRC.  Text files (scripts, headers, includes, schedules, tables) are UTF-8 in
# SRC and become Shift-JIS (CP932) with CRLF line ends in OUT; everything else
# is copied as it is, but for the author's own notes (README.md) and build
# files.  SRC/make-assets.sh, when present, then generates the pictures,
# sounds and movies into OUT.
set -euo pipefail
src=$(cd "$1" && pwd)
out=$2
mkdir -p "$out"
# The data folders are made afresh, so a file the sources no longer have does
# not linger; the executable and the saves beside them stay.
for d in Script Graph Sound Movie Dat; do rm -rf "${out:?}/$d"; done
rm -f "$out/README.md"
cd "$src"
find . -type f ! -name CMakeLists.txt ! -name make-assets.sh ! -name README.md ! -path './assets-src/*' -print0 |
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
