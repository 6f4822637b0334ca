#!/usr/bin/env bash
# The real executable on a private X server (Xvfb), played by xdotool: its message boxes, the
# close question, a damaged save, a damaged scene table, a damaged archive, a command's dialog opening
# under a held press, a walk through the screens, the X server going away under the game and a
# desktop too small for the window.
# Usage: real_window_test.sh <game folder> <close-request tool> <case> [<data tool (v4data)>]
# Exit 77 (skipped) only when no X server can be started. Every wait is bounded and waits on the
# game's log or on a window, never on a fixed time alone.
set -u
game=$1
closer=$2
case_name=$3
datatool=${4:-}

if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed, no X server to run on (scripts/install-deps.sh installs it)"
  exit 77
fi
for t in xdotool xwininfo; do
  command -v $t >/dev/null || { echo "FAIL: $t is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

tmp=$(mktemp -d /tmp/v4window.XXXXXX)
log=$tmp/game/log
pid=""
xvfb=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  # SHOT=<file.png> keeps a picture of the screen as it failed (xwd and ImageMagick's convert).
  [ -n "${SHOT:-}" ] && xwd -root | convert xwd:- "$SHOT"
  echo "--- windows on $DISPLAY"
  xwininfo -root -children 2>&1 | grep '"'
  echo "--- game log"
  [ -f "$log" ] && cat "$log"
  exit 1
}

# The screen: one that holds the 1280 x 720 window, or for small_desktop one that does not.
screen=1280x720
[ "$case_name" = small_desktop ] && screen=1100x700
# A display no other server holds (its lock file); :21-:39 stay for people looking by hand. A
# server that loses the race for its number ends at once and the next number is tried.
start_server() {
  local n tries=0 i
  for ((n = 40 + $$ % 200; tries < 40; n = 40 + (n - 39) % 200, ++tries)); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 "$screen"x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
    xvfb=$!
    for ((i = 0; i < 100; ++i)); do
      if ! kill -0 "$xvfb" 2>/dev/null; then break; fi
      if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
        # A server that lost the race may have answered for the one holding the number.
        sleep 0.2
        kill -0 "$xvfb" 2>/dev/null || break
        export DISPLAY=":$n"
        return 0
      fi
      sleep 0.1
    done
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    xvfb=""
  done
  return 1
}
if ! start_server; then
  echo "SKIP: no X server could be started (Xvfb: $(tail -1 "$tmp/xvfb.log" 2>/dev/null))"
  exit 77
fi

# The game folder: the executable and a tree of links to the built data, so a file can be replaced
# and the saves are the test's own.
mkdir -p "$tmp/game"
cp "$game/vornakest4" "$tmp/game/"
cp -rs "$(cd "$game" && pwd)/Data" "$tmp/game/Data"

