#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT
#
# Gives every tracked file the project's copyright and licence lines, in the
# comment syntax of its kind, after a shebang line where there is one. A file
# that has them already is left as it is, so the script can run again after
# new files arrive. Files named in .reuse/dep5 (data, corpora, formats without
# comments) are left alone: dep5 gives them the same lines.
#   tools/add_spdx_headers.sh            add the lines where they are missing
#   tools/add_spdx_headers.sh --check    only list the files without them
# Exits 1 when a file is of a kind it does not know (add a rule here or a
# pattern to .reuse/dep5), or with --check when a file lacks the lines.
set -euo pipefail
cd "$(dirname "$0")/.."

check_only=0
[[ ${1-} == --check ]] && check_only=1

# The tags are put together here, so that this script's own text holds only
# its header's complete tags.
spdx=SPDX
copyright_line="$spdx-FileCopyrightText: 2026 The startoffset authors"
licence_line="$spdx-License-Identifier: MIT"

# The Files: patterns of .reuse/dep5 (a "*" there matches "/" too, as in a
# [[ == ]] pattern).
dep5_patterns=()
if [[ -f .reuse/dep5 ]]; then
  read -r -a dep5_patterns <<<"$(sed -n 's/^Files:[[:space:]]*//p' .reuse/dep5 | tr '\n' ' ')"
fi
in_dep5() {
  local pattern
  for pattern in "${dep5_patterns[@]}"; do
    # shellcheck disable=SC2053 # the pattern is a glob on purpose
    [[ $1 == $pattern ]] && return 0
  done
  return 1
}

# The comment form of a file: "prefix|suffix", or nothing for an unknown kind.
comment_of() {
  local path=$1 name=${1##*/}
  case $name in
    *.cpp | *.h | *.hpp | *.cc) echo '// |' ;;
    *.c) echo '/* | */' ;;
    *.sh | *.bash | *.cmake | *.cmake.in | *.pc.in | *.yml | *.yaml | *.py | *.sbatch | *.conf | \
      CMakeLists.txt | .gitignore | .gitattributes | .clang-format | .clang-tidy | lintian-overrides)
      echo '# |' ;;
    *.[1-9]) echo '.\" |' ;;
    *.md) echo '<!-- | -->' ;;
    *)
      # Scripts without an extension (.ci/run, completions): by their shebang.
      if [[ $(head -c 2 "$path" | tr -d '\000') == '#!' ]]; then
        echo '# |'
      elif [[ $path == */completion*/* || $path == .ci/* ]]; then
        echo '# |'
      fi
      ;;
  esac
}

has_lines() { head -n 12 "$1" | grep -q "$spdx-License-Identifier:"; }

status=0
while IFS= read -r -d '' path; do
  [[ -f $path && ! -L $path ]] || continue
  case $path in
    LICENSE | LICENSES/* | .reuse/*) continue ;;
  esac
  in_dep5 "$path" && continue
  has_lines "$path" && continue
  if ((check_only)); then
    echo "no licence lines: $path"
    status=1
    continue
  fi
  form=$(comment_of "$path")
  if [[ -z $form ]]; then
    echo "unknown kind of file, no lines added: $path (a rule in $0 or a pattern in .reuse/dep5)" >&2
    status=1
    continue
  fi
  prefix=${form%%|*}
  suffix=${form#*|}
  header=$(printf '%s%s%s\n%s%s%s' "$prefix" "$copyright_line" "$suffix" \
    "$prefix" "$licence_line" "$suffix")
  # A blank line keeps the lines apart from the file's own opening comment;
  # in a man page, where a blank line is printed, an empty comment.
  separator=''
  [[ $prefix == '.\" ' ]] && separator='.\"'
  new=$(mktemp "$path.spdx.XXXXXX")
  {
    first=$(head -n 1 "$path")
    if [[ $first == '#!'* ]]; then
      printf '%s\n' "$first"
      printf '%s\n%s\n' "$header" "$separator"
      tail -n +2 "$path"
    else
      printf '%s\n%s\n' "$header" "$separator"
      cat "$path"
    fi
  } >"$new"
  chmod --reference="$path" "$new"
  mv "$new" "$path"
  echo "added: $path"
done < <(git ls-files -z)
exit "$status"
