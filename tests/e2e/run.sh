#!/usr/bin/env bash
# End to end through a real X server: the game runs under Xvfb and is driven
# with real input (xdotool), as a player would.
#  1. At 1280x720 and at 1024x600: the hoe reaches cells in every direction
#     of the field (the outermost sand cells of eight directions); every
#     control is inside the window and no bar control covers a cell.
#  2. After a resize to 1920x1080 the same holds.
#  3. The saved game comes back; space ends the day.
#  4. Buying seeds in the shop, taking them from the backpack and sowing.
#  5. A new player's training: the tutorial's cards from hoe, water, the
#     empty battery and the next day to the first seeds and sowing, the
#     month played out by hand, the results with the name typed in, and the
#     records table in order below an earlier record.
# Usage: run.sh path/to/sotka
# With SOTKA_E2E=FILE the game keeps FILE up to date with the window size,
# every cell's window position and type, and every control's box:
#   window W H
#   cell X Y PX PY TYPE
#   widget NAME X Y W H TOP KIND BAR
set -euo pipefail
sotka="${1:?usage: run.sh path/to/sotka}"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (scripts/packages.txt installs it)" >&2; exit 1; }
done

work="$(mktemp -d)"
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "e2e: FAIL: $*" >&2
  echo "--- game output ---" >&2
  cat "$work"/err*.txt >&2 2>/dev/null || true
  [ -n "${pos:-}" ] && [ -f "$pos" ] && { echo "--- positions ---" >&2; grep -v '^cell' "$pos" >&2; }
  exit 1
}

# A display number nobody uses.
display=""
for n in $(seq 90 190); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free X display"
Xvfb "$display" -screen 0 2200x1300x24 -nolisten tcp >"$work/xvfb.txt" 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb did not start on $display"

export SDL_AUDIODRIVER=dummy
here="$(cd "$(dirname "$0")" && pwd)"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/lsan.supp:print_suppressions=0}"

# start_game RUN DATADIR W H [ARGS...]: sets game_pid, window, pos.
start_game() {
  local run="$1"
  export SOTKA_DATA_DIR="$2"
  pos="$work/pos$run.txt"
  # The window opens on the menu; this test plays fast time straight away
  # unless ARGS name another scene (the last --scene counts).
  SOTKA_E2E="$pos" "$sotka" --scene 3 --width "$3" --height "$4" "${@:5}" >"$work/out$run.txt" 2>"$work/err$run.txt" &
  game_pid=$!
  for _ in $(seq 150); do [ -f "$pos" ] && grep -q '^cell 0 0 ' "$pos" && break; sleep 0.1; done
  grep -q '^cell 0 0 ' "$pos" 2>/dev/null || fail "the game wrote no cell positions"
  window="$(xdotool search --sync --limit 1 --pid "$game_pid" 2>/dev/null | head -1)"
  [ -n "$window" ] || fail "no window of the game"
  [ "$(xdotool getwindowname "$window")" = "Сотка" ] || fail "window title: $(xdotool getwindowname "$window")"
  read -r cx cy < <(cell_at 0 0)
  # Without a window manager the pointer decides the keyboard focus.
  xdotool mousemove --window "$window" "$cx" "$cy"
  sleep 0.3
}

stop_game() {
  kill -TERM "$game_pid"
  local rc=0
  wait "$game_pid" || rc=$?
  game_pid=""
  [ "$rc" -eq 0 ] || fail "the game exited with $rc"
}

cell_at() { awk -v x="$1" -v y="$2" '$1=="cell" && $2==x && $3==y {print $4, $5; exit}' "$pos"; }
cell_type() { awk -v x="$1" -v y="$2" '$1=="cell" && $2==x && $3==y {print $6; exit}' "$pos"; }
widget() { awk -v n="$1" '$1=="widget" && $2==n {print $3, $4, $5, $6; exit}' "$pos"; }

click_at() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.15
  xdotool click 1
  sleep 0.35
}

click_widget() {
  local box
  # A control takes clicks again once the running action has ended.
  for _ in $(seq 50); do box="$(widget "$1")"; [ -n "$box" ] && break; sleep 0.1; done
  [ -n "$box" ] || fail "no control named $1 on screen"
  read -r x y w h <<<"$box"
  click_at $((x + w / 2)) $((y + h / 2))
}

# The outermost sand cell in each of eight directions from the centre.
extreme_sand_cells() {
  awk '$1=="cell" && $2==0 && $3==0 {cx=$4; cy=$5}
       $1=="cell" && $6==1 {n++; X[n]=$2; Y[n]=$3; PX[n]=$4; PY[n]=$5}
       END {
         split("1 0|-1 0|0 1|0 -1|1 1|1 -1|-1 1|-1 -1", dirs, "|");
         for (d in dirs) {
           split(dirs[d], v, " "); best=-1e9; bi=0;
           for (i=1; i<=n; i++) { s=(PX[i]-cx)*v[1]+(PY[i]-cy)*v[2]; if (s>best) {best=s; bi=i} }
           if (bi) print X[bi], Y[bi];
         }
       }' "$pos" | sort -u
}