start_game() {
  (cd "$tmp/game" && exec env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ./vornakest4) >>"$log" 2>&1 &
  pid=$!
}
alive() { kill -0 "$pid" 2>/dev/null; }
# Waits are bounded by the clock (a loaded machine runs each probe slowly).
count_log() { grep -ac -- "$1" "$log"; }
# Waits up to $2 seconds until the log holds $1 at least ${3:-1} times; false when the game ended.
wait_log() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -le $deadline ]; do
    [ "$(count_log "$1")" -ge "${3:-1}" ] && return 0
    alive || { [ "$(count_log "$1")" -ge "${3:-1}" ]; return; }
    sleep 0.1
  done
  return 1
}
# Waits up to $1 seconds for the game to end; its status in $status.
status=""
wait_exit() {
  local deadline=$((SECONDS + $1))
  while [ $SECONDS -le $deadline ]; do
    if ! alive; then
      wait "$pid"
      status=$?
      pid=""
      return 0
    fi
    sleep 0.1
  done
  return 1
}
# The shown top-level window titled $1 that is smaller than the screen (a box): id x y w h. The
# game's own window may carry the same title, so every window of that title is looked at.
box_geometry() {
  local id g
  for id in $(xwininfo -root -children 2>/dev/null | awk -v t="\"$1\": " 'index($0, t) { print $1 }'); do
    g=$(box_geometry_of "$id")
    [ -n "$g" ] && { echo "$g"; return 0; }
  done
  return 0
}
# The window $1 while it is shown and smaller than the screen: id x y w h.
box_geometry_of() {
  xwininfo -id "$1" 2>/dev/null | awk -v id="$1" '
    /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } /Map State: IsViewable/ { v = 1 }
    END { if (v && w < 1200) print id, x, y, w, h }'
}
# Waits up to $2 seconds for the box titled $1; sets box_id, box_x, box_y, box_w, box_h.
wait_box() {
  local deadline=$((SECONDS + $2)) g
  while [ $SECONDS -le $deadline ]; do
    g=$(box_geometry "$1")
    if [ -n "$g" ]; then
      read -r box_id box_x box_y box_w box_h <<<"$g"
      return 0
    fi
    alive || return 1
    sleep 0.1
  done
  return 1
}
box_closed() {
  local deadline=$((SECONDS + 60))
  while [ $SECONDS -le $deadline ]; do
    [ -z "$(box_geometry "$1")" ] && return 0
    sleep 0.1
  done
  return 1
}
# The box's buttons sit centred on its bottom row: one in the middle, or two either side of it.
# The box takes a button by the pointer moving onto it, then the press and release. A click the
# box took before it was ready to read it is lost: clicked again while it stays, at its place then
# (read afresh: it may have been moved or resized after it was first seen).
click_box() {
  local deadline=$((SECONDS + 90)) g x y under i
  while [ $SECONDS -le $deadline ]; do
    g=$(box_geometry_of "$box_id")
    [ -n "$g" ] || return 0
    read -r box_id box_x box_y box_w box_h <<<"$g"
    y=$((box_y + box_h - 28))
    case $1 in
      only) x=$((box_x + box_w / 2)) ;;
      left) x=$((box_x + box_w / 2 - 25)) ;;
      right) x=$((box_x + box_w / 2 + 25)) ;;
    esac
    xdotool mousemove "$((x - 3))" "$y" sleep 0.2 mousemove "$x" "$y" sleep 0.2
    under=$(xdotool getmouselocation --shell 2>/dev/null | sed -n 's/^WINDOW=//p')
    [ "$under" = "$((box_id))" ] || echo "note: the pointer at $x,$y is over window $under, not the box $((box_id))"
    xdotool click 1
    for ((i = 0; i < 30; ++i)); do
      [ -z "$(box_geometry_of "$box_id")" ] && return 0
      sleep 0.1
    done
  done
  fail "the box did not take the click"
}
click() {
  xdotool mousemove "$1" "$2" click 1
  sleep 0.3
}
# Clicks $1,$2 until the log holds $3 at least ${4:-1} times (a screen takes no clicks while it
# fades in); bounded.
click_until() {
  local deadline=$((SECONDS + 90))
  while [ $SECONDS -le $deadline ]; do
    xdotool mousemove "$1" "$2" click 1
    wait_log "$3" 3 "${4:-1}" && return 0
    alive || return 1
  done
  return 1
}
game_window() { xdotool search --name '^Vornakest 4$' 2>/dev/null | head -1; }
request_close() { "$closer" "$(game_window)" || fail "no close request could be sent"; }
# The title menu, the logo and the opening movie clicked away.
to_title_menu() {
  wait_log "scene title (1)" 120 || fail "the title never came"
  wait_log "timer started" 60 || fail "no frame timer"
  local i
  for i in 1 2 3 4 5 6; do click 60 60; done
}
expect_clean_exit() {
  wait_exit 60 || fail "the game did not end"
  [ "$status" -eq 0 ] || fail "exit status $status"
  [ -f "$tmp/game/SaveData/sys/sys.dat" ] || fail "no settings file written"
  ! grep -aq "X connection" "$log" || fail "the X connection broke"
}
# A damaged data file: the box names it (its answer ends the game) and the game ends with failure.
expect_data_box_and_failure() {
  wait_box "Vornakest 4" 120 || fail "no error box"
  grep -aq -- "$1" "$log" || fail "the log does not name $2"
  click_box only
  wait_exit 60 || fail "the game did not end after the box"
  [ "$status" -ne 0 ] || fail "$3 ended with success"
}

