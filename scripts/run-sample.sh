#!/usr/bin/env bash
# Installs what building and running needs (not the test packages), builds
# the programs it runs (the program, recutil and the reference spool),
# showing the build's progress, and runs the program in this terminal on a
# scratch copy of the sample installation (the sample in the repository stays
# clean).  When the program has ended, says where the listing and the work
# files are.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh" "$here/build" --run-only --target expcodes --target recutil \
  --target vuzovara >&2
scratch="${EXPCODES_SCRATCH:-$here/build/sample-run}"
env_line="$("$here/scripts/make-installation.sh" "$here/build" "$scratch")"
eval "export $env_line"
echo "run-sample: starting expcodes on the sample installation in $scratch" >&2
status=0
(cd "$scratch" && "$here/build/expcodes") || status=$?

{
  echo "run-sample: expcodes ended with exit status $status."
  if [[ -f "$ZEKTMP/vuzovara.txt" ]]; then
    echo "  The listing:    ${ZEKTMP}vuzovara.txt"
  elif [[ -f "$ZEKTMP/vuzovara.tmp" ]]; then
    echo "  The listing went to the printer named in ${ZEKTMP}OrvoTerm.ini (Sortida)."
  else
    echo "  Nothing was printed: choose \"S\" in the form's field and press Enter to print."
  fi
  [[ -f "$ZEKTMP/vuzovara.tmp" ]] && echo "  The print file: ${ZEKTMP}vuzovara.tmp"
  echo "  Work files:     $ZEKTMP"
  echo "  Installation:   $ZEKROOT (made afresh from sample/ at every run)"
} >&2
exit "$status"
