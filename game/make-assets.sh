#!/usr/bin/env bash
# make-assets.sh OUT: generates the sample game's pictures into OUT/Graph with
# ImageMagick.  Each picture is written under a temporary name and renamed, so
# an interrupted run never leaves half a file behind.
set -euo pipefail
out=$1
graph="$out/Graph"
mkdir -p "$graph"

make() {  # make NAME FORMAT-PREFIX convert-arguments...
  local name=$1 prefix=$2
  shift 2
  convert "$@" "$prefix$graph/$name.tmp"
  mv "$graph/$name.tmp" "$graph/$name"
}

# The background: a sky gradient over a green field.
make bg01.png PNG24: -size 800x600 gradient:'#1e3c78-#a0c8f0' \
  -fill '#3c8c3c' -draw 'rectangle 0,450 799,599'
# A red disc on a clear ground, to be pasted.
make chr01.png PNG32: -size 96x96 xc:none -fill '#e03030' -draw 'circle 48,48 48,8'
# A half-transparent yellow square with an opaque centre.
make star01.png PNG32: -size 64x64 xc:'#ffd70080' -fill '#ffd700' -draw 'rectangle 24,24 39,39'
# A panel with a white border, stored as a 24-bit BMP.
make panel01.bmp BMP3: -size 256x128 xc:'#283c50' -fill none -stroke white -strokewidth 4 \
  -draw 'rectangle 2,2 253,125'

# The story's face file: two 96 x 96 faces a row, the speaker smiling and
# surprised, under dark hair.
make face01.png PNG24: -size 192x96 xc:'#f4d0b0' -fill '#402010' -draw 'rectangle 0,0 191,22' \
  -fill '#202020' -draw 'circle 32,44 32,49' -draw 'circle 64,44 64,49' \
  -draw 'circle 128,44 128,50' -draw 'circle 160,44 160,50' \
  -fill none -stroke '#a03030' -strokewidth 3 -draw 'arc 36,58 60,74 0,180' \
  -draw 'circle 144,68 144,74'
# Her voice for the first line: a short falling tone.
mkdir -p "$out/Sound"
sox -n -r 22050 -c 1 -b 16 "$out/Sound/01_00001.tmp.wav" synth 0.4 sine 660-440 vol 0.3
mv "$out/Sound/01_00001.tmp.wav" "$out/Sound/01_00001.wav"
# The choice after the story: a panel with the two answers, and below it the
# frame that lights the answer under the pointer (keyed out inside).
jp=IPAGothic
make choice01.png PNG32: -size 320x136 xc:none -fill '#203058' -stroke white -strokewidth 2 \
  -draw 'rectangle 1,1 318,94' -stroke none -fill white -font "$jp" -pointsize 22 \
  -annotate +24+34 '晴れの日に出かける' -annotate +24+78 '家で本を読む' \
  -fill none -stroke '#ffd700' -strokewidth 3 -draw 'rectangle 2,98 297,133'
# The quit question of pop-up menu 1: its panel, then each answer's normal and
# lit look side by side.
make popup01.png PNG24: -size 240x174 xc:'#402020' -fill '#603030' -stroke white -strokewidth 2 \
  -draw 'rectangle 1,1 238,108' -stroke none -fill white -font "$jp" -pointsize 18 \
  -annotate +16+36 'ゲームを終了しますか？' \
  -fill '#506070' -draw 'rectangle 0,110 99,141' -draw 'rectangle 0,142 99,173' \
  -fill '#c08020' -draw 'rectangle 100,110 199,141' -draw 'rectangle 100,142 199,173' \
  -fill white -annotate +30+133 'はい' -annotate +130+133 'はい' \
  -annotate +20+165 'いいえ' -annotate +120+165 'いいえ'
# The back-log window's parts: the scroll thumb (a column, x 0) and the range
# marker (x 24), 400 high so any band fits; then a row each for the return,
# voice, previous and next buttons, 64 x 32 per look: disabled, normal, under
# the pointer, active, active under the pointer.
log_args=(-fill '#ffd040' -draw 'rectangle 0,0 23,399' -fill '#40c0ff' -draw 'rectangle 24,0 31,399')
y=0
for label in '戻る' '声' '前' '次'; do
  x=40
  for look in '#505050' '#3060c0' '#60a0ff' '#c03030' '#ff6060'; do
    log_args+=(-fill "$look" -draw "rectangle $x,$((y + 1)) $((x + 63)),$((y + 30))"
               -fill white -annotate "+$((x + 18))+$((y + 23))" "$label")
    x=$((x + 64))
  done
  y=$((y + 32))
