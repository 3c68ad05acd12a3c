#!/usr/bin/env bash
# Printing through a real CUPS: a throw-away scheduler of the test's own
# (scripts/test-cups.sh) with a queue that keeps every job; the device table
# sends the listing there as PDF, titled with the session's screen title,
# or as text; a queue that refuses jobs and a scheduler that is gone are told,
# the listing kept in vuzovara.txt, and the program ends with status 1.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

((EUID == 0)) || { echo "SKIP: the throw-away CUPS scheduler runs as root" >&2; exit 77; }
cups="$E2E_SOURCE_DIR/scripts/test-cups.sh"
cups_env="$("$cups" start)" || e2e_fail "the throw-away CUPS did not start"
eval "export $cups_env"
trap '"$cups" stop "$EXPCODES_TEST_CUPS_DIR"; e2e_cleanup' EXIT
out="$EXPCODES_TEST_CUPS_DIR/out"

e2e_install
device_goes_to() {
  sed -i '/^\[Dispositius\]/,$d' "$ZEKROOT/Orvo.ini"
  printf '[Dispositius]\r\nLPT1=%s\r\n' "$1" >>"$ZEKROOT/Orvo.ini"
}
e2e_start

# Runs the program with the scheduler's socket and asks for the listing.
print_to_cups() {
  e2e_run "CUPS_SERVER='$CUPS_SERVER' $E2E_PROGRAM"
  e2e_wait_for "Imprimir la taula?"
  e2e_keys S Enter
}

# Waits for the queue's backend to have written job N.
job() {
  for _ in $(seq 200); do
    [[ -f "$out/job-$1" ]] && { echo "$out/job-$1"; return; }
    sleep 0.05
  done
  e2e_fail "job $1 did not arrive: $(lpstat -W all -o 2>&1)"
}

# ---- As PDF, titled with the session's screen title.
device_goes_to "$EXPCODES_TEST_CUPS_QUEUE"
print_to_cups
e2e_expect_message "EL LLISTAT S'HA ENVIAT A LA CUA D'IMPRESSIO" "$EXPCODES_TEST_CUPS_QUEUE"
e2e_ended_with 0 "a listing printed as PDF"
pdf="$(job 1)"
[[ "$(cat "$pdf.title")" == "TAULA DE CONCEPTES DE DESPESA" ]] || e2e_fail "job title: $(cat "$pdf.title")"
pdfinfo "$pdf" | grep -q "^Page size: *595.276 x 841.89 pts (A4)" || e2e_fail "the job is no A4 PDF"
pdftotext -layout "$pdf" - | grep -q '^01 Lloguer del local             02 Lloguer de magatzem' ||
  e2e_fail "the job's PDF does not give the listing's lines"
lpstat -W completed -o | grep -q "^$EXPCODES_TEST_CUPS_QUEUE-1 " || e2e_fail "no completed job 1"
[[ ! -e "$ZEKTMP/vuzovara.txt" ]] || e2e_fail "a text file beside the print"

# ---- As text, for printers that want it.
device_goes_to "$EXPCODES_TEST_CUPS_QUEUE TEXT"
print_to_cups
e2e_ended_with 0 "a listing printed as text"
grep -q '^01 Lloguer del local             02 Lloguer de magatzem' "$(job 2)" ||
  e2e_fail "the text job does not hold the listing's lines"

# ---- A queue that refuses jobs.
cupsreject "$EXPCODES_TEST_CUPS_QUEUE"
print_to_cups
e2e_expect_message "LA CUA D'IMPRESSIO HA REFUSAT EL TREBALL:" "vuzovara.txt"
e2e_ended_with 1 "a queue that refuses jobs"
grep -qF "TAULA DE CONCEPTES DE DESPESA" "$ZEKTMP/vuzovara.txt" || e2e_fail "no text file kept"
cupsaccept "$EXPCODES_TEST_CUPS_QUEUE"

# ---- No scheduler.
rm -f "$ZEKTMP/vuzovara.txt"
kill "$(cat "$EXPCODES_TEST_CUPS_DIR/cupsd.pid")"
while lpstat -r 2>/dev/null | grep -q "is running"; do sleep 0.05; done
print_to_cups
e2e_expect_message "EL SISTEMA D'IMPRESSIO NO RESPON" "vuzovara.txt"
e2e_ended_with 1 "no scheduler"
[[ -s "$ZEKTMP/vuzovara.txt" ]] || e2e_fail "no text file kept"
echo "PASS"
