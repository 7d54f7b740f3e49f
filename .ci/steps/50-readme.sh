#!/usr/bin/env bash
# The README's commands, as a user would type them, in the clone's root: every
# indented code block (and every fenced sh or bash block) runs as one script
# with -e, in the order of the README, and must succeed.  A line
# "<!-- ci: skip (why) -->" before a block leaves it out (an install into
# /opt, say); "<!-- ci: file NAME -->" before a fenced block writes it to NAME
# for the commands after it.  Files the commands leave in the clone are
# removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/../.."

scratch=$(mktemp -d)
before="$scratch/untracked-before"
git ls-files --others --exclude-standard | sort >"$before"
cleanup() {
  git ls-files --others --exclude-standard | sort | comm -13 "$before" - |
    while IFS= read -r file; do rm -f -- "$file"; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# Splits README.md into $scratch/NNN.sh (blocks to run) and $scratch/NNN.file
# (blocks to save, their first line the file name); prints how many.
awk -v dir="$scratch" '
  function flush() {
    if (body != "" && mark != "skip") {
      ++n
      name = sprintf("%s/%03d.%s", dir, n, mark ~ /^file / ? "file" : "sh")
      if (mark ~ /^file /) printf "%s\n", substr(mark, 6) > name
      else printf "# README.md line %d\n", start > name
      printf "%s", body >> name
      close(name)
    }
    body = ""; mark = pending; pending = ""
  }
  /^<!-- ci: (skip|file [^ ]+)/ {
    if ($0 ~ /ci: skip/) pending = "skip"
    else {
      pending = $0
      sub(/^<!-- ci: file /, "", pending); sub(/ *-->.*$/, "", pending)
      pending = "file " pending
    }
    next
  }
  fence == "" && /^```/ {
    mark = pending; pending = ""
    fence = substr($0, 4); start = NR + 1; body = ""
    if (fence == "") fence = "none"
    next
  }
  fence != "" && /^```/ {
    keep = fence == "sh" || fence == "bash" || mark ~ /^file /
    if (!keep) body = ""
    flush(); fence = ""; next
  }
  fence != "" { body = body $0 "\n"; next }
  /^    / && (inBlock || previousBlank) {
    if (!inBlock) { mark = pending; pending = ""; start = NR; body = "" }
    inBlock = 1; body = body substr($0, 5) "\n"; previousBlank = 0; next
  }
  {
    if (inBlock) { inBlock = 0; flush() }
    previousBlank = ($0 ~ /^[ \t]*$/)
  }
  END { if (inBlock) flush(); print n + 0 }
' README.md >"$scratch/count"

ran=0
for block in "$scratch"/*; do
  case "$block" in
    *.file)
      target=$(head -n 1 "$block")
      tail -n +2 "$block" >"$target"
      echo "readme: wrote $target"
      ;;
    *.sh)
      echo "readme: $(head -n 1 "$block" | sed 's/^# //')"
      sed '1d; s/^/  $ /' "$block"
      if ! bash -euo pipefail "$block"; then
        echo "readme: the block above failed" >&2
        exit 1
      fi
      ran=$((ran + 1))
      ;;
  esac
done
[ "$ran" -gt 0 ] || { echo "readme: found no command block" >&2; exit 1; }
echo "readme: $ran command blocks ran"
