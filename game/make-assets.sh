#!/usr/bin/env bash
# make-assets.sh OUT: generates the sample game's pictures, sounds, movie and
# battle map into OUT with ImageMagick, sox, oggenc and ffmpeg.  Each file is
# written under a temporary name and renamed, so an interrupted run never
# leaves half a file behind.
set -euo pipefail
out=$1
graph="$out/Graph"
sound="$out/Sound"
movie="$out/Movie"
dat="$out/Dat"
mkdir -p "$graph" "$sound" "$movie" "$dat"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
jp=IPAGothic
jpm=IPAMincho

make() {  # make NAME FORMAT-PREFIX convert-arguments...
  local name=$1 prefix=$2
  shift 2
  convert "$@" "$prefix$graph/$name.tmp"
  mv "$graph/$name.tmp" "$graph/$name"
}

# ---- Backgrounds (800 x 600) --------------------------------------------------

# The title: a dawn sky over hills and the town's roofs.
make bg_title.png PNG24: -size 800x600 gradient:'#24306e-#f0a868' \
  -fill '#ffe8a0' -draw 'circle 600,380 600,330' \
  -fill '#33583c' -draw 'ellipse 180,600 420,200 180,360' -draw 'ellipse 640,620 380,220 180,360' \
  -fill '#1e2a3a' -draw 'polygon 60,470 90,440 120,470' -draw 'rectangle 64,470 116,520' \
  -draw 'polygon 140,480 180,430 220,480' -draw 'rectangle 146,480 214,530' -draw 'rectangle 230,420 250,530' \
  -draw 'polygon 226,420 240,396 254,420'
# The title's name, drawn over the sky; clear around the letters.
make logo.png PNG32: -size 520x150 xc:none -font "$jpm" -pointsize 76 -fill '#10183080' \
  -annotate +34+96 '風の町の騎士' -fill white -stroke '#283c78' -strokewidth 2 -annotate +30+92 '風の町の騎士' \
  -stroke none -font "$jp" -pointsize 20 -fill '#fff0c8' -annotate +176+134 'Zorvelt sample game'
# A drifting cloud for the title's sky (its sprites move by their own scripts).
make cloud.png PNG32: -size 160x64 xc:none -fill '#ffffffd0' -draw 'ellipse 50,40 44,22 0,360' \
  -draw 'ellipse 96,30 50,28 0,360' -draw 'ellipse 126,42 32,18 0,360'

# The town square on the first day.
make bg_town.png PNG24: -size 800x600 gradient:'#78b4ec-#d8ecfa' \
  -fill '#c8b088' -draw 'rectangle 0,400 799,599' -fill '#b0956c' -draw 'polygon 300,599 500,599 430,400 370,400' \
  -fill '#e8d8b0' -draw 'rectangle 40,250 220,400' -draw 'rectangle 580,230 770,400' \
  -fill '#b04830' -draw 'polygon 20,250 130,170 240,250' -draw 'polygon 560,230 675,150 790,230' \
  -fill '#6a8cc0' -draw 'rectangle 80,290 120,330' -draw 'rectangle 150,290 190,330' \
  -draw 'rectangle 610,270 650,310' -draw 'rectangle 700,270 740,310' \
  -fill '#704a30' -draw 'rectangle 110,350 150,400' -draw 'rectangle 655,350 695,400' \
  -fill '#8a8a8a' -draw 'rectangle 396,200 404,400' -fill '#3c70c8' -draw 'polygon 404,200 470,220 404,240'
# The park: grass, a path and round trees.
make bg_park.png PNG24: -size 800x600 gradient:'#88c4f0-#e0f0fa' \
  -fill '#58a048' -draw 'rectangle 0,360 799,599' -fill '#d8c090' -draw 'polygon 330,599 470,599 420,360 380,360' \
  -fill '#6b4a2a' -draw 'rectangle 112,250 128,380' -draw 'rectangle 652,230 668,370' -draw 'rectangle 532,290 544,380' \
  -fill '#2f7a34' -draw 'circle 120,230 120,160' -draw 'circle 660,210 660,135' -draw 'circle 538,270 538,222' \
  -fill '#3f9444' -draw 'circle 100,210 100,180' -draw 'circle 640,190 640,160'
