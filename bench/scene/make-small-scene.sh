#!/usr/bin/env bash
# make-small-scene.sh OUT: writes a small game into OUT for the start-up and
# frame-cost measurements (measure.sh): an 800 x 600 background, 40 moving
# 64 x 64 sprites with soft alpha edges, and one line of Japanese text typed
# out in a message window.
set -euo pipefail
out=$1
mkdir -p "$out/Script" "$out/Graph"
convert -size 800x600 gradient:'#203060-#80c0f0' PNG24:"$out/Graph/bg.png"
convert -size 64x64 xc:none -fill '#f0a020' -draw 'circle 32,32 32,4' -channel A -blur 0x3 +channel \
  PNG32:"$out/Graph/spr.png"
# The script is kept in UTF-8 here and stored as the engine reads it: CP932
# with CRLF line ends.
iconv -f UTF-8 -t CP932 <<'SCRIPT' | sed 's/$/\r/' > "$out/Script/_system.qvs"
:START
LoadPic 0, "bg"
LoadPic 1, "spr"
CMake 1, 0, 0, 0, 800, 600, 0, 0, 0
CShow 1, 1
@[3000]=0;
:MAKE
CMake 10+@[3000], 1, 0, 0, 64, 64, 0, 0, 0
CShow 10+@[3000], 1
@[3000]=@[3000]+1;
If @[3000]<40, "MAKE"
// The message window: a panel cell and the cell its text is drawn over.
SMake 70, 560, 120
SFillR 70, 0, 0, -1, -1, 0xC0000040
CMake 69, 70, 0, 0, 560, 120, 120, 460, 0, 0
CShow 69, 1
CMake 70, 70, 0, 0, 560, 120, 120, 460, 0, 0
CExtDraw 70, 30
CDrawMode 70, 65540, 1
CShow 70, 1
// A character every third frame, at the normal text speed (2) for unread
// and read pages alike.
TSet 70, 9, 0, 0, 0, 15, 2, 0
@[3010]=2;
MsgConfig 1, 3010, -1, -1, -1, 3010
{70\E風の強い日だった。遠くで鐘が鳴っている。}
@[3001]=0;
:STEP
@[3001]=@[3001]+1;
@[3000]=0;
:MOVE
CPos 10+@[3000], (@[3000]*97+@[3001]*3)%736, (@[3000]*53+@[3001]*2)%536
@[3000]=@[3000]+1;
If @[3000]<40, "MOVE"
Wait 1
Jump "STEP"
SCRIPT
