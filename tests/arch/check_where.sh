#!/usr/bin/env bash
# The index from behaviour to code (docs/where.md) and the "Files:" lines of docs/design.md stay
# true: every file or folder they name exists, and every function named after a file's colon
# (`path/file.cpp:Function` or `file.cpp:Class::Method`) is defined in that source file (declared, in
# a header).
# A bare file name is a file at the root or names exactly one file of the tree.
# Usage: check_where.sh <source root> [markdown file...]
set -u
root=$1
shift
cd "$root" || exit 1
docs=("$@")
[ ${#docs[@]} -gt 0 ] || docs=(docs/where.md docs/design.md)
fail=0
# Every file of the tree by its base name, for the bare names.
declare -A by_name
while IFS= read -r f; do
  b=${f##*/}
  if [ -n "${by_name[$b]+x}" ]; then by_name[$b]="?"; else by_name[$b]=$f; fi
done < <(find src tools tests data scripts bench fuzz docs -type f 2> /dev/null)
file_re='^[A-Za-z0-9_./-]+\.(cpp|h|sh|py|json|txt|md|v4s|cfx)(:[A-Za-z_~][A-Za-z0-9_:~]*)?$'
dir_re='^(src|tools|tests|data|docs|scripts|bench|fuzz)(/[A-Za-z0-9_.-]+)*/$'
count=0
pairs=
for doc in "${docs[@]}"; do
  if [ ! -f "$doc" ]; then
    echo "$doc: missing"
    fail=1
    continue
  fi
  # where.md: every backticked name; design.md: only the "Files:" lines.
  if [ "${doc##*/}" = design.md ]; then
    lines=$(grep -n '^Files: ' "$doc")
    if [ -z "$lines" ]; then
      echo "$doc: no \"Files:\" lines"
      fail=1
    fi
  else
    lines=$(grep -n '`' "$doc")
  fi
  while IFS= read -r line; do
    no=${line%%:*}
    rest=${line#*:}
    while [[ $rest == *'`'*'`'* ]]; do
      rest=${rest#*\`}
      token=${rest%%\`*}
      rest=${rest#*\`}
      if [[ $token =~ $dir_re ]]; then
        count=$((count + 1))
        [ -d "$token" ] || { echo "$doc:$no: no folder $token"; fail=1; }
        continue
      fi
      [[ $token =~ $file_re ]] || continue
      count=$((count + 1))
      path=${token%%:*}
      func=
      [[ $token == *:* ]] && func=${token#*:}
      if [[ $path != */* && ! -f $path ]]; then
        found=${by_name[$path]-}
        if [ -z "$found" ]; then
          echo "$doc:$no: no file named $path"
          fail=1
          continue
        elif [ "$found" = "?" ]; then
          echo "$doc:$no: more than one file named $path (give its path)"
          fail=1
          continue
        fi
        path=$found
      fi
      if [ ! -f "$path" ]; then
        echo "$doc:$no: no file $path"
        fail=1
        continue
      fi
      [ -n "$func" ] && pairs+="$doc:$no $path $func"$'\n'
    done
  done <<< "$lines"
done
# The functions: one awk reads each named file once.
if [ -n "$pairs" ]; then
  awk '
    {
      where = $1; path = $2; func = $3
      if (!(path in text)) {
        t = ""
        while ((getline l < path) > 0) t = t "\n" l
        close(path)
        text[path] = t
      }
      # In a source file the function is defined there: named on a line that starts at its first
      # column (a call inside a body is indented); a header may declare it anywhere.
      pat = (path ~ /[.]cpp$/) ? ("\n[^[:space:]#/\n][^\n]*[^A-Za-z0-9_:]" func "[[:space:]]*[(]|\n" func "[[:space:]]*[(]") \
                               : ("[^A-Za-z0-9_:]" func "[[:space:]]*[(]")
      if (text[path] !~ pat) {
        print where ": " path " has no function " func
        bad = 1
      }
    }
    END { exit bad }' <<< "${pairs%$'\n'}" || fail=1
fi
if [ "$count" -eq 0 ]; then
  echo "no files named in ${docs[*]}"
  fail=1
fi
exit $fail