# Home: the room with a bookshelf, a window and a framed picture.
make bg_room.png PNG24: -size 800x600 xc:'#d8c8a8' \
  -fill '#8a6a48' -draw 'rectangle 0,430 799,599' -fill '#6e5236' -draw 'rectangle 0,426 799,434' \
  -fill '#90c8f0' -draw 'rectangle 70,90 250,250' -fill none -stroke '#6e5236' -strokewidth 8 \
  -draw 'rectangle 70,90 250,250' -draw 'line 160,90 160,250' -stroke none \
  -fill '#704a30' -draw 'rectangle 560,120 760,430' -fill '#5a3a24' -draw 'rectangle 574,134 746,210' \
  -draw 'rectangle 574,224 746,300' -draw 'rectangle 574,314 746,416' \
  -fill '#b03030' -draw 'rectangle 584,150 600,210' -fill '#3050a0' -draw 'rectangle 604,144 620,210' \
  -fill '#d0a030' -draw 'rectangle 624,156 642,210' -fill '#308050' -draw 'rectangle 590,240 610,300' \
  -fill '#a04080' -draw 'rectangle 614,236 630,300' -fill '#5a3a24' -draw 'rectangle 272,76 532,286' \
  -fill '#e8e0cc' -draw 'rectangle 280,84 524,278'
# The shopping street: awnings and shop windows.
make bg_shop.png PNG24: -size 800x600 gradient:'#80b8ec-#dceefa' \
  -fill '#b8a890' -draw 'rectangle 0,420 799,599' \
  -fill '#e0d0b8' -draw 'rectangle 0,180 390,420' -draw 'rectangle 430,160 799,420' \
  -fill '#d04040' -draw 'polygon 0,240 390,240 370,290 20,290' -fill '#3c8c50' -draw 'polygon 430,230 799,230 780,280 450,280' \
  -fill '#f0f0f0' -draw 'rectangle 60,240 100,290' -draw 'rectangle 180,240 220,290' -draw 'rectangle 300,240 340,290' \
  -draw 'rectangle 500,230 540,280' -draw 'rectangle 620,230 660,280' -draw 'rectangle 740,230 780,280' \
  -fill '#a8d0e8' -draw 'rectangle 40,310 180,400' -draw 'rectangle 470,300 620,400' \
  -fill '#704a30' -draw 'rectangle 240,320 320,420' -draw 'rectangle 660,310 740,420'
# The evening sky of the endings, with a few stars.
make bg_night.png PNG24: -size 800x600 gradient:'#0c1434-#4a3a6a' \
  -fill '#fff8d0' -draw 'circle 120,80 120,78' -draw 'circle 300,140 300,138' -draw 'circle 520,60 520,58' \
  -draw 'circle 700,120 700,117' -draw 'circle 640,260 640,258' -draw 'circle 200,240 200,238' \
  -fill '#f8f0c0' -draw 'circle 690,70 690,40' -fill '#0c1434' -draw 'circle 705,62 705,36' \
  -fill '#1a2230' -draw 'rectangle 0,470 799,599' -draw 'polygon 80,470 140,420 200,470' \
  -draw 'polygon 560,470 630,410 700,470'

# ---- The message window and its buttons ---------------------------------------

# The window: 760 x 150, dark and half clear, with a light frame.
make msgwin.png PNG32: -size 760x150 xc:none -fill '#0e1838d8' -stroke '#a8c0ff' -strokewidth 2 \
  -draw 'roundrectangle 1,1 758,148 10,10'