# Every control inside the window; no control of an edge bar over a cell.
check_layout() {
  local what="$1"
  awk -v what="$what" '
    $1=="window" {W=$2; H=$3}
    $1=="cell" {n++; PX[n]=$4; PY[n]=$5; if ($2==1 && $3==0) ux=$4; if ($2==0 && $3==0) ox=$4}
    $1=="widget" {m++; N[m]=$2; X[m]=$3; Y[m]=$4; WW[m]=$5; HH[m]=$6; BAR[m]=$9}
    END {
      r=(ux-ox)*0.45; bad=0;
      for (j=1; j<=m; j++) {
        if (X[j] < 0 || Y[j] < 0 || X[j]+WW[j] > W+1 || Y[j]+HH[j] > H+1) {
          printf "%s: %s (%d,%d %dx%d) leaves the %dx%d window\n", what, N[j], X[j], Y[j], WW[j], HH[j], W, H; bad=1 }
        if (BAR[j] != 1) continue;
        for (i=1; i<=n; i++) {
          dx = PX[i] < X[j] ? X[j]-PX[i] : (PX[i] > X[j]+WW[j] ? PX[i]-X[j]-WW[j] : 0);
          dy = PY[i] < Y[j] ? Y[j]-PY[i] : (PY[i] > Y[j]+HH[j] ? PY[i]-Y[j]-HH[j] : 0);
          if (dx*dx + dy*dy < r*r) { printf "%s: %s covers the cell at %d,%d\n", what, N[j], PX[i], PY[i]; bad=1; break }
        }
      }
      exit bad
    }' "$pos" || fail "layout at $what"
  grep -q '^widget .* 1$' "$pos" || fail "$what: no edge bar controls on screen"
}

hoe_everywhere() {
  local size="$1"
  xdotool key 1
  sleep 0.2
  mapfile -t targets < <(extreme_sand_cells)
  [ "${#targets[@]}" -ge 6 ] || fail "$size: found only ${#targets[@]} target cells"
  for t in "${targets[@]}"; do
    read -r x y <<<"$t"
    read -r px py < <(cell_at "$x" "$y")
    click_at "$px" "$py"
  done
  sleep 1
  for t in "${targets[@]}"; do
    read -r x y <<<"$t"
    [ "$(cell_type "$x" "$y")" = "2" ] || fail "$size: the hoe did not reach the cell $x,$y (type $(cell_type "$x" "$y"))"
  done
  echo "e2e: $size: the hoe reached ${#targets[@]} cells in every direction"
}

# 1. Two window sizes, a new game each.
start_game 1 "$work/data1" 1280 720
check_layout "1280x720"
hoe_everywhere "1280x720"
# 2. A resize keeps every control on screen.
xdotool windowsize --sync "$window" 1920 1080
for _ in $(seq 50); do grep -q '^window 1920 1080' "$pos" && break; sleep 0.1; done
grep -q '^window 1920 1080' "$pos" || fail "the game did not follow the resize to 1920x1080"
sleep 0.5
check_layout "1920x1080 after a resize"
stop_game

start_game 2 "$work/data2" 1024 600
check_layout "1024x600"
hoe_everywhere "1024x600"
stop_game

# 3. The saved game comes back; space ends the day.
save="$work/data1/saves/save-2.txt"
[ -f "$save" ] || fail "no save"
current_day() { grep -o '"currentDay":-\?[0-9]*' "$save" | cut -d: -f2; }
field_string() { grep -o '"tilesData":"[A-Z]*"' "$save" | cut -d'"' -f4; }
tiles_before="$(field_string)"
day_before="$(current_day)"
start_game 3 "$work/data1" 1280 720
xdotool key space
sleep 2.5
stop_game
[ "${tiles_before:0:2}" = "$(field_string | cut -c1-2)" ] || fail "the field was lost on reload"
day_after="$(current_day)"
# On a month's last day the next day is the first of a new month.
[ "$day_after" -eq $((day_before + 1)) ] || [ "$day_after" -eq 0 ] ||
  fail "space should end the day: day $day_before became $day_after"
echo "e2e: space ended day $day_before, now day $day_after"

# 4. Buy seeds, take them from the backpack and sow a hoed cell.
start_game 4 "$work/data1" 1280 720
coins_before="$(grep -o '"money":[0-9]*' "$save" | cut -d: -f2)"
xdotool key 1
sleep 0.2
read -r px py < <(cell_at 0 0)
click_at "$px" "$py"
sleep 0.8
[ "$(cell_type 0 0)" = "2" ] || fail "the centre cell should be soil before sowing"
click_widget SeedShopButton
click_widget BuyButton
xdotool key Escape
sleep 0.3
click_widget Backpack
seed="$(awk '$1=="widget" && $7=="BackpackPanel" && $8==4 {print $2; exit}' "$pos")"
[ -n "$seed" ] || fail "no seed in the backpack after buying"
click_widget "$seed"
read -r px py < <(cell_at 0 0)
click_at "$px" "$py"
sleep 1.2
stop_game
coins_after="$(grep -o '"money":[0-9]*' "$save" | cut -d: -f2)"
[ "$coins_after" -lt "$coins_before" ] || fail "buying seeds should cost coins: $coins_before became $coins_after"
sown="$(field_string | cut -c1-2)"
case "$sown" in
  AC|AB) fail "the hoed cell should hold a seed, it holds $sown" ;;
