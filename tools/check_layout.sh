#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Checks the levels of src/: every #include "..." of a source file names a
# header in its own folder or in a folder of a lower level, platform/
# holds only what differs per operating system (each source file there ends
# in _posix.cpp or _win32.cpp; a header there has both), and batch/ names
# no entry of the file calls' table. The programs' mains do the wiring: in
# run/ and batch/ only main.cpp and batch_main.cpp name a header of
# platform/; the logic above them takes the platform's services as
# parameters.
#
# Levels, lowest first (numeric and text, platform, console, files, channels, input and
# output, run, batch); folders of the same level may
# not include each other.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A level=([numeric]=0 [text]=0 [platform]=1 [console]=2 [files]=3 [channels]=4 [input]=5 [output]=5 [run]=6 [batch]=7)
status=0
fail() { echo "layout: $*" >&2; status=1; }

for file in src/*/*; do
  folder=$(basename "$(dirname "$file")")
  [[ -n ${level[$folder]+x} ]] || { fail "$file: folder $folder has no level"; continue; }
  while IFS= read -r line; do
    target=$(sed -E 's/^#include "([^"]+)".*/\1/' <<<"$line")
    target_folder=${target%%/*}
    [[ $target == */* ]] || { fail "$file: include \"$target\" names no folder"; continue; }
    [[ -n ${level[$target_folder]+x} ]] || { fail "$file: include \"$target\" is outside src/"; continue; }
    [[ -f src/$target ]] || fail "$file: include \"$target\" does not exist"
    if [[ $target_folder != "$folder" ]] && ((level[$target_folder] >= level[$folder])); then
      fail "$file: include \"$target\" points up or across (level ${level[$target_folder]} from ${level[$folder]})"
    fi
    if [[ $target_folder == platform && ($folder == run || $folder == batch) &&
      $file != src/run/main.cpp && $file != src/batch/batch_main.cpp ]]; then
      fail "$file: include \"$target\": only the mains of run/ and batch/ wire in the platform"
    fi
  done < <(grep -E '^#include "' "$file" || true)
done

# batch/'s dispatch (batch_program.cpp) includes the run, the merge and
# the rest of batch/, so its header is for sources alone: a header of batch/
# that included it would close a circle through the dispatch. What the
# levels below the dispatch share of it, the services, is in
# batch_services.h.
for file in src/batch/*.h; do
  [[ $file == src/batch/batch_program.h ]] && continue
  if grep -qE '^#include "batch/batch_program\.h"' "$file"; then
    fail "$file: includes the dispatch's header batch/batch_program.h (a header takes batch/batch_services.h)"
  fi
done

# files/ is split by classes, each a header and its source: no circle
# among them, not even through their sources (a.cpp including b.h while
# b.cpp includes a.h), so that each class can be read, tested and changed
# with only those below it. tsort names the members of each circle.
edges=$(for file in src/files/*; do
  name=$(basename "$file")
  { grep -E '^#include "files/[^"]+\.h"' "$file" || true; } |
    sed -E "s|^#include \"files/([^\".]+)\\.h\".*|${name%.*} \\1|" | awk '$1 != $2'
done)
# Each circle as tsort reports it: one line of its members.
circles=$(tsort 2>&1 >/dev/null <<<"$edges" |
  awk '/input contains a loop/ { if (members) print members; members = ""; next }
       { sub(/^tsort: /, ""); members = members (members ? " " : "") $0 }
       END { if (members) print members }' || true)
# Each include that closes one, once.
while IFS= read -r found; do
  [[ -n $found ]] && fail "$found"
done < <(while read -r -a members; do
  for unit in "${members[@]}"; do
    for file in src/files/"$unit".*; do
      for other in "${members[@]}"; do
        if [[ $other != "$unit" ]] && grep -qE "^#include \"files/$other\.h\"" "$file"; then
          echo "$file: includes files/$other.h, in a circle of files/"
        fi
      done
    done
  done
done <<<"$circles" | sort -u)

# platform/: per-OS sources in pairs; headers are the interfaces they share,
# or the helpers of one family (posix_*.h, win32_*.h).
for file in src/platform/*; do
  name=$(basename "$file")
  case $name in
    *_posix.cpp) [[ -f src/platform/${name%_posix.cpp}_win32.cpp ]] || fail "$file has no _win32 twin" ;;
    *_win32.cpp) [[ -f src/platform/${name%_win32.cpp}_posix.cpp ]] || fail "$file has no _posix twin" ;;
    posix_*.h | win32_*.h) ;;
    *.h) compgen -G "src/platform/${name%.h}_posix.cpp" >/dev/null ||
      grep -lq "platform/$name" src/platform/*_posix.cpp src/platform/*_win32.cpp ||
      fail "$file: a platform header that no platform file implements" ;;
    *) fail "$file: a portable file in platform/ (a platform source ends in _posix.cpp or _win32.cpp)" ;;
  esac
done

# batch/ names no entry of the file calls' table (platform/file_calls.h):
# the rules of opening and listing the walk's directories are files/'s. An
# entry is named through a table (FileCalls, system_file_calls, calls(), a
# member or variable called calls), or by a name of its own; the entries
# whose names other interfaces share (list, open, read...) are looked for
# only through a table.
shared_names='list|open|read|write|close|status|rename|replace|remove|random|sync'
entries=$(sed -n '/^struct FileCalls {/,/^};/p' src/platform/file_calls.h |
  sed -nE 's/.*\(\*([a-z_]+)\)\(.*/\1/p; s/^  (const )?[A-Za-z:]+( \*|\* | )([a-z_]+) = .*/\3/p' |
  grep -vxE "$shared_names" | paste -sd'|')
[[ -n $entries ]] || fail "src/platform/file_calls.h: no entries of FileCalls found"
while IFS= read -r found; do
  fail "${found%%:*}: names the file calls' table (${found#*:})"
done < <(grep -noE "\b(FileCalls|system_file_calls)\b|\bcalls_?(\(\))?(\.|->)[a-z_]+|(\.|->)($entries)\b" \
  src/batch/* | sed -E 's/^([^:]+):([0-9]+):/\1:\2: /' || true)

((status == 0)) && echo "layout: every include points down a level; platform/ holds only per-OS code," \
  "wired in by the mains; batch/ names no file call; no header of batch/ includes the dispatch's;" \
  "no circle in files/"
exit $status