# A key reaches the box only once it holds the keyboard focus, which comes late on a busy machine.
wait_box_focus() {
  local deadline=$((SECONDS + 60))
  while [ $SECONDS -le $deadline ] && [ "$(xdotool getwindowfocus 2>/dev/null)" != "$((box_id))" ]; do sleep 0.1; done
}

close_question() {
  request_close
  wait_box "終了確認" 60 || fail "no close question"
}

# The game started, the story begun and its first page saved in slot 007 from the save screen,
# which stays open.
save_story_in_007() {
  start_game
  to_title_menu
  click_until 640 352 "scene story (2)" || fail "the story did not start"
  click 606 676 # セーブ
  wait_log "scene save (4)" 60 || fail "no save screen"
  local deadline=$((SECONDS + 60))
  while [ $SECONDS -le $deadline ] && [ ! -f "$tmp/game/SaveData/d06/slg.dat" ]; do
    click 640 449 # 007
    sleep 1
  done
  [ -f "$tmp/game/SaveData/d06/slg.dat" ] || fail "the save was not written"
  sleep 2
}

# Clicks every half second until the military phase's commands show (fails with $1): a report line
# ends on a click; the sea in the map's corner lies under a story scene's message window.
click_to_military_commands() {
  local deadline=$((SECONDS + 120))
  while [ $SECONDS -le $deadline ] && [ "$(count_log "commands shown: military")" -eq 0 ]; do
    xdotool mousemove 640 560 click 1 sleep 0.5
  done
  wait_log "commands shown: military" 1 || fail "$1"
  sleep 1
}
# The last log line holding $1.
last_line() { grep -a -- "$1" "$log" | tail -1; }
# The money a dialog line gives.
money_of() { sed -n 's/.*(money \([0-9]*\),.*/\1/p' <<<"$1"; }
# After the release of $1 over the open number dialog (its opening line in $line, the closed
# count before in $closed): the dialog stays and nothing is carried out; the next whole click on
# its 決定 is the dialog's and buys soldiers (with $2 = least, the least number: its − clicked
# down to one).
kept_then_bought() {
  ! wait_log "dialog closed: number" 3 $((closed + 1)) || fail "the release of $1 carried the command out"
  [[ $(last_line "dialog") == "$line" ]] || fail "something happened on the release of $1: $(last_line "dialog")"
  [ "${2:-}" = least ] && xdotool mousemove 442 418 click --repeat 45 --delay 200 1 sleep 0.5
  xdotool mousemove 667 473 sleep 0.2 mousemove 670 473 sleep 0.2
  click_until 670 473 "dialog closed: number" $((closed + 1)) || fail "the dialog took no click after $1"
  [ "$(money_of "$(last_line "dialog closed: number")")" -lt "$(money_of "$line")" ] ||
    fail "決定 bought nothing after $1: $line / $(last_line "dialog closed: number")"
}

