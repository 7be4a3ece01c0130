#!/usr/bin/env bash
# The manual page formats without a warning, both through groff and through
# man at a dumb 80-column terminal; it names the program's version, and every
# option the program's --help names is in its synopsis and its OPTIONS.
#
#   man_page.sh PAGE LVLORDER VERSION
# Exit status 77 (skipped) when groff is not installed.
set -u
page=$1 program=$2 version=$3
command -v groff >/dev/null || { echo "groff is not installed"; exit 77; }
status=0
fail() { echo "FAIL: $*"; status=1; }

out=$(groff -ww -z -man "$page" 2>&1)
[ -z "$out" ] || fail "groff -ww -z -man printed:"$'\n'"$out"

if command -v man >/dev/null; then
  err=$(MANWIDTH=80 TERM=dumb man --warnings=w -l "$page" 2>&1 >/dev/null)
  [ -z "$err" ] || fail "man -l wrote on standard error:"$'\n'"$err"
else
  echo "man is not installed: the man -l check is left out"
fi

th=$(grep -m1 '^\.TH ' "$page")
case $th in
  *"\"lvlorder $version\""*) ;;
  *) fail "the .TH line does not name lvlorder $version: $th" ;;
esac

# The synopsis, and the option entries: the line after each .TP.
synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$page")
entries=$(sed -n '/^\.SH OPTIONS/,/^\.SH /{/^\.TP/{n;p}}' "$page")
help=$("$program" --help) || fail "$program --help ended with a failure"
options=$(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
[ -n "$options" ] || fail "--help names no option"
for option in $options; do
  roff=${option//-/\\-}
  grep -qF -- "$roff" <<<"$synopsis" || fail "$option is not in the SYNOPSIS"
  grep -qF -- "$roff" <<<"$entries" || fail "$option has no entry in OPTIONS"
done
exit $status
