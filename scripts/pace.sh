#!/usr/bin/env bash
# The game's pace on two cores of software GL: starts the built game under a virtual X server
# (Xvfb), pinned to two cores (taskset) with LP_NUM_THREADS=2, walks title -> story -> strategy
# map -> battle by scripted input (xdotool), ends it with SIGTERM and prints the frame record the
# game writes to its log at exit: per scene the logic steps due and run (the pace) and the frame
# time's median, 95th and 99th percentile; also the processor share the game used while a screen
# stood idle. Usage: scripts/pace.sh [build folder (build/release)] [seconds per idle screen (10)]
# PACE_CPUS names the cores (default 0,1); PACE_DISPLAY the X display number (default: the first free
# from 90). Needs Xvfb, xdotool, xwd and ImageMagick (apt-get install xvfb xdotool x11-apps
# imagemagick). The game's SaveData is moved aside and put back, so the run is a first start and the
# player's files stay untouched.
#
# The walk: the story from the title's first button to the strategy map; the first clan of the
# start choice with the bonus; then phases are ended (questions answered no, reports clicked away)
# until the strategy phase, where an attack order sends three generals of Matsuoka castle against
# the neighbouring Matsuyama castle (the sample scenario's first start places them so); the war
# phase then opens that battle (or an earlier one against the player). Which phase stands is read
# from the screen: the command buttons the phase shows, or the yes/no buttons of a question.
set -u
cd "$(dirname "$0")/.."
build=${1:-build/release}
idle=${2:-10}
game=$build/game
[ -x "$game/vornakest4" ] || { echo "no game at $game (make build first)"; exit 2; }
for t in Xvfb xdotool taskset xwd convert; do
  command -v $t >/dev/null || { echo "$t is missing (apt-get install xvfb xdotool x11-apps imagemagick)"; exit 2; }
done
cpus=${PACE_CPUS:-0,1}

log=$(mktemp /tmp/v4_pace.XXXXXX.log)
# The first display from :90 that no server holds (its lock file); a server that loses the race for
# its number ends at once and the next one is tried.
xvfb=""
for n in ${PACE_DISPLAY:-$(seq 90 189)}; do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 1 50); do
    kill -0 "$xvfb" 2>/dev/null || break
    DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 0.2 # a server that lost the race may have answered for the one holding the number
  if kill -0 "$xvfb" 2>/dev/null; then display=:$n; break; fi
  xvfb=""
done
[ -n "$xvfb" ] || { echo "no X server could be started"; rm -f "$log"; exit 2; }
saved=""
if [ -d "$game/SaveData" ]; then saved="$game/SaveData.pace-$$"; mv "$game/SaveData" "$saved"; fi
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  rm -rf "$game/SaveData"
  [ -n "$saved" ] && mv "$saved" "$game/SaveData"
}
trap cleanup EXIT
export DISPLAY=$display SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
(cd "$game" && exec taskset -c "$cpus" ./vornakest4) >"$log" 2>&1 &
pid=$!

# Waits (at most $2 seconds) until the log has a line matching $1.
wait_for() {
  local i
  for ((i = 0; i < $2 * 5; ++i)); do
    grep -q "$1" "$log" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.15}"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# The game's processor share over $1 seconds, in per cent of one core.
idle_share() {
  local a b hz
  hz=$(getconf CLK_TCK)
  a=$(cpu_ticks)
  sleep "$1"
  b=$(cpu_ticks)
  echo $(((b - a) * 100 / hz / $1))
}

wait_for "scene title (1)" 60 || { echo "the title never came"; cat "$log"; exit 1; }
# The logo and the opening movie give way to a click away from the buttons.
for _ in 1 2 3 4 5 6; do click 60 60 0.5; done
sleep 3
echo "title idle: $(idle_share "$idle") % of a core"
click 640 352 1 # はじめから
wait_for "scene story (2)" 20 || echo "the story did not start"
sleep 2
echo "message window idle: $(idle_share "$idle") % of a core"
# Through the story: a click on the empty screen completes and advances a page; where choices
# show, the clicks at their height pick one.
for _ in $(seq 1 600); do
  grep -q "scene map (3)" "$log" && break
  kill -0 "$pid" 2>/dev/null || break
  click 640 268 0.1
  click 640 308 0.1
  click 640 200 0.2
done
# How busy a screen area is (the grey level's standard deviation, per mille): a button with its
# frame and label stands out from an empty panel. Areas are x y w h of the shot taken by `shot`.
shot() { xwd -root -silent >"$log.xwd" 2>/dev/null; }
busy() { convert "xwd:$log.xwd" -crop "$3x$4+$1+$2" -colorspace gray -format '%[fx:int(1000*standard_deviation)]' info: 2>/dev/null || echo 0; }
# The map's state: "strategy" (the attack order stands alone in the top row), "phase" (another
# phase's command buttons), "question" (yes / no) or "wait" (reports and the other clans' turns).
map_state() {
  shot
  if [ "$(busy 1158 658 110 40)" -gt 40 ]; then # フェイズ終了 shows: the player's commands
    if [ "$(busy 1158 606 110 40)" -gt 40 ] && [ "$(busy 1035 606 110 40)" -lt 20 ] &&
      [ "$(busy 420 606 110 40)" -lt 20 ]; then echo strategy; else echo phase; fi
  elif [ "$(busy 545 608 110 40)" -gt 40 ]; then
    echo question
  else
    echo wait
  fi
}
battle_log() { grep -aq "scene battle (8)" "$log"; }
if wait_for "scene map (3)" 5; then
  sleep 4
  echo "map idle: $(idle_share "$idle") % of a core"
  click 1070 182 2 # the first clan of the start choice
  click 476 628 3  # はい
  click 494 390 4  # 加増あり
  # The clan's opening story, then the map again.
  for _ in $(seq 1 100); do
    [ "$(grep -ac "scene map (3)" "$log")" -ge 2 ] && break
    kill -0 "$pid" 2>/dev/null || break
    click 640 300 0.3
  done
  ordered=""
  for _ in $(seq 1 400); do
    battle_log && break
    kill -0 "$pid" 2>/dev/null || break
    case $(map_state) in
      strategy)
        if [ -z "$ordered" ]; then
          ordered=1
          click 1214 626 2 # 作戦命令: the home province's view and its generals
          click 698 272 1 # Matsuoka castle: its generals
          click 460 416 0.5
          click 460 508 0.5
          click 460 540 0.5
          click 821 268 2 # Matsuyama castle, the target
          click 660 532 2 # 決定
          xdotool mousemove 640 360 click 3 # the order is given: back to the map
          sleep 1
        fi
        click 1214 678 1 # フェイズ終了
        ;;
      phase) click 1214 678 1 ;;
      question) click 600 628 1 ;; # いいえ
      *) click 60 580 0.3 ;;       # the sea: a report goes
    esac
  done
  if wait_for "scene battle (8)" 2; then
    [ -n "$ordered" ] && echo "the battle came after the attack order" || echo "a battle came before the attack order"
    sleep "$idle"
    # The first command of the battle (a formation, or the siege's storm) and on.
    for _ in 1 2 3; do click 140 566 3; done
    sleep "$idle"
  else
    echo "no battle came"
  fi
else
  echo "the story did not reach the map"
fi
rm -f "$log.xwd"
kill -TERM "$pid" 2>/dev/null
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
pid=""
echo "frame record ($log):"
grep "frame record:" "$log" | sed 's/^\[frame\] frame record: /  /'