# The key-wait mark drawn after a page's text: a small yellow triangle.
# The buttons along the window's top edge: seven buttons of 52 x 22, each a
# row of eight looks (state 0, 1, 2, 3; plain and under the pointer):
# unavailable, available, switched on.
btn_args=()
y=0
for label in 'ログ' 'オート' 'スキップ' 'セーブ' 'ロード' 'Ｑセーブ' 'Ｑロード'; do
  for look in 0 1 2 3 4 5 6 7; do
    x=$((look * 52))
    case $look in
      0|1) fill='#28304a'; ink='#707890' ;;
      2) fill='#1c2c5c'; ink='#d8e4ff' ;;
      3) fill='#4868c8'; ink='#ffffff' ;;
      *) fill='#c89020'; ink='#ffffff' ;;
    esac
    btn_args+=(-fill "$fill" -draw "roundrectangle $((x + 1)),$((y + 1)) $((x + 50)),$((y + 20)) 5,5"
               -fill "$ink" -annotate "+$((x + 4))+$((y + 16))" "$label")
  done
  y=$((y + 22))
done
make sysbtn.png PNG32: -size 416x154 xc:none -font "$jp" -pointsize 11 "${btn_args[@]}"
# Their hit picture: button i is blue 4 x (i + 1).
hit_args=()
for i in 0 1 2 3 4 5 6; do
  hit_args+=(-fill "$(printf '#0000%02x' $((4 * (i + 1))))" -draw "rectangle $((i * 52)),0 $((i * 52 + 51)),21")
done
make sysbthit.png PNG24: -size 364x22 xc:black "${hit_args[@]}"

# The story's faces: three 96 x 96 faces a row.  Aoi (face01) smiling,
# surprised and worried under brown hair; Mio (face02) under black hair with
# a red ribbon.
face() {  # face NAME HAIR RIBBON
  local name=$1 hair=$2 ribbon=$3
  make "$name" PNG24: -size 288x96 xc:'#f4d0b0' -fill "$hair" -draw 'rectangle 0,0 287,22' \
    -draw 'rectangle 0,0 10,95' -draw 'rectangle 86,0 106,95' -draw 'rectangle 182,0 202,95' -draw 'rectangle 278,0 287,95' \
    -fill "$ribbon" -draw 'polygon 70,4 86,14 70,24' -draw 'polygon 166,4 182,14 166,24' -draw 'polygon 262,4 278,14 262,24' \
    -fill '#202020' -draw 'circle 32,44 32,49' -draw 'circle 64,44 64,49' \
    -draw 'circle 128,44 128,50' -draw 'circle 160,44 160,50' \
    -draw 'rectangle 218,43 234,46' -draw 'rectangle 250,43 266,46' \
    -fill none -stroke '#a03030' -strokewidth 3 -draw 'arc 36,58 60,74 0,180' \
    -draw 'circle 144,68 144,74' -draw 'arc 228,66 256,80 180,360'
}
face face01.png '#6a3a18' '#6a3a18'
face face02.png '#181820' '#d02030'

# ---- The title's menu, the choices, the quit question -------------------------

# The title menu: a panel with four rows (new game, load, settings, quit)
# and below it the frame that lights the row under the pointer.
make titlemenu.png PNG32: -size 260x244 xc:none -fill '#101a3aec' -stroke '#a8c0ff' -strokewidth 2 \
  -draw 'roundrectangle 1,1 258,197 8,8' -stroke none -fill white -font "$jp" -pointsize 24 \
  -annotate +78+38 'はじめから' -annotate +78+86 'つづきから' -annotate +106+134 '設定' -annotate +106+182 '終了' \
  -fill '#ffd04050' -stroke '#ffd040' -strokewidth 3 -draw 'roundrectangle 6,204 253,240 6,6'
# The first day's choice: its two answers, and the frame of the lit one.
make choice01.png PNG32: -size 440x176 xc:none -fill '#101a3af4' -stroke '#a8c0ff' -strokewidth 2 \
  -draw 'roundrectangle 1,1 438,119 8,8' -stroke none -fill white -font "$jp" -pointsize 24 \
  -annotate +92+44 '葵と公園へ行く' -annotate +104+98 '家で本を読む' \
  -fill '#ffd04050' -stroke '#ffd040' -strokewidth 3 -draw 'roundrectangle 6,124 433,172 6,6'
