#!/usr/bin/env bash
# The Debian package as a packager makes it and a machine installs it: cpack
# makes it from the build tree; dpkg installs it into a scratch directory tree
# with a package database of its own.  There the programs answer, the manual
# pages show, every library the programs link against comes from a package the
# package depends on, and the installed program prints the listing of a copy
# of the installed sample through the installed spool.  lintian, pedantic,
# finds no error and no warning in it (what it is told to pass over, the
# package says why in its overrides).
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

for tool in cpack dpkg dpkg-deb dpkg-shlibdeps man ldd readelf; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
export PATH="$PATH:/usr/sbin:/sbin"  # dpkg looks for ldconfig and start-stop-daemon

command -v lintian >/dev/null || e2e_fail "lintian is not installed (scripts/setup.sh installs it)"

# ---- The package, made by a maintainer of the test's own.  Without one,
# cpack refuses and says what to set.
if cpack -G DEB --config "$E2E_BINARY_DIR/CPackConfig.cmake" -B "$E2E_TMP/none" \
  -D CPACK_PACKAGE_CONTACT= >"$E2E_TMP/none.log" 2>&1; then
  e2e_fail "cpack made a package without a maintainer"
fi
grep -qF 'EXPCODES_MAINTAINER' "$E2E_TMP/none.log" ||
  { cat "$E2E_TMP/none.log" >&2; e2e_fail "cpack does not say how to name the maintainer"; }
maintainer="expcodes package test <package-test@expcodes.test>"
cpack -G DEB --config "$E2E_BINARY_DIR/CPackConfig.cmake" -B "$E2E_TMP/out" \
  -D CPACK_PACKAGE_CONTACT="$maintainer" \
  >"$E2E_TMP/cpack.log" 2>&1 || { cat "$E2E_TMP/cpack.log" >&2; e2e_fail "cpack failed"; }
debs=("$E2E_TMP"/out/*.deb)
[[ ${#debs[@]} == 1 && -f "${debs[0]}" ]] || e2e_fail "cpack made no one package: ${debs[*]}"
deb="${debs[0]}"
depends="$(dpkg-deb -f "$deb" Depends)"
depends_on() { tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | grep -qxF "$1"; }
for package in libc6 libsqlite3-0; do
  depends_on "$package" || e2e_fail "Depends lacks $package: $depends"
done
[[ "$(dpkg-deb -f "$deb" Maintainer)" == "$maintainer" ]] || e2e_fail "Maintainer is not $maintainer"

# ---- lintian: no error, no warning, nothing pedantic; the information
# tags of hardening and stripping neither.
lintian --pedantic --display-info --tag-display-limit 0 "$deb" >"$E2E_TMP/lintian.log" 2>&1
if grep -E '^[EWP]: |hardening-|unstripped|spare-manual-page|unneeded-section' "$E2E_TMP/lintian.log"; then
  e2e_fail "lintian finds fault with the package (above)"
fi

# ---- Installed into a clean tree.
root="$E2E_TMP/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The tree has no other package: its dependencies are checked below against
# the libraries the programs really load.
dpkg --root="$root" --force-depends --path-include='/usr/share/man/*' \
  --path-include='/usr/share/doc/expcodes/*' -i "$deb" \
  >"$E2E_TMP/dpkg.log" 2>&1 || { cat "$E2E_TMP/dpkg.log" >&2; e2e_fail "dpkg -i failed"; }
dpkg --root="$root" -s expcodes | grep -q '^Status: install ok installed' ||
  e2e_fail "dpkg does not list the package as installed"
for file in usr/bin/expcodes usr/bin/recutil usr/bin/keycodes usr/libexec/expcodes/VUZOVARA \
  usr/share/doc/expcodes/copyright usr/share/doc/expcodes/changelog.Debian.gz \
  usr/share/expcodes/sample/DADES/TDespesa.dat usr/share/expcodes/sample/FORMS/EXPCODES.ZPN \
  usr/share/expcodes/sample/tmp/Sessio.ini; do
  [[ -f "$root/$file" ]] || e2e_fail "the package does not install /$file"
done

# ---- The programs and their manual pages.
version="$(dpkg-deb -f "$deb" Version)"
[[ "$("$root/usr/bin/expcodes" --version)" == "expcodes ${version%-*}" ]] ||
  e2e_fail "expcodes --version does not say ${version%-*}"
"$root/usr/bin/recutil" --help | grep -q '^usage: recutil' || e2e_fail "recutil --help"
export MANPATH="$root/usr/share/man" MANPAGER=cat MANWIDTH=80 MAN_DISABLE_SECCOMP=1
for page in expcodes:"print the suite's table of expense concepts" expcodes:"THE REFERENCE SPOOL" \
  recutil:"create, load, save" keycodes:"show what the suite's programs make"; do
  man "${page%%:*}" 2>&1 | grep -qF "${page#*:}" || e2e_fail "man ${page%%:*}"
done

# ---- Every library the programs link against belongs to a package of
# Depends (the libraries those load in turn are their packages' business).
# The package that owns a library, whichever of /lib and /usr/lib dpkg
# knows it by.
owner() {
  local path="$1" real found
  real="$(readlink -f "$path")"
  for candidate in "$path" "$real" "${path#/usr}" "${real#/usr}" "/usr$path" "/usr$real"; do
    found="$(dpkg -S "$candidate" 2>/dev/null | grep -v '^diversion' | head -1 | cut -d: -f1)"
    [[ -n "$found" ]] && { echo "$found"; return; }
  done
}
for program in "$root"/usr/bin/* "$root/usr/libexec/expcodes/VUZOVARA"; do
  loaded="$(ldd "$program")"
  while read -r soname; do
    library="$(awk -v name="$soname" '$1 == name && $2 == "=>" { print $3 }' <<<"$loaded")"
    [[ "$library" == /* ]] || e2e_fail "${program##*/} needs $soname, which ldd does not find"
    package="$(owner "$library")"
    [[ -n "$package" ]] || e2e_fail "${program##*/} needs $library, which no package owns"
    depends_on "$package" ||
      e2e_fail "${program##*/} needs $library of $package, which Depends lacks: $depends"
  done < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done

# ---- The installed program prints a copy of the installed sample.
cp -R "$root/usr/share/expcodes/sample" "$E2E_TMP/inst"
export ZEKROOT="$E2E_TMP/inst/" ZEKEXE="$root/usr/libexec/expcodes/" ZEKTMP="$E2E_TMP/inst/tmp/"
e2e_start
e2e_run "$root/usr/bin/expcodes"
e2e_wait_for "Imprimir la taula?"
e2e_keys S C-b  # "Sí" chosen and kept, and the form left
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status of the installed program"
grep -qF "TAULA DE CONCEPTES DE DESPESA" "$ZEKTMP/vuzovara.txt" ||
  e2e_fail "the installed spool wrote no listing"
echo "PASS"