esac
echo "e2e: bought seeds for $((coins_before - coins_after)) coins and sowed the centre cell ($sown)"
# 5. The training, as a new player plays it.
# The control NAME inside the top-level panel TOP, if it is on screen.
widget_in() { awk -v t="$1" -v n="$2" '$1=="widget" && $7==t && $2==n {print $3, $4, $5, $6; exit}' "$pos"; }
click_in() {
  local box
  for _ in $(seq 50); do box="$(widget_in "$1" "$2")"; [ -n "$box" ] && break; sleep 0.1; done
  [ -n "$box" ] || fail "no control $2 of $1 on screen"
  read -r x y w h <<<"$box"
  click_at $((x + w / 2)) $((y + h / 2))
}
card_shown() { grep -q "^widget [^ ]* [0-9-]* [0-9-]* [0-9]* [0-9]* $1 " "$pos"; }
expect_card() {
  for _ in $(seq 30); do card_shown "$1" && return 0; sleep 0.1; done
  fail "the tutorial should show $1"
}
saved() { grep -o "\"$1\":-\?[0-9]*" "$work/data5/saves/save-1.txt" | cut -d: -f2; }
mkdir -p "$work/data5"
# An earlier run's record, ahead of this one.
cat >"$work/data5/prefs.json" <<'JSON'
{"floats": {}, "ints": {"recordsAmount": 1, "0cropsCollected": 999, "0sessionTime": 61},
 "strings": {"0name": "Earlier", "0dateTime": "1.1.2026"}}
JSON
start_game 5 "$work/data5" 1280 720 --scene 1
expect_card StepWelcome
click_in StepWelcome Next
expect_card StepHoe
xdotool key 1
sleep 0.2
read -r px py < <(cell_at 0 0)
click_at "$px" "$py"
sleep 0.8
[ "$(cell_type 0 0)" = "2" ] || fail "training: the hoe should make soil"
click_in StepHoe Next
expect_card StepWater
xdotool key 2
sleep 0.2
click_at "$px" "$py"
sleep 0.8
click_in StepWater Next
expect_card StepBattery
# Spend the rest of the battery with the hoe.
xdotool key 1
sleep 0.2
for x in 1 2 3 4 5 6 7 -1; do
  read -r cx cy < <(cell_at "$x" 0)
  click_at "$cx" "$cy"
  sleep 0.5
done
expect_card StepEmptyBattery
click_widget EndDayButton
sleep 2.5
expect_card StepNewDay
click_in StepNewDay Next
expect_card StepShop
click_widget SeedShopButton
click_widget BuyButton
xdotool key Escape
sleep 0.3
expect_card StepSow
click_widget Backpack
seed="$(awk '$1=="widget" && $7=="BackpackPanel" && $8==4 {print $2; exit}' "$pos")"
[ -n "$seed" ] || fail "training: no seed in the backpack after buying"
click_widget "$seed"
read -r sx sy < <(cell_at 1 0)
click_at "$sx" "$sy"
sleep 0.8
xdotool key 2
sleep 0.2
click_at "$sx" "$sy"
sleep 0.8
click_in StepSow Next
expect_card StepHarvest
# The month by hand: water the crop and try the harvest on the first days,
# then end the days one after another.
results_shown() { [ -n "$(widget_in EndTrainingPanel NameInputField)" ]; }
idle() { [ -n "$(widget EndDayButton)" ]; }
for d in $(seq 40); do
  results_shown && break
  if [ "$d" -le 8 ]; then
    xdotool key 2
    click_at "$sx" "$sy"
    sleep 0.4
    xdotool mousemove --window "$window" "$sx" "$sy" click 3
    sleep 0.5
  fi
  before="$(saved currentDay)"
  xdotool key space
  for _ in $(seq 80); do
    results_shown && break
    [ "$(saved currentDay)" != "$before" ] && idle && break
    sleep 0.1
  done
done
[ -n "$(widget_in EndTrainingPanel NameInputField)" ] || fail "training: no results after the month"
# The name input has the keyboard as soon as the results are up.
sleep 0.3
xdotool type --delay 60 "Masha"
xdotool key Return
sleep 0.6
stop_game
prefs="$work/data5/prefs.json"
grep -q '"recordsAmount": *2' "$prefs" || fail "training: the records table should hold two rows: $(cat "$prefs")"
grep -q '"0name": *"Earlier"' "$prefs" || fail "training: the earlier, better record should stay first"
grep -q '"1name": *"Masha"' "$prefs" || fail "training: the new record should follow it"
[ ! -f "$work/data5/saves/save-1.txt" ] || fail "training: the save should be gone after the name"
echo "e2e: the training ran from the first card to the records table"
echo "e2e: ok"