# The quit question of pop-up menu 1: its panel, then each answer's normal and
# lit look side by side.
make popup01.png PNG24: -size 240x174 xc:'#402020' -fill '#603030' -stroke white -strokewidth 2 \
  -draw 'rectangle 1,1 238,108' -stroke none -fill white -font "$jp" -pointsize 18 \
  -annotate +16+36 'ゲームを終了しますか？' \
  -fill '#506070' -draw 'rectangle 0,110 99,141' -draw 'rectangle 0,142 99,173' \
  -fill '#c08020' -draw 'rectangle 100,110 199,141' -draw 'rectangle 100,142 199,173' \
  -fill white -annotate +30+133 'はい' -annotate +130+133 'はい' \
  -annotate +20+165 'いいえ' -annotate +120+165 'いいえ'

# ---- The settings window ------------------------------------------------------

# The panel (520 x 400) with its row labels; below it the button looks, each
# 92 x 34 in three looks side by side (plain, under the pointer, chosen).
make config.png PNG32: -size 520x400 xc:none -fill '#101a3a' -stroke '#a8c0ff' -strokewidth 2 \
  -draw 'roundrectangle 1,1 518,398 10,10' -stroke none -fill '#ffe8a0' -font "$jp" -pointsize 26 \
  -annotate +214+42 '設定' -fill white -pointsize 20 \
  -annotate +24+96 '文字の速さ' -annotate +24+156 '音楽' -annotate +24+216 '効果音' -annotate +24+276 '声' \
  -annotate +24+336 '画面'
