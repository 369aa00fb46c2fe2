#!/usr/bin/env bash
# The online mode end to end through a real X server: sotka-farmd on
# 127.0.0.1 and two game windows under Xvfb, driven with real input
# (xdotool). The first player registers, confirms with the mailed code,
# creates a farm, joins it and hoes a cell; the second registers, joins the
# same farm and sees the hoed cell. Pictures of the account panel and of
# both windows go to SHOTS_DIR when it is given.
# Usage: online.sh path/to/sotka path/to/sotka-farmd [SHOTS_DIR]
set -euo pipefail
sotka="${1:?usage: online.sh sotka sotka-farmd [SHOTS_DIR]}"
farmd="${2:?usage: online.sh sotka sotka-farmd [SHOTS_DIR]}"
shots="${3:-}"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "online e2e: $tool is missing (scripts/packages.txt installs it)" >&2; exit 1; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "online e2e: FAIL: $*" >&2
  for f in "$work"/*.err; do echo "--- $f ---" >&2; tail -20 "$f" >&2; done
  for f in "$work"/*.pos; do echo "--- $f ---" >&2; grep "^widget" "$f" >&2; done
  exit 1
}

display=""
for n in $(seq 191 290); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free X display"
Xvfb "$display" -screen 0 2600x800x24 -nolisten tcp >"$work/xvfb.out" 2>&1 &
pids+=($!)
export DISPLAY="$display" SDL_AUDIODRIVER=dummy
here="$(cd "$(dirname "$0")" && pwd)"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/lsan.supp:print_suppressions=0}"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

"$farmd" --listen 127.0.0.1:0 --db "sqlite:$work/farms.db" --outbox "$work/outbox.jsonl" >"$work/access.log" 2>"$work/farmd.err" &
pids+=($!)
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/farmd.err")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the farm service did not start"
export SOTKA_FARM_SERVICE="http://127.0.0.1:$port/api/"

# start NAME X: a window of the game for player NAME at x offset X.
declare -A win pos
start() {
  mkdir -p "$work/$1"
  SOTKA_DATA_DIR="$work/$1" SOTKA_E2E="$work/$1.pos" "$sotka" --width 1280 --height 720 \
    >"$work/$1.out" 2>"$work/$1.err" &
  local pid=$!
  pids+=("$pid")
  pos[$1]="$work/$1.pos"
  for _ in $(seq 100); do grep -q '^widget OnlineButton ' "${pos[$1]}" 2>/dev/null && break; sleep 0.1; done
  grep -q '^widget OnlineButton ' "${pos[$1]}" 2>/dev/null || fail "$1: no menu"
  win[$1]="$(xdotool search --sync --limit 1 --pid "$pid" 2>/dev/null | head -1)"
  xdotool windowmove "${win[$1]}" "$2" 0
  sleep 0.3
}
box() { awk -v n="$2" '$1=="widget" && $2==n {print $3, $4, $5, $6; exit}' "${pos[$1]}"; }
has() { grep -q "^widget $2 " "${pos[$1]}"; }
wait_for() {  # wait_for NAME WIDGET [SECONDS]
  for _ in $(seq $((${3:-15} * 10))); do has "$1" "$2" && return 0; sleep 0.1; done
  fail "$1: no $2 on screen"
}
click() {  # click NAME WIDGET
  wait_for "$1" "$2"
  read -r x y w h <<<"$(box "$1" "$2")"
  xdotool mousemove --window "${win[$1]}" $((x + w / 2)) $((y + h / 2))
  sleep 0.15
  xdotool click --window "${win[$1]}" 1
  sleep 0.3
}
type_into() {  # type_into NAME WIDGET TEXT: what the field held is erased first
  click "$1" "$2"
  xdotool key --window "${win[$1]}" --delay 10 --repeat 40 BackSpace
  xdotool type --window "${win[$1]}" --delay 40 "$3"
  sleep 0.3
}
cell_type() { awk -v x="$2" -v y="$3" '$1=="cell" && $2==x && $3==y {print $6; exit}' "${pos[$1]}"; }
code_for() { sed -n "s/.*\"PlayerId\":$1,.*\"Code\":\"\\([0-9]*\\)\".*/\\1/p" "$work/outbox.jsonl" | tail -1; }
shoot() { [ -n "$shots" ] && import -window "${win[$1]}" "$shots/$2" 2>/dev/null || true; }

register() {  # register NAME EMAIL PASSWORD
  click "$1" OnlineButton
  # On a busy machine a key may be lost (the passwords then differ and
  # nothing is sent): the form is filled again.
  for _ in 1 2 3; do
    type_into "$1" NameInput "$1"
    type_into "$1" EmailInput "$2"
    type_into "$1" PasswordInput "$3"
    type_into "$1" ConfirmPasswordInput "$3"
    click "$1" RegisterButton
    for _ in $(seq 100); do has "$1" ConfirmButton && return 0; sleep 0.1; done
  done
  fail "$1: no ConfirmButton on screen"
}

start anya 0
register anya anya@example.org "pass Anya/1"
for _ in 1 2 3; do
  type_into anya ConfirmInput "$(code_for 1)"
  click anya ConfirmButton
  for _ in $(seq 50); do has anya ConfirmButton || break; sleep 0.1; done
  has anya ConfirmButton || break
done
has anya ConfirmButton && fail "anya: the code did not confirm the account"
click anya CreateFarmButton
type_into anya FarmPasswordInput "ogorod 1"
click anya CreateButton
sleep 1
shoot anya online-e2e-account.png
click anya JoinButton
wait_for anya ToMenuButton 30
sleep 1
# The hoe on the centre cell.
read -r cx cy < <(awk '$1=="cell" && $2==0 && $3==0 {print $4, $5; exit}' "${pos[anya]}")
xdotool mousemove --window "${win[anya]}" "$cx" "$cy"
sleep 0.2
xdotool key --window "${win[anya]}" 1
xdotool click --window "${win[anya]}" 1
for _ in $(seq 50); do [ "$(cell_type anya 0 0)" != "1" ] && break; sleep 0.1; done
hoed="$(cell_type anya 0 0)"
[ "$hoed" != "1" ] || fail "anya: the hoe did not change the centre cell"

start borya 1290
register borya borya@example.org "b0rya/pass"
for _ in 1 2 3; do
  type_into borya ConnectIdInput 1
  type_into borya ConnectPasswordInput "ogorod 1"
  click borya JoinButton
  for _ in $(seq 100); do has borya ToMenuButton && break; sleep 0.1; done
  has borya ToMenuButton && break
done
wait_for borya ToMenuButton 30
for _ in $(seq 300); do [ "$(cell_type borya 0 0)" = "$hoed" ] && break; sleep 0.1; done
[ "$(cell_type borya 0 0)" = "$hoed" ] || fail "borya does not see the hoed cell (type $(cell_type borya 0 0), not $hoed)"
shoot anya online-e2e-first-window.png
shoot borya online-e2e-second-window.png
grep -q "ogorod\|pass" "$work/access.log" && fail "a password in the service's access log"
echo "online e2e: the second window sees the first one's hoed cell (type $hoed)"
