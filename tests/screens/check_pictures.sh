#!/usr/bin/env bash
# screen_pictures makes its three pictures; each is well-formed XML and shows the
# text of its screen, read back from the characters' places in the SVG.
#
#   check_pictures.sh SCREEN_PICTURES
# Exit status 77 (skipped) when the machine has no pseudo-terminals.
set -u
tool=$1
[ -c /dev/ptmx ] || { echo "no pseudo-terminals here"; exit 77; }
status=0
fail() { echo "FAIL: $*"; status=1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lvlorder-pictures-XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT

"$tool" "$tmp" || { fail "screen_pictures failed"; exit 1; }

# The screen's rows as the SVG places the characters: a <text> line per run,
# y on its baseline, each character in a <tspan> at x = (column - 1) * 10.
rows_of() {
  awk '
    /^<text / {
      match($0, / y="[0-9]+"/); y = substr($0, RSTART + 4, RLENGTH - 5)
      row = (y - 15) / 20 + 1; if (row > rows) rows = row
      line = $0
      while (match(line, /<tspan x="[0-9]+">[^<]*<\/tspan>/)) {
        span = substr(line, RSTART, RLENGTH); line = substr(line, RSTART + RLENGTH)
        match(span, /"[0-9]+"/); column = substr(span, RSTART + 1, RLENGTH - 2) / 10 + 1
        sub(/^<tspan x="[0-9]+">/, "", span); sub(/<\/tspan>$/, "", span)
        cell[row, column] = span
      }
    }
    END {
      for (r = 1; r <= rows; ++r) {
        text = ""
        for (c = 1; c <= 80; ++c) text = text ((r, c) in cell ? cell[r, c] : " ")
        print text
      }
    }' "$1" | sed -e 's/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&apos;/'"'"'/g; s/&amp;/\&/g'
}

well_formed() {
  if command -v xmllint >/dev/null; then
    xmllint --noout "$1"
  else
    # Without a parser: the prolog, the end of the root, no markup character
    # outside the tags but in an entity.
    head -1 "$1" | grep -q '^<?xml version="1.0" encoding="UTF-8"?>$' &&
      [ "$(tail -1 "$1")" = "</svg>" ] &&
      ! sed -e 's/<[^<>]*>//g' "$1" | grep -q '[<>]' &&
      ! grep -q '&\([^a-z#]\|[a-z]*[^a-z;]\)' "$1"
  fi
}

check() { # FILE ROW TEXT
  local file=$tmp/$1 row=$2 text=$3
  grep -qF -- "$text" <(rows_of "$file" | sed -n "${row}p") || {
    fail "$1 row $row does not show \"$text\"; its rows:"; rows_of "$file" | cat -n
  }
}

for picture in menu.svg refused-list.svg arrange.svg; do
  [ -s "$tmp/$picture" ] || { fail "no $picture"; continue; }
  well_formed "$tmp/$picture" || fail "$picture is not well-formed XML"
  [ "$(rows_of "$tmp/$picture" | wc -l)" -eq 25 ] || fail "$picture does not have 25 rows of text"
done
check menu.svg 2 "LVLORDER version"
check menu.svg 17 "Your choice [A/M/Q]: "
check refused-list.svg 10 "SECLEVEL.LST found ... Sort SECLEVEL.DAT to match it? [Y/N]: Y"
check refused-list.svg 12 "SECLEVEL.LST file is NOT in the correct format - nothing done."
check refused-list.svg 14 'Line 16 of SECLEVEL.LST, "Guest", lists a level a second time'
check arrange.svg 7 "Place  Level"
check arrange.svg 9 "CoSysop     (was 7)"
check arrange.svg 23 "j/k cursor  J/K move"
exit $status