cfg_args=()
y=0
for label in '遅い' '普通' '速い' '瞬間' '－' '＋' 'ウィンドウ' '全画面' '戻る'; do
  for look in 0 1 2; do
    x=$((look * 92))
    case $look in
      0) fill='#26345e' ;;
      1) fill='#4868c8' ;;
      2) fill='#c89020' ;;
    esac
    cfg_args+=(-fill "$fill" -draw "roundrectangle $((x + 1)),$((y + 1)) $((x + 90)),$((y + 32)) 6,6"
               -fill white -pointsize $(( ${#label} > 3 ? 15 : 18 )) \
               -annotate "+$((x + 46 - ${#label} * (${#label} > 3 ? 15 : 18) / 2))+$((y + 23))" "$label")
  done
  y=$((y + 34))
done
# The volume bars: a dark trough and the filled part, 160 x 14.
cfg_args+=(-fill '#0a0e20' -draw "rectangle 0,$y 159,$((y + 13))" -fill '#58c070' -draw "rectangle 160,$y 319,$((y + 13))")
make cfgparts.png PNG32: -size 400x$((y + 14)) xc:none -font "$jp" -pointsize 18 "${cfg_args[@]}"

# The back-log window's parts: the scroll thumb (a column, x 0) and the range
# marker (x 24), 400 high so any band fits; then a row each for the return,
# voice, previous and next buttons, 64 x 32 per look: disabled, normal, under
# the pointer, active, active under the pointer.
log_args=(-fill '#ffd040' -draw 'rectangle 0,0 23,399' -fill '#40c0ff' -draw 'rectangle 24,0 31,399')
y=0
for label in '戻る' '声' '前' '次'; do
  x=40
  for look in '#505050' '#3060c0' '#60a0ff' '#c03030' '#ff6060'; do
    log_args+=(-fill "$look" -draw "roundrectangle $x,$((y + 1)) $((x + 63)),$((y + 30)) 6,6"
               -fill white -annotate "+$((x + 32 - ${#label} * 9))+$((y + 23))" "$label")
    x=$((x + 64))
  done
  y=$((y + 32))
done
make logparts.png PNG32: -size 360x400 xc:none -font "$jp" -pointsize 18 "${log_args[@]}"

# ---- Saves and loads ----------------------------------------------------------

# The save and load screens: a backdrop with the heading, three slot rows and
# the quick-save row (620 x 108 each, a box for the thumbnail at their left),
# and the frame that lights the row under the pointer.
slot_rows=()
for i in 0 1 2 3; do
  y=$((76 + i * 118))
  slot_rows+=(-fill '#18244ee8' -stroke '#a8c0ff' -strokewidth 2 -draw "roundrectangle 90,$y 709,$((y + 107)) 8,8"
              -stroke none -fill '#000000' -draw "rectangle 102,$((y + 11)) 215,$((y + 96))")
done
for mode in save load; do
  title=$([ $mode = save ] && echo 'セーブ' || echo 'ロード')
  make "${mode}back.png" PNG24: -size 800x600 gradient:'#0c1230-#283a6e' "${slot_rows[@]}" \
    -fill '#ffe8a0' -font "$jp" -pointsize 30 -annotate +90+52 "$title" \
    -fill '#a8b4d8' -pointsize 16 -annotate +474+52 '右クリックか Esc で戻る'
done
make slotsel.png PNG32: -size 620x108 xc:none -fill '#ffd04030' -stroke '#ffd040' -strokewidth 3 \
  -draw 'roundrectangle 2,2 617,105 8,8'

# ---- The name entry -----------------------------------------------------------

make namebox.png PNG32: -size 480x170 xc:none -fill '#101a3a' -stroke '#a8c0ff' -strokewidth 2 \
  -draw 'roundrectangle 1,1 478,168 10,10' -stroke none -fill '#ffe8a0' -font "$jp" -pointsize 22 \
  -annotate +24+40 'あなたの名前を入れてください' -fill '#0a0e20' -draw 'rectangle 40,66 439,106' \
  -fill '#a8b4d8' -pointsize 16 -annotate +24+148 'Return で決定（何も入れなければ「ケン」）'

# ---- Title cards and the ending's medal ----------------------------------------

make card_day2.png PNG32: -size 400x120 xc:none -font "$jpm" -pointsize 64 -fill '#10183080' \
  -annotate +84+86 '二日目' -fill white -annotate +80+82 '二日目'
make card_end.png PNG32: -size 400x120 xc:none -font "$jpm" -pointsize 64 -fill '#00000080' \
  -annotate +84+86 'おわり' -fill '#ffe8a0' -annotate +80+82 'おわり'
# The medal the town gives the knight: gold, with a blue star.
make medal.png PNG32: -size 128x128 xc:none -fill '#d8a820' -draw 'circle 64,64 64,4' \
  -fill '#f8d858' -draw 'circle 64,64 64,14' \
  -fill '#2850c8' -draw 'polygon 64,24 74,52 104,52 80,70 89,98 64,81 39,98 48,70 24,52 54,52'

# ---- The event map of the second day ------------------------------------------

# A town map (the park at the left, the shopping street at the lower
# right, both inside the frame), its hit map (red 0x46 the park, green 0x80 the shopping street),
# the two characters' frames (at rest and pointed at) and the place markers
# that fly in.
make evmap01.png PNG24: -size 800x600 xc:'#d8c8a0' -fill '#70a860' -draw 'rectangle 90,320 230,450' \
  -fill '#a0a0b0' -draw 'rectangle 600,440 760,575' -fill '#8c7a5a' -draw 'rectangle 0,470 799,484' \
  -draw 'rectangle 390,0 404,599' -fill '#b04830' -draw 'rectangle 300,120 360,170' -draw 'rectangle 440,90 520,150' \
  -fill '#3060a0' -font "$jp" -pointsize 28 -annotate +24+48 '二日目 ― どこへ行こう？' \
  -fill '#403020' -pointsize 20 -annotate +118+310 '公園' -annotate +650+430 '商店街'
make evhit01.png PNG24: -size 800x600 xc:black -fill '#460000' -draw 'rectangle 100,330 220,440' \
  -fill '#008000' -draw 'rectangle 610,450 750,565'
make evchr01.png PNG32: -size 192x64 xc:none \
  -fill '#2040e0' -draw 'rectangle 8,8 39,63' -fill '#4060ff' -draw 'rectangle 56,4 87,63' \
  -fill '#e07020' -draw 'rectangle 104,8 135,63' -fill '#ff9040' -draw 'rectangle 152,4 183,63'
make mppos999.png PNG32: -size 16x16 xc:none
make mppos001.png PNG24: -size 120x80 xc:'#e020e0' -fill white -draw 'rectangle 8,8 111,71' \
  -fill '#e020e0' -font "$jp" -pointsize 22 -annotate +38+48 '公園'
make mppos002.png PNG24: -size 120x80 xc:'#20c0c0' -fill white -font "$jp" -pointsize 22 -annotate +27+48 '商店街'

# ---- The battle ---------------------------------------------------------------

# The field: a 4 x 4 map file (one 124-byte record per cell, the cell
# position in thirds, heights 0 and 1 in a chequer) and one diamond tile.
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
} > "$dat/field.map.tmp"
mv "$dat/field.map.tmp" "$dat/field.map"
make tile01.png PNG32: -size 72x48 xc:none -fill '#8060c0' -draw 'polygon 36,0 71,18 71,30 36,47 0,30 0,18' \
  -fill '#c0a0ff' -draw 'polygon 36,0 71,18 36,35 0,18'
# The battle's backdrop: the park at dusk behind the field.
make bg_battle.png PNG24: -size 800x600 gradient:'#30406a-#c07850' \
  -fill '#28482c' -draw 'rectangle 0,470 799,599' -fill '#1c3a20' -draw 'circle 80,470 80,380' -draw 'circle 730,460 730,370'

# The units: a sheet of four 32 x 48 frames, one a facing (toward +x, -y, -x,
# +y), for the player's knight (blue) and the bandit (red); a white band
# marks the side the figure faces.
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
# copied to x 1440 of the same picture; that column stays clear until then, so
# a row shown before it is filled shows nothing.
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
make slgmenu01.png PNG32: -size 1680x576 xc:none -font "$jp" -pointsize 20 "${menu_args[@]}"
# The battle's end: a win and a loss banner.
make btwin01.png PNG24: -size 320x80 xc:'#f0c020' -fill '#402000' -font "$jp" -pointsize 40 \
  -annotate +100+56 '勝利！'
make btlose01.png PNG24: -size 320x80 xc:'#303040' -fill white -font "$jp" -pointsize 40 \
  -annotate +100+56 '敗北…'
# How to play the battle, shown above the field while it is the player's turn.
make bthelp.png PNG32: -size 420x64 xc:none -fill '#101a3ad0' -draw 'roundrectangle 0,0 419,63 8,8' \
  -fill white -font "$jp" -pointsize 15 -annotate +12+24 '青の騎士：光るマスをクリックして移動、' \
  -annotate +12+48 '「攻撃」（または A）→ 赤の山賊 → 向きをクリック'

# ---- Sounds -------------------------------------------------------------------

# Music: three short loops of plucked notes over a soft chord (Ogg Vorbis).
tune() {  # tune NAME SECONDS-PER-NOTE CHORD NOTES...
  local name=$1 len=$2 chord=$3 n i=0 parts=()
  shift 3
  for n in "$@"; do
    sox -q -n -r 44100 -c 2 -b 16 "$tmp/$name-$i.wav" synth "$len" pluck "$n" gain -10
    parts+=("$tmp/$name-$i.wav")
    i=$((i + 1))
  done
  sox -q "${parts[@]}" "$tmp/$name-melody.wav"
  local total
  total=$(soxi -D "$tmp/$name-melody.wav")
  sox -q -n -r 44100 -c 2 -b 16 "$tmp/$name-pad.wav" synth "$total" sine $chord gain -22
  sox -q -m "$tmp/$name-melody.wav" "$tmp/$name-pad.wav" "$tmp/$name.wav"
  oggenc -Q -q 2 -o "$sound/$name.tmp" "$tmp/$name.wav"
  mv "$sound/$name.tmp" "$sound/$name.ogg"
}
tune bgm_title 0.4 'E3' E4 G4 B4 E5 D5 B4 G4 A4 B4 G4 E4 D4 E4 G4 B4 E5
tune bgm_town 0.3 'C3' C5 E5 G5 E5 F5 A5 G5 E5 D5 F5 E5 C5 D5 E5 C5 G4
tune bgm_battle 0.18 'A2' A4 A4 C5 A4 D5 C5 A4 G4 A4 A4 E5 D5 C5 A4 G4 E4 A4 A4 C5 E5

# The menus' sounds: the pointer moves onto an item, a decision, a cancel.
sox -q -n -r 22050 -c 1 -b 16 "$sound/SEcmove.tmp.wav" synth 0.05 sine 1200 fade 0 0.05 0.03 gain -12
mv "$sound/SEcmove.tmp.wav" "$sound/SEcmove.wav"
sox -q -n -r 22050 -c 1 -b 16 "$sound/SEok.tmp.wav" synth 0.15 sine 880-1320 fade 0 0.15 0.08 gain -8
mv "$sound/SEok.tmp.wav" "$sound/SEok.wav"
sox -q -n -r 22050 -c 1 -b 16 "$sound/SEcancel.tmp.wav" synth 0.15 sine 660-440 fade 0 0.15 0.08 gain -8
mv "$sound/SEcancel.tmp.wav" "$sound/SEcancel.wav"
# A chime for a quick save, and the blow of the battle.
sox -q -n -r 22050 -c 1 -b 16 "$sound/SEchime.tmp.wav" synth 0.3 sine 880 fade 0 0.3 0.2 gain -6
mv "$sound/SEchime.tmp.wav" "$sound/SEchime.wav"

# Voices: Aoi (character 1) and Mio (character 2), short rising and falling
# tones standing in for speech.
voice() {  # voice NAME SECONDS FROM-TO
  sox -q -n -r 22050 -c 1 -b 16 "$sound/$1.tmp.wav" synth "$2" sine "$3" tremolo 9 40 fade 0 "$2" 0.1 vol 0.3
  mv "$sound/$1.tmp.wav" "$sound/$1.wav"
}
voice 01_00001 0.5 660-880
voice 01_00002 0.4 700-520
voice 01_00003 0.6 600-760
voice 01_00004 0.5 820-600
voice 01_00005 0.6 560-840
voice 01_00006 0.5 760-560
voice 02_00001 0.5 420-560
voice 02_00002 0.5 520-400

# ---- The movie ----------------------------------------------------------------

# The old book's picture that comes alive: the wind knight rides over the
# hills under a moving sun, two seconds with the call of his horn, as an
# MPEG-1 program stream.
convert -size 240x180 gradient:'#f0d8a0-#d08858' -fill '#5a7a40' -draw 'ellipse 60,190 120,50 180,360' \
  -draw 'ellipse 200,200 110,60 180,360' PNG24:"$tmp/page.png"
convert -size 40x44 xc:none -fill '#303848' -draw 'rectangle 8,16 30,30' -draw 'rectangle 10,30 14,44' \
  -draw 'rectangle 24,30 28,44' -draw 'circle 20,10 20,4' -fill '#c0c8d8' -draw 'line 30,6 38,24' PNG32:"$tmp/knight.png"
convert -size 26x26 xc:none -fill '#fff0a0' -draw 'circle 13,13 13,2' PNG32:"$tmp/sun.png"
sox -q -n -r 44100 -c 2 -b 16 "$tmp/horn.wav" synth 2 sine 392 sine 587 tremolo 3 30 gain -12
ffmpeg -nostdin -loglevel error -y -loop 1 -i "$tmp/page.png" -loop 1 -i "$tmp/sun.png" -loop 1 -i "$tmp/knight.png" \
  -i "$tmp/horn.wav" -filter_complex \
  "[0][1]overlay=x='20+t*70':y='60-t*16'[a];[a][2]overlay=x='-40+t*140':y='112-10*abs(sin(t*8))',format=yuv420p[v]" \
  -map '[v]' -map 3 -t 2 -r 25 -c:v mpeg1video -q:v 4 -c:a mp2 -b:a 64k -f mpeg "$movie/legend01.tmp"
mv "$movie/legend01.tmp" "$movie/legend01.mpg"
