#!/usr/bin/env bash
# Fails when a file of src/ includes what its room may not. The rooms, from the bottom up:
#   text       src/text/: the small text tools (trim, compare, whole numbers, host and port), which
#              every room may include
#   platform   src/platform/ and src/platform/terminal/: the seam and the PC modelled in software
#   base       src/platform/linux/base/: the log, the machine's times and the library loader, which
#              the remote parts may link
#   linux      src/platform/linux/: the real machine
#   gameport   src/platform/linux/gameport/: the --gameport backends
#   program    the subsystems, the outbox and context.hpp: the portable program over the seam
#   conffile   src/conffile/: the configuration file's reader
#   remote     src/remote/: what the remote parts share, and each remote part
#   host       src/host/ and src/main.cpp: the composition root, which may include anything
# The pure rooms (text, platform, program) include no header of Linux, SDL or the operating system;
# no part of the platform includes the program, the remote parts, the configuration file or the
# host, and the machine does not include its game-port backends; the remote parts include the
# outbox and the seam, never the subsystems, the machine or the host; the configuration file's
# reader includes nothing else of src/ but the text tools, and the text tools nothing else of
# src/ at all; the base includes nothing else of the machine. A subsystem's private header
# (X/private/) is for the files under src/X/ and the tests.
# The links follow the same order: a library of src/ (its room is that of its sources) links only
# libraries of the rooms in may_link below; so the remote parts link the base, not the machine.
# The build's list of the libraries and their links (LINK_EDGES, one "NAME|SOURCES|LINKED" a
# line, written by CMakeLists.txt) is read when given.
# The build runs it before anything compiles, so a stray include or link breaks the build, not
# only a review. Usage: check_seam.sh SOURCE_DIR [STAMP] [LINK_EDGES]
set -euo pipefail
src="$1/src"

system_headers='^(linux/|SDL|sys/|unistd\.h|fcntl\.h|termios\.h|poll\.h|signal\.h|pthread\.h|'
system_headers+='dirent\.h|dlfcn\.h|pty\.h|pwd\.h|sched\.h|time\.h|csignal|thread|filesystem|'
system_headers+='fstream|chrono)'
# The portable program's subsystems: every folder of src/ that is not a room of its own.
subsystems=$(find "$src" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' |
  grep -vxE 'text|platform|remote|conffile|host|outbox' | paste -sd'|')
subsystem_or_context="^(($subsystems)/|context\.hpp$)"

# Sets room to the room of a path under src/.
room_of() {
  case "$1" in
    text/*) room=text ;;
    platform/linux/gameport/*) room=gameport ;;
    platform/linux/base/*) room=base ;;
    platform/linux/*) room=linux ;;
    platform/*) room=platform ;;
    remote/*) room=remote ;;
    conffile/*) room=conffile ;;
    host/* | main.cpp) room=host ;;
    *) room=program ;;
  esac
}

# Sets why to the reason that $file (in room ROOM) may not include HEADER (quoted: true; angled:
# false), or to nothing when it may.
breach() {
  local room=$1 header=$2 quoted=$3
  why=
  if [ "$quoted" = false ]; then
    case "$room" in
      text | platform | program) [[ $header =~ $system_headers ]] && why="a system header in pure code" ;;
    esac
    return 0
  fi
  case "$room" in
    platform | base | linux | gameport)
      if [[ $header =~ ^(remote|host|conffile|outbox)/ || $header =~ $subsystem_or_context ]]; then
        why="the platform reaches above itself"
      elif [ "$room" = platform ] && [[ $header == platform/linux/* ]]; then
        why="pure code reaches the real machine"
      elif [ "$room" = base ] && [[ $header == platform/linux/* && $header != platform/linux/base/* ]]; then
        why="the base reaches the rest of the machine"
      elif [ "$room" = linux ] && [[ $header == platform/linux/gameport/* ]]; then
        why="the machine reaches its game-port backends"
      fi
      ;;
    program)
      [[ $header =~ ^(platform/linux|remote|host|conffile)/ ]] &&
        why="the program reaches past the seam"
      ;;
    remote)
      if [[ $header =~ ^(platform/linux|host)/ || $header =~ $subsystem_or_context ]]; then
        why="a remote part reaches past the outbox"
      fi
      ;;
    conffile)
      [[ $header =~ ^(conffile|text)/ ]] || why="the configuration file reaches the rest of src/"
      ;;
    text)
      [[ $header == text/* ]] || why="the text tools reach the rest of src/"
      ;;
  esac
  if [[ $header =~ ^([a-z_]+)/private/ ]]; then
    local owner=${file%%/*}
    [ "${BASH_REMATCH[1]}" = "$owner" ] || why="another subsystem's private header"
  fi
  return 0
}

found=()
while IFS= read -r hit; do
  file=${hit%%:*}
  file=${file#"$src"/}
  rest=${hit#*:}
  line=${rest%%:*}
  text=${rest#*:}
  if [[ $text =~ include[[:space:]]*\"([^\"]+)\" ]]; then
    header=${BASH_REMATCH[1]} quoted=true
  elif [[ $text =~ include[[:space:]]*\<([^\>]+)\> ]]; then
    header=${BASH_REMATCH[1]} quoted=false
  else
    continue
  fi
  room_of "$file"
  breach "$room" "$header" "$quoted"
  [ -z "$why" ] && continue
  found+=("src/$file:$line: $header: $why")
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' "$src" --include='*.[ch]pp')

# The rooms whose libraries each room's libraries may link.
declare -A may_link=(
  [text]=""
  [platform]="text"
  [program]="platform text"
  [base]="platform text"
  [linux]="base platform text"
  [gameport]="linux base platform text"
  [conffile]="text"
  [remote]="remote program conffile base platform text"
  [host]="host remote conffile program gameport linux base platform text"
)
if [ $# -ge 3 ]; then
  declare -A room_of_library=()
  declare -A links_of_library=()
  while IFS='|' read -r library sources linked; do
    [ -n "$library" ] || continue
    rooms=
    for source in $sources; do
      [[ $source == "$src"/* ]] || continue
      room_of "${source#"$src"/}"
      [[ " $rooms " == *" $room "* ]] || rooms="$rooms $room"
    done
    rooms=${rooms# }
    # The one library of headers only is the text tools'.
    [ -z "$rooms" ] && [ "$library" = zuduzer_text ] && rooms=text
    if [ -z "$rooms" ] || [[ $rooms == *" "* ]]; then
      found+=("$library: its sources are in rooms '${rooms:-none}'; a library is one room's")
      continue
    fi
    room_of_library[$library]=$rooms
    links_of_library[$library]=$linked
  done <"$3"
  for library in "${!room_of_library[@]}"; do
    room=${room_of_library[$library]}
    for linked in ${links_of_library[$library]}; do
      [[ $linked == zuduzer_* ]] || continue
      target=${room_of_library[$linked]:-}
      if [ -z "$target" ]; then
        found+=("$library links $linked, which is no library of src/")
      elif [[ " ${may_link[$room]} " != *" $target "* ]]; then
        found+=("$library ($room) links $linked ($target): the $room room may link only: ${may_link[$room]:-nothing}")
      fi
    done
  done
fi

if [ ${#found[@]} -gt 0 ]; then
  echo "A file includes, or a library links, what its room may not (see scripts/check_seam.sh):" >&2
  printf '  %s\n' "${found[@]}" >&2
  exit 1
fi
[ $# -lt 2 ] || touch "$2"
