#!/usr/bin/env bash
# What `cmake --install` and `cpack -G DEB` make of a build: the program, its
# manual page and its shell completion (and in the package its copyright file
# and change log), and nothing else; the package passes lintian where it is
# installed.
#
#   install_and_package.sh BUILD-DIR MAN-PAGE VERSION
#
# Everything goes into a temporary directory. Of the build tree only
# install_manifest.txt is written (cmake --install and cpack's own install
# both write it); it is put back as it was at the end. Exit status 77
# (skipped) after the install checks when dpkg-deb or dpkg-shlibdeps is
# missing, for the package cannot be made then.
set -u
build=$1 page=$2 version=$3
status=0
fail() { echo "FAIL: $*"; status=1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lvlorder-package-XXXXXX") || exit 1
manifest=$build/install_manifest.txt
if [ -f "$manifest" ]; then
  cp -p "$manifest" "$tmp/install_manifest.txt"
  trap 'cp -p "$tmp/install_manifest.txt" "$manifest"; rm -rf "$tmp"' EXIT
else
  trap 'rm -f "$manifest"; rm -rf "$tmp"' EXIT
fi

# Every entry under a directory but the directories, one a line, sorted.
files_in() { (cd "$1" && find . ! -type d | sort); }

# --- cmake --install ---------------------------------------------------------
prefix=$tmp/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  fail "cmake --install failed:"; cat "$tmp/install.log"
fi
want=$'./bin/lvlorder\n./share/bash-completion/completions/lvlorder\n./share/man/man1/lvlorder.1\n./share/zsh/vendor-completions/_lvlorder'
got=$(files_in "$prefix")
[ "$got" = "$want" ] || fail "installed files:"$'\n'"$got"$'\n'"wanted:"$'\n'"$want"
[ -x "$prefix/bin/lvlorder" ] || fail "bin/lvlorder is not executable"
out=$("$prefix/bin/lvlorder" --version 2>&1) || fail "the installed lvlorder --version failed"
[ "$out" = "lvlorder $version" ] || fail "the installed lvlorder --version printed \"$out\""
cmp -s "$prefix/share/man/man1/lvlorder.1" "$page" || fail "the installed man page is not doc/lvlorder.1"
# The bash completion loads and completes the program's options.
completion=$prefix/share/bash-completion/completions/lvlorder
registered=$(bash -c 'source "$1"; complete -p lvlorder' _ "$completion" 2>&1) || fail "the bash completion does not load: $registered"
[ "$registered" = "complete -F _lvlorder lvlorder" ] || fail "the bash completion registers: $registered"
words=$(bash -c 'source "$1"; COMP_WORDS=(lvlorder --re); COMP_CWORD=1; _lvlorder; echo "${COMPREPLY[*]}"' _ "$completion")
[ "$words" = "--replace-old" ] || fail "the bash completion of --re gave \"$words\""
# It offers only what goes with the words given, as the zsh one does.
complete_after() {
  bash -c 'source "$1"; shift; COMP_WORDS=(lvlorder "$@" ""); COMP_CWORD=$(($# + 1)); _lvlorder; echo "${COMPREPLY[*]}"' \
    _ "$completion" "$@"
}
while IFS='|' read -r given wanted; do
  # shellcheck disable=SC2086 # the words given, split
  words=$(complete_after $given)
  [ "$words" = "$wanted" ] || fail "the bash completion after \"$given\" gave \"$words\", not \"$wanted\""
done <<'CASES'
--show|--board --json
--show --json|--board
--list|--board
--edit|--board --replace-old --dry-run -n
--sort|--board --replace-old --dry-run -n --json
--undo|--board --dry-run -n --json
--json|--board --show --sort --apply --undo --replace-old --dry-run -n
--dry-run|--board --sort --apply --undo --replace-old --edit --arrange --json
--board x --list|
--apply f|--board --replace-old --dry-run -n --json
CASES
# zsh's, where zsh is installed: it parses, and compinit takes it for lvlorder.
if command -v zsh >/dev/null; then
  zcomp=$prefix/share/zsh/vendor-completions
  zsh -n "$zcomp/_lvlorder" || fail "the zsh completion does not parse"
  got=$(zsh -f -c 'fpath=("$1" $fpath); autoload -Uz compinit && compinit -u -D && print -r -- ${_comps[lvlorder]}' _ "$zcomp")
  [ "$got" = _lvlorder ] || fail "zsh's compinit gives lvlorder \"$got\""
fi
# The program loads the system's shared C library, libtinfo and (on Linux)
# libattr, and nothing else: nothing calls into the maths library, and a GCC
# build links the C++ run-time in (each would map a few hundred KiB more at
# every run). A sanitized build loads its run-times as well.
if command -v readelf >/dev/null; then
  needed=$(readelf -d "$prefix/bin/lvlorder" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
  for lib in libc.so.6 libtinfo.so; do
    grep -q "^$lib" <<<"$needed" || fail "the program does not load the shared $lib:"$'\n'"$needed"
  done
  [ "$(uname -s)" = Linux ] && ! grep -q '^libattr\.so' <<<"$needed" &&
    fail "the program does not load the shared libattr:"$'\n'"$needed"
  if ! grep -q '^LVLORDER_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    unwanted='^libm\.'
    grep -qs 'CMAKE_CXX_COMPILER_ID "GNU"' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake && unwanted+='|^libstdc\+\+|^libgcc_s'
    if grep -Eq "$unwanted" <<<"$needed"; then fail "the program loads:"$'\n'"$needed"; fi
  fi
fi

# --- cpack -G DEB --------------------------------------------------------------
for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v $tool >/dev/null; then
    echo "$tool is not installed: the Debian package is not checked"
    [ $status -eq 0 ] && exit 77
    exit $status
  fi
done
# The build's own package configuration, but naming a generator that has no
# preinstall step: cpack then installs what is built and builds nothing, so a
# stale build tree is not rebuilt under the other tests' feet.
cat >"$tmp/CPackTest.cmake" <<CONFIG
include("$build/CPackConfig.cmake")
set(CPACK_CMAKE_GENERATOR Ninja)
CONFIG
packages=$tmp/packages
if ! (cd "$tmp" && cpack -G DEB --config "$tmp/CPackTest.cmake" -B "$packages") >"$tmp/cpack.log" 2>&1; then
  fail "cpack -G DEB failed:"; cat "$tmp/cpack.log"
  exit $status
fi
debs=("$packages"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "cpack made no single .deb: ${debs[*]}"; exit $status; }
deb=${debs[0]}
[[ $(basename "$deb") == lvlorder_"$version"-*.deb ]] || fail "package file name $(basename "$deb")"

# The manual page is gzipped in the package, as Debian has it.
listing=$(dpkg-deb -c "$deb") || fail "dpkg-deb -c failed"
got=$(awk '$1 !~ /^d/ {print $NF}' <<<"$listing" | sort)
want=$'./usr/bin/lvlorder\n./usr/share/bash-completion/completions/lvlorder\n./usr/share/doc/lvlorder/changelog.Debian.gz\n./usr/share/doc/lvlorder/copyright\n./usr/share/man/man1/lvlorder.1.gz\n./usr/share/zsh/vendor-completions/_lvlorder'
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/lvlorder >"$tmp/packaged-program" ||
  fail "the package holds no ./usr/bin/lvlorder"
[ "$got" = "$want" ] || fail "package files:"$'\n'"$got"$'\n'"wanted:"$'\n'"$want"
grep -q ' root/root .* ./usr/bin/lvlorder$' <<<"$listing" || fail "./usr/bin/lvlorder is not root's"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = lvlorder ] || fail "Package: $(field Package)"
[[ $(field Version) == "$version"-* ]] || fail "Version: $(field Version)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[[ $(field Maintainer) == *?\ \<*@*\> ]] || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no Description"
# Depends is dpkg-shlibdeps': the C library, libtinfo and libattr at least
# at the versions the program needs, and no release it must stay below.
depends=$(field Depends)
for package in libc6 libtinfo6 libattr1 sensible-utils; do
  [[ $depends =~ (^|, )$package([ ,]|$) ]] || fail "Depends has no $package: $depends"
done
grep -Eq '<<|\(= ' <<<"$depends" && fail "Depends pins a release: $depends"

# What the package holds works: the program runs, the page is the page.
dpkg-deb -x "$deb" "$tmp/unpacked" || fail "dpkg-deb -x failed"
out=$("$tmp/unpacked/usr/bin/lvlorder" --version 2>&1) || fail "the packaged lvlorder --version failed"
[ "$out" = "lvlorder $version" ] || fail "the packaged lvlorder --version printed \"$out\""
gzip -dc "$tmp/unpacked/usr/share/man/man1/lvlorder.1.gz" | cmp -s - "$page" ||
  fail "the packaged man page is not doc/lvlorder.1"
head -1 "$tmp/unpacked/usr/share/doc/lvlorder/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
changes=$(gzip -dc "$tmp/unpacked/usr/share/doc/lvlorder/changelog.Debian.gz" | head -1)
[[ $changes == "lvlorder ($(field Version)) "* ]] || fail "the change log begins: $changes"

# lintian on the package: no error and no warning, with no override (the
# package holds none; notes are shown, not failed on).
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 --show-overrides "$deb" >"$tmp/lintian.log" 2>&1
  cat "$tmp/lintian.log"
  if grep -Eq '^[EWO]: ' "$tmp/lintian.log"; then fail "lintian reports errors, warnings or overrides"; fi
else
  echo "lintian is not installed: the package's checks are left out"
fi
exit $status
