#!/usr/bin/env bash
# End to end through a real X server: start the game under Xvfb, choose the
# hoe with key 1, click the centre cell, quit, and read the save. Then sow:
# press space to end the day and check that the day moved on.
# Usage: run.sh path/to/sotka
# With SOTKA_E2E=1 the game prints, once its field is laid out, the window
# size and the window positions of the cells (0,0), (1,0) and (0,1):
#   window W H
#   cell X Y PX PY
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
  cat "$work"/out*.txt "$work"/err*.txt >&2 2>/dev/null || true
  exit 1
}

# A display number nobody uses.
display=""
for n in $(seq 90 190); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free X display"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.txt" 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb did not start on $display"

export SOTKA_DATA_DIR="$work/data" SDL_AUDIODRIVER=dummy SOTKA_E2E=1
# SDL's software renderer: the same on every machine, and no OpenGL driver
# loaded and unloaded behind the sanitizers' back.
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
here="$(cd "$(dirname "$0")" && pwd)"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/lsan.supp:print_suppressions=0}"
save="$SOTKA_DATA_DIR/saves/save-2.txt"

# Starts the game; sets game_pid, window, and cx/cy (centre cell in the window).
start_game() {
  local run="$1"
  "$sotka" >"$work/out$run.txt" 2>"$work/err$run.txt" &
  game_pid=$!
  for _ in $(seq 100); do grep -q '^cell 0 0 ' "$work/out$run.txt" && break; sleep 0.1; done
  grep -q '^cell 0 0 ' "$work/out$run.txt" || fail "the game printed no cell positions"
  read -r _ _ _ cx cy < <(grep '^cell 0 0 ' "$work/out$run.txt")
  window="$(xdotool search --sync --limit 1 --pid "$game_pid" 2>/dev/null | head -1)"
  [ -n "$window" ] || fail "no window of the game"
  [ "$(xdotool getwindowname "$window")" = "Сотка" ] || fail "window title: $(xdotool getwindowname "$window")"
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

field_string() { grep -o '"tilesData":"[A-Z]*"' "$save" | cut -d'"' -f4; }
current_day() { grep -o '"currentDay":-\?[0-9]*' "$save" | cut -d: -f2; }

# 1. A new game: hoe the centre cell.
start_game 1
for _ in $(seq 50); do [ -f "$save" ] && break; sleep 0.1; done
[ -f "$save" ] || fail "no save after start"
[ "$(field_string | cut -c1-2)" = "AB" ] || fail "a new field should start with sand, got $(field_string | cut -c1-8)"
xdotool key 1
sleep 0.2
xdotool click 1
sleep 1.5
stop_game
tiles="$(field_string)"
[ "${tiles:0:2}" = "AC" ] || fail "the centre cell should be soil (AC), the field starts with ${tiles:0:8}"
[ "${tiles:2:2}" = "AB" ] || fail "only the centre cell should be hoed, the field starts with ${tiles:0:8}"
echo "e2e: hoeing the centre cell saved soil"

# 2. The saved game comes back; space ends the day.
day_before="$(current_day)"
[ -n "$day_before" ] || fail "no currentDay in the save"
start_game 2
xdotool key space
sleep 2.5
stop_game
day_after="$(current_day)"
[ "${tiles:0:2}" = "$(field_string | cut -c1-2)" ] || fail "the hoed cell was lost on reload"
# On a month's last day the next day is the first of a new month.
[ "$day_after" -eq $((day_before + 1)) ] || [ "$day_after" -eq 0 ] ||
  fail "space should end the day: day $day_before became $day_after"
echo "e2e: space ended day $day_before, now day $day_after"

# 3. Buy seeds in the shop, take them from the backpack and sow the hoed
# cell. The HUD stands at fixed places in the 1280x720 window (ui/HudView):
# the seed shop button, the first offer's buy button, the backpack button and
# the backpack's first seed.
click_at() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.2
  xdotool click 1
  sleep 0.5
}
start_game 3
coins_before="$(grep -o '"money":[0-9]*' "$save" | cut -d: -f2)"
click_at 1180 156   # Лавка семян
click_at 440 438    # Купить, first offer
xdotool key Escape
sleep 0.3
click_at 1180 102   # Рюкзак
click_at 860 150    # the first seed in the backpack: the seed bag takes it
xdotool mousemove --window "$window" "$cx" "$cy"
sleep 0.2
xdotool click 1
sleep 1.5
stop_game
coins_after="$(grep -o '"money":[0-9]*' "$save" | cut -d: -f2)"
[ "$coins_after" -lt "$coins_before" ] || fail "buying seeds should cost coins: $coins_before became $coins_after"
sown="$(field_string | cut -c1-2)"
case "$sown" in
  AC|AB) fail "the hoed cell should hold a seed, it holds $sown" ;;
esac
echo "e2e: bought seeds for $((coins_before - coins_after)) coins and sowed the centre cell ($sown)"
echo "e2e: ok"