case $case_name in
  close_ok_click)
    start_game
    to_title_menu
    close_question
    click_box left
    expect_clean_exit
    ;;
  close_ok_return)
    start_game
    to_title_menu
    close_question
    # The box has the keyboard focus: Return answers its default button.
    wait_box_focus
    xdotool key Return
    expect_clean_exit
    ;;
  close_cancel_then_ok)
    start_game
    to_title_menu
    close_question
    click_box right
    wait_log "message box answered: button 1" 30 || fail "Cancel was not taken"
    box_closed "終了確認" || fail "the box stayed"
    # The game goes on: it takes the title's clicks (the story starts) and asks again.
    click_until 640 352 "scene story (2)" || fail "the game stopped taking input after Cancel"
    close_question
    wait_box_focus
    xdotool key Escape
    wait_log "message box answered: button 1" 30 2 || fail "Escape did not cancel"
    alive || fail "the game ended on Escape"
    close_question
    click_box left
    expect_clean_exit
    ;;
  damaged_scene_table)
    rm "$tmp/game/Data/sys/scene.bin"
    head -c 100 "$game/Data/sys/scene.bin" >"$tmp/game/Data/sys/scene.bin"
    start_game
    expect_data_box_and_failure 'scene\.bin' "the file" "a damaged scene table"
    ! grep -aq "X connection" "$log" || fail "the X connection broke"
    ;;
  damaged_archive)
    # One flipped byte in the picture archive: its size is right, only its content differs from
    # what the data build listed. The game names it in a box and ends.
    rm "$tmp/game/Data/Image.SZS"
    cp "$game/Data/Image.SZS" "$tmp/game/Data/Image.SZS"
    byte=$(od -An -tu1 -j1000 -N1 "$tmp/game/Data/Image.SZS" | tr -d ' ')
    printf "\\x$(printf %02x $((byte ^ 1)))" | dd of="$tmp/game/Data/Image.SZS" bs=1 seek=1000 conv=notrunc status=none
    start_game
    expect_data_box_and_failure 'Data/Image\.SZS: damaged' "the file and the reason" "a damaged archive"
    ;;
  load_damaged_slot)
    start_game
    to_title_menu
    # A save of the story's first page in slot 1 (セーブ, slot 001), then back to the title.
    click_until 640 352 "scene story (2)" || fail "the story did not start"
    click 606 676
    wait_log "scene save (4)" 60 || fail "no save screen"
    deadline=$((SECONDS + 60))
    while [ $SECONDS -le $deadline ] && [ ! -f "$tmp/game/SaveData/d00/slg.dat" ]; do
      click 640 186
      sleep 1
    done
    [ -f "$tmp/game/SaveData/d00/slg.dat" ] || fail "the save was not written"
    # Slot 2: the same save with its world part cut short.
    sleep 2
    cp -r "$tmp/game/SaveData/d00" "$tmp/game/SaveData/d01"
    truncate -s 1000 "$tmp/game/SaveData/d01/slg.dat"
    click 640 654 # 戻る
    wait_log "scene story (2)" 60 2 || fail "no way back to the story"
    click 1126 676 # タイトル
    wait_log "scene scene (10)" 60 || fail "no question"
    sleep 1
    click 530 434 # はい
    wait_log "scene title (1)" 60 2 || fail "no way back to the title"
    sleep 2
    click 1040 422 # ロード
    wait_log "scene load (5)" 60 || fail "no load screen"
    sleep 2
    deadline=$((SECONDS + 60))
    while [ $SECONDS -le $deadline ] && [ "$(count_log "CVMenuSAVE::Load")" -eq 0 ]; do
      click 640 230
      sleep 1
    done
    wait_box "CVMenuSAVE::Load" 60 || fail "no box for the damaged slot"
    click_box only
    wait_log "message box answered: button 0" 30 || fail "the box was not answered"
    box_closed "CVMenuSAVE::Load" || fail "the box stayed"
    alive || fail "the game ended on the box"
    # The load screen still takes clicks: the good slot loads the story.
    deadline=$((SECONDS + 60))
    while [ $SECONDS -le $deadline ]; do
      click 640 186
      wait_log "scene story (2)" 3 2 && break
    done
    wait_log "scene story (2)" 60 2 || fail "the good slot did not load"
    kill -TERM "$pid"
    expect_clean_exit
    ;;
  save_box_click)
    # A slot that cannot be written (its folder replaced by a plain file): the error box's OK lies
    # over the save list (row 003). The click that answers the box is the box's: no row is taken,
    # no question opens, no slot is written.
    save_story_in_007
    rm -rf "$tmp/game/SaveData/d06"
    echo junk >"$tmp/game/SaveData/d06"
    click_until 640 449 "scene scene (10)" || fail "no overwrite question"
    sleep 1
    click 530 434 # はい
    wait_box "CVMenuSAVE::Save" 60 || fail "no box for the failed save"
    questions=$(count_log "scene scene (10)")
    [ $((box_y + box_h - 28)) -ge 256 ] && [ $((box_y + box_h - 28)) -le 290 ] || echo "note: the box's OK is not over row 003"
    click_box only
    wait_log "message box answered: button 0" 30 || fail "the box was not answered"
    box_closed "CVMenuSAVE::Save" || fail "the box stayed"
    sleep 3
    [ "$(count_log "scene scene (10)")" -eq "$questions" ] || fail "the box's click opened a question"
    [ ! -e "$tmp/game/SaveData/d02" ] || fail "the box's click saved into slot 003"
    [ -f "$tmp/game/SaveData/d06" ] || fail "the unwritable slot changed"
    # A player quicker than the box: a press on the place of its OK before it shows, let go once it
    # shows. The window beneath holds that press and gets the release while the game waits on the
    # box (its events queue unread); answered, the box takes them along with its own click.
    ok_x=$((box_x + box_w / 2))
    ok_y=$((box_y + box_h - 28))
    answered=$(count_log "message box answered: button 0")
    click_until 640 449 "scene scene (10)" $((questions + 1)) || fail "no overwrite question the second time"
    sleep 1
    xdotool mousemove 530 434 click 1 sleep 0.3 mousemove "$ok_x" "$ok_y" mousedown 1 # はい, then the press
    wait_box "CVMenuSAVE::Save" 60 || { xdotool mouseup 1; fail "no box for the second failed save"; }
    sleep 0.5
    xdotool mouseup 1
    questions=$(count_log "scene scene (10)")
    click_box only
    wait_log "message box answered: button 0" 30 $((answered + 1)) || fail "the second box was not answered"
    box_closed "CVMenuSAVE::Save" || fail "the second box stayed"
    sleep 3
    [ "$(count_log "scene scene (10)")" -eq "$questions" ] || fail "the press held over the box opened a question"
    [ ! -e "$tmp/game/SaveData/d02" ] || fail "the press held over the box saved into slot 003"
    [ -f "$tmp/game/SaveData/d06" ] || fail "the unwritable slot changed"
    # The list takes clicks again: an empty row saves at once.
    deadline=$((SECONDS + 60))
    while [ $SECONDS -le $deadline ] && [ ! -f "$tmp/game/SaveData/d01/slg.dat" ]; do
      click 640 230 # 002
      sleep 1
    done
    [ -f "$tmp/game/SaveData/d01/slg.dat" ] || fail "the list took no click after the box"
    [ ! -e "$tmp/game/SaveData/d02" ] || fail "slot 003 was written"
    kill -TERM "$pid"
    expect_clean_exit
    ;;
  press_held_over_box)
    # はい clicked for an unwritable slot and a press begun at once and held until the error box
    # shows, let go over it: the box takes the next whole click on its OK (the held press left it
    # deaf once: SDL's pointer grab stayed while the game's window read no events) and nothing
    # reaches the list.
    save_story_in_007
    rm -rf "$tmp/game/SaveData/d06"
    echo junk >"$tmp/game/SaveData/d06"
    click_until 640 449 "scene scene (10)" || fail "no overwrite question for the unwritable slot"
    sleep 1
    xdotool mousemove 530 434 click 1 sleep 0.05 mousedown 1 # はい, and a press held at once
    wait_box "CVMenuSAVE::Save" 60 || { xdotool mouseup 1; fail "no box for the failed save"; }
    sleep 0.5
    xdotool mouseup 1
    # Two whole clicks on the OK at most, no retries: the first one the box can read answers it.
    read -r box_id box_x box_y box_w box_h <<<"$(box_geometry_of "$box_id")"
    ok_x=$((box_x + box_w / 2))
    ok_y=$((box_y + box_h - 28))
    xdotool mousemove "$((ok_x - 3))" "$ok_y" sleep 0.3 mousemove "$ok_x" "$ok_y" sleep 0.3 click 1
    wait_log "message box answered: button 0" 10 || {
      xdotool sleep 0.5 click 1
      wait_log "message box answered: button 0" 10 || fail "the box took no click after the held press"
    }
    box_closed "CVMenuSAVE::Save" || fail "the box stayed"
    sleep 2
    [ ! -e "$tmp/game/SaveData/d02" ] || fail "a click of the box saved into slot 003"
    [ -f "$tmp/game/SaveData/d06" ] || fail "the unwritable slot changed"
    kill -TERM "$pid"
    expect_clean_exit
    ;;
  dialog_under_press)
    # A command's next dialog that opens under a held button takes neither its release nor a click
    # from it, and takes the next whole click. 徴兵 (the country's first recruitment asks first): the
    # number dialog's 決定 lies over the table's third row. The world is a seeded save of the data
    # tool's (a new game draws its figures): the home country has 57 applicants, the first three
    # rows' generals room for 35, 35 and 30 soldiers, and the hire limit and money are far above.
    # Each pick is told and read before the dialog (more apply than he has room for), so the
    # presses below come before the dialog however slow the frames are: the first two
    # recruitments buy a few hundred and leave 49 or more.
    [ -n "$datatool" ] || fail "no data tool given"
    "$datatool" sim "$tmp/game" --turns 6 --seed 37 --save-slot 001 >"$tmp/sim.log" 2>&1 || fail "the seeded save was not made: $(cat "$tmp/sim.log")"
    start_game
    to_title_menu
    click_until 1040 422 "scene load (5)" || fail "no load screen" # ロード
    sleep 2
    click_until 640 186 "scene map (3)" || fail "the seeded save did not load"
    # The season's report lines end on a click each.
    click_to_military_commands "the military phase's commands did not show after the load"
    maps=$(count_log "scene map (3)")
    click_until 1090 621 "scene scene (10)" || fail "徴兵 asked nothing"
    click_until 530 434 "scene map (3)" $((maps + 1)) || fail "はい was not taken"
    sleep 1
    # The first row's general has room for fewer soldiers than apply: his pick is told on the
    # message line and read for a while before the dialog. A press on the third row begun in that
    # time is held until the dialog has opened under it, then let go over its 決定.
    opened=$(count_log "dialog opened: number")
    closed=$(count_log "dialog closed: number")
    click 700 416
    [ "$(count_log "dialog opened: number")" -eq "$opened" ] || fail "the dialog opened at once, with no time to press"
    xdotool mousemove 670 476 mousedown 1
    wait_log "dialog opened: number" 60 $((opened + 1)) || { xdotool mouseup 1; fail "no number dialog after the pick"; }
    line=$(last_line "dialog opened: number")
    [[ $line == *"button held"* ]] || { xdotool mouseup 1; fail "the press came after the dialog: $line"; }
    sleep 0.3
    xdotool mouseup 1
    kept_then_bought "the press held across the opening" least
    [ $(($(money_of "$line") - $(money_of "$(last_line "dialog closed: number")"))) -eq 1 ] ||
      fail "the first recruitment bought more than the least: $line / $(last_line "dialog closed: number")"
    # The second row's general likewise, decided: fewer applicants are left.
    opened=$(count_log "dialog opened: number")
    closed=$(count_log "dialog closed: number")
    sleep 1
    click 700 447
    click 200 650 # the message line: a reading wait clicked away
    wait_log "dialog opened: number" 60 $((opened + 1)) || fail "no number dialog for the second row"
    sleep 0.5
    # A few hundred (− down to the least, one, then + three times): more applicants are left than
    # the third row's general has room for, so his pick is told too.
    xdotool mousemove 442 418 click --repeat 50 --delay 250 1
    xdotool mousemove 828 418 click --repeat 3 --delay 400 1
    sleep 0.5
    line=$(last_line "dialog opened: number")
    click_until 670 473 "dialog closed: number" $((closed + 1)) || fail "the second recruitment was not decided"
    bought=$(($(money_of "$line") - $(money_of "$(last_line "dialog closed: number")")))
    [ "$bought" -ge 1 ] && [ "$bought" -le 7 ] ||
      fail "the second recruitment bought $bought hundred, not a few: $line / $(last_line "dialog closed: number")"
    sleep 1
    # A double click on the third row whose second press is held: the first click picks him and the
    # dialog opens under the second press after his pick was read, let go over 決定. A second press
    # the dialog saw open first (it cannot, while the pick is told) is the dialog's: let go away from
    # its buttons, go back (right click) and double click again.
    held=""
    for attempt in 1 2 3; do
      opened=$(count_log "dialog opened: number")
      closed=$(count_log "dialog closed: number")
      xdotool mousemove 670 476 click 1 sleep 0.04 mousedown 1
      wait_log "dialog opened: number" 30 $((opened + 1)) || { xdotool mouseup 1; fail "no number dialog after the double click"; }
      line=$(last_line "dialog opened: number")
      if [[ $line == *"button held"* ]]; then
        xdotool mouseup 1
        held=1
        break
      fi
      echo "note: the second press came after the dialog opened (attempt $attempt); again"
      xdotool mousemove 560 300 sleep 0.2 mouseup 1 sleep 0.3 click 3
      wait_log "dialog closed: number" 30 $((closed + 1)) || fail "the dialog did not go back"
      sleep 1
    done
    # His pick is told and read, so the second press comes before the dialog.
    [ -n "$held" ] || fail "the dialog opened before the double click's second press each time"
    kept_then_bought "the double click's second press"
    kill -TERM "$pid"
    expect_clean_exit
    ;;
  walk)
    start_game
    to_title_menu
    click_until 640 352 "scene story (2)" || fail "the story did not start" # はじめから
    sleep 1
    click 1126 676 # タイトル
    wait_log "scene scene (10)" 60 || fail "no question"
    sleep 1
    click 530 434 # はい
    wait_log "scene title (1)" 60 2 || fail "no way back to the title"
    sleep 2
    click 640 492 # 戦略から始める
    wait_log "scene map (3)" 120 || fail "the strategy map did not come"
    sleep 2
    # The start choice: a right click asks before it leaves for the title.
    xdotool mousemove 640 400 click 3
    wait_log "scene scene (10)" 60 2 || fail "no question on leaving the start choice"
    sleep 1
    click 530 434 # はい
    wait_log "scene title (1)" 60 3 || fail "no way back to the title from the map"
    sleep 2
    click 640 632 # 終了
    wait_log "scene scene (10)" 60 3 || fail "no quit question"
    sleep 1
    click 530 434 # はい
    expect_clean_exit
    ;;
  display_lost)
    start_game
    to_title_menu
    # The server goes away under the running game: it saves and ends with a failure, saying why.
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null
    xvfb=""
    wait_exit 60 || fail "the game did not end without its display"
    [ "$status" -ne 0 ] || fail "a lost display ended with success"
    grep -aq "display connection was lost" "$log" || fail "no log line says why"
    [ -f "$tmp/game/SaveData/sys/sys.dat" ] && [ -f "$tmp/game/SaveData/sys/plc.dat" ] || fail "settings or play record not written"
    ! grep -aq "X connection" "$log" || fail "Xlib ended the program itself"
    ;;
  small_desktop)
    # The desktop cannot hold 1280 x 720: the window is made smaller after its GL context was made,
    # and the picture fills it. Its back buffer, never swapped, kept the first size: the picture
    # lay 108 rows low, a black band over it and its foot cut off.
    start_game
    to_title_menu
    id=$(game_window)
    read -r w h <<<"$(xwininfo -id "$id" | awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w, h }')"
    [ "$w" -lt 1280 ] && [ "$h" -lt 720 ] || fail "the window was not made smaller (${w}x$h)"
    # The title's gold frame runs round the picture 18 of 720 rows from the top: the top tenth of
    # the window is not black, nor the bottom tenth (the frame's foot and the version). The title
    # fades in, slower on a loaded machine, so the picture is looked at until both bands are lit;
    # the band the fault leaves stays black however long it is looked at.
    deadline=$((SECONDS + 20))
    while :; do
      xwd -id "$id" -silent >"$tmp/shot.xwd" || fail "no picture of the window"
      dark=""
      for band in "0" "$((h - h / 10))"; do
        lit=$(convert "xwd:$tmp/shot.xwd" -crop "${w}x$((h / 10))+0+$band" -colorspace gray -format '%[fx:int(1000*mean)]' info:)
        [ "$lit" -gt 20 ] || dark="rows $band.. of the ${w}x$h window are black (mean $lit per mille)"
      done
      [ -z "$dark" ] && break
      [ $SECONDS -le $deadline ] || fail "$dark"
      sleep 0.5
    done
    kill -TERM "$pid"
    expect_clean_exit
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