done
make logparts.png PNG32: -size 360x400 xc:none -font "$jp" -pointsize 18 "${log_args[@]}"
# The voice of the back-log scene's speaker, who has no voice flag: a rising tone.
sox -q -n -r 22050 -c 1 -b 16 "$out/Sound/02_00001.tmp.wav" synth 0.6 sine 440-880 vol 0.3
mv "$out/Sound/02_00001.tmp.wav" "$out/Sound/02_00001.wav"
# Sounds: four seconds of music (a chord of two sines, Ogg Vorbis) and a short
# chime (16-bit WAVE), made with sox and oggenc.
sound="$out/Sound"
mkdir -p "$sound"
sox -q -n -r 44100 -c 2 -b 16 "$sound/bgm01.tmp.wav" synth 4 sine 440 sine 660 gain -8
oggenc -Q -q 2 -o "$sound/bgm01.tmp" "$sound/bgm01.tmp.wav"
rm -f "$sound/bgm01.tmp.wav"
mv "$sound/bgm01.tmp" "$sound/bgm01.ogg"
sox -q -n -r 22050 -c 1 -b 16 "$sound/SEchime.tmp.wav" synth 0.3 sine 880 fade 0 0.3 0.2 gain -6
mv "$sound/SEchime.tmp.wav" "$sound/SEchime.wav"

# The movie scene: two seconds of ffmpeg's test picture (a moving counter)
# with a tone, as an MPEG-1 program stream.
movie="$out/Movie"
mkdir -p "$movie"
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=s=112x84:r=25:d=2 \
  -f lavfi -i sine=frequency=660:sample_rate=44100:d=2 \
  -c:v mpeg1video -q:v 5 -c:a mp2 -b:a 64k -f mpeg "$movie/demo01.tmp"
mv "$movie/demo01.tmp" "$movie/demo01.mpg"


# The GUI dialog: its panel, then four 60 x 32 button looks in a row below it
# ("yes" plain and lit, "no" plain and lit); and the buttons' hit picture,
# blue 1 for "yes" and blue 2 for "no".
make guibtn01.png PNG24: -size 240x132 xc:'#203040' -fill '#304860' -stroke white -strokewidth 2 \
  -draw 'rectangle 1,1 238,98' -stroke none \
  -fill '#607080' -draw 'rectangle 0,100 59,131' -fill '#ffd040' -draw 'rectangle 60,100 119,131' \
  -fill '#607080' -draw 'rectangle 120,100 179,131' -fill '#ff8060' -draw 'rectangle 180,100 239,131' \
  -fill white -draw 'rectangle 20,112 39,119' -draw 'rectangle 80,112 99,119' \
  -draw 'rectangle 145,108 154,123' -draw 'rectangle 205,108 214,123'
make guihit01.png PNG24: -size 120x32 xc:'#000001' -fill '#000002' -draw 'rectangle 60,0 119,31'

# The event map: a town map, its hit map (red 0x46 marks the park, green
# 0x80 the shopping street), a sheet of four character frames and the place
# markers that fly in.
make evmap01.png PNG24: -size 800x600 xc:'#d8c8a0' -fill '#70a860' -draw 'rectangle 90,320 230,450' \
  -fill '#a0a0b0' -draw 'rectangle 680,460 799,599' -fill '#8c7a5a' -draw 'rectangle 0,470 799,484'
make evhit01.png PNG24: -size 800x600 xc:black -fill '#460000' -draw 'rectangle 100,330 220,440' \
  -fill '#008000' -draw 'rectangle 690,470 790,590'
make evchr01.png PNG32: -size 192x64 xc:none \
  -fill '#2040e0' -draw 'rectangle 8,8 39,63' -fill '#4060ff' -draw 'rectangle 56,4 87,63' \
  -fill '#e07020' -draw 'rectangle 104,8 135,63' -fill '#ff9040' -draw 'rectangle 152,4 183,63'
make mppos999.png PNG32: -size 16x16 xc:none
make mppos001.png PNG24: -size 120x80 xc:'#e020e0' -fill white -draw 'rectangle 8,8 111,71' \
  -fill '#e020e0' -draw 'rectangle 16,16 103,63'
make mppos002.png PNG24: -size 120x80 xc:'#20c0c0'

# The battle field: a 4 x 4 map file (one 124-byte record per cell, the cell
# position in thirds, heights 0 and 1 in a chequer) and one diamond tile.
mkdir -p "$out/Dat"
le() {  # le BYTES VALUE: VALUE little-endian in BYTES bytes, as printf escapes
  local n=$1 v=$2 i s=""
  for ((i = 0; i < n; i++)); do s+=$(printf '\\x%02x' $(((v >> (8 * i)) & 255))); done
  printf '%s' "$s"
}
{
  printf "$(le 4 16)$(le 4 0)"
  for y in 0 1 2 3; do
    for x in 0 1 2 3; do
      printf "$(le 2 $((x * 3)))$(le 2 $((y * 3)))$(le 2 0)$(le 2 $(((x + y) % 2)))$(le 4 0)"
      head -c 112 /dev/zero
    done
  done
} > "$out/Dat/field.map.tmp"
mv "$out/Dat/field.map.tmp" "$out/Dat/field.map"
make tile01.png PNG32: -size 72x48 xc:none -fill '#8060c0' -draw 'polygon 36,0 71,18 71,30 36,47 0,30 0,18' \
  -fill '#c0a0ff' -draw 'polygon 36,0 71,18 36,35 0,18'

# The battle's units: a sheet of four 32 x 48 frames, one a facing (toward
# +x, -y, -x, +y), for the player's knight (blue) and the computer's soldier
# (red); a white band marks the side the figure faces.
unit_sheet() {  # unit_sheet NAME BODY LIGHT
  local name=$1 body=$2 light=$3 args=() f x
  for f in 0 1 2 3; do
    x=$((f * 32))
    args+=(-fill "$body" -draw "rectangle $((x + 8)),12 $((x + 23)),45"
           -fill "$light" -draw "circle $((x + 16)),8 $((x + 16)),2")
  done
  args+=(-fill white -draw 'rectangle 20,20 23,30' -draw 'rectangle 40,14 55,17'
         -draw 'rectangle 72,20 75,30' -draw 'rectangle 104,40 119,43')
  # The field keys the units' bodies with pure green, so the sheet's ground is
  # that green and its edges are drawn hard.
  make "$name" PNG32: -size 128x48 xc:'#00ff00' +antialias "${args[@]}"
}
unit_sheet unit01.png '#2050e0' '#a0c0ff'
unit_sheet unit02.png '#d02020' '#ffb0a0'
# The skill menu's labels: each 240 x 32 in three looks side by side (plain,
# under the pointer, as the header), one label a row: the command, skills,
# wait, attack, back, target and facing entries.  The rows the menu fills are
# copied to x 1440 of the same picture.
menu_args=()
y=0
for label in 'コマンド' 'スキル' '待機' '攻撃' '戻る' '目標を選ぶ' '向きを選ぶ'; do
  menu_args+=(-fill '#304060' -draw "rectangle 0,$((y + 1)) 239,$((y + 30))"
              -fill '#e0a020' -draw "rectangle 240,$((y + 1)) 479,$((y + 30))"
              -fill '#6a3080' -draw "rectangle 480,$((y + 1)) 719,$((y + 30))"
              -fill white -annotate "+16+$((y + 24))" "$label" -annotate "+256+$((y + 24))" "$label"
              -annotate "+496+$((y + 24))" "$label")
  y=$((y + 32))
done
make slgmenu01.png PNG32: -size 1680x576 xc:none -fill '#ff00ff' -draw 'rectangle 1440,0 1679,575' -font "$jp" -pointsize 20 "${menu_args[@]}"
# The battle's end: a win and a loss banner.
make btwin01.png PNG24: -size 320x80 xc:'#f0c020' -fill '#402000' -font "$jp" -pointsize 40 \
  -annotate +100+56 '勝利！'
make btlose01.png PNG24: -size 320x80 xc:'#303040' -fill white -font "$jp" -pointsize 40 \
  -annotate +100+56 '敗北…'
