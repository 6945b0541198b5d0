#!/usr/bin/env bash
# Each command's exit status against the real service manager and server,
# from a fresh home on: not installed (4), installed and running (0), running
# but not responding (5), stopped (3), a failed start (1), argument errors (2). Then the logs
# command on the service's log and as a formatter of a piped file.
set -uo pipefail
# shellcheck source=../tray_e2e/e2e_lib.sh
. "$(dirname "$0")/../tray_e2e/e2e_lib.sh" "$1"
app=$bundle/bin/vandril-companion

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect STATUS DESCRIPTION COMMAND...: runs COMMAND with no input, keeps its
# output in $work/out and $work/err.
expect() {
  local want=$1 what=$2
  shift 2
  "$@" </dev/null >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" -ne "$want" ]; then
    fail "$what: exit status $got, expected $want"
    sed 's/^/  stdout: /' "$work/out"
    sed 's/^/  stderr: /' "$work/err"
  else
    echo "ok: $what"
  fi
}
out_has() { grep -q -- "$1" "$work/out" || fail "stdout of the last command lacks '$1'"; }
err_has() { grep -q -- "$1" "$work/err" || fail "stderr of the last command lacks '$1'"; }

# ---- help, version, argument errors ----
expect 0 "--help" "$app" --help
out_has "Usage: vandril-companion"
expect 0 "--version" "$app" --version
out_has "^vandril-companion [0-9]"
for args in "launch" "status --follow" "logs --level loud" "stop now" "--bogus"; do
  # shellcheck disable=SC2086 # split on purpose
  expect 2 "argument error: $args" "$app" $args
  [ "$(sed -n 1p "$work/err" | grep -c '^vandril-companion: ')" = 1 ] || fail "no one-line error for '$args'"
  [ "$(sed -n 2p "$work/err" | grep -c '^Usage: ')" = 1 ] || fail "no usage after the error for '$args'"
  [ -s "$work/out" ] && fail "argument error printed on stdout for '$args'"
done

# ---- the user's language, and English in the C locale ----
# The pseudo-translation stands in for German: every text it serves is marked.
languages=$work/languages
mkdir -p "$languages/vandril-companion/translations"
install -m 0644 "$bundle/../translations/vandril_companion_pseudo.qm" \
  "$languages/vandril-companion/translations/vandril_companion_de.qm" || fail "the pseudo-translation is not built"
# U+27E6, the mark a translated text opens with, in UTF-8.
mark=$'\xe2\x9f\xa6'
in_locale() { env -u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE XDG_DATA_DIRS="$languages" "$@"; }
expect 0 "--help in German" in_locale LANG=de_DE.UTF-8 "$app" --help
grep -q "$mark" "$work/out" || fail "--help is not translated for LANG=de_DE.UTF-8"
expect 2 "argument error in German" in_locale LANG=de_DE.UTF-8 "$app" launch
grep -q "^vandril-companion: $mark" "$work/err" || fail "the argument error is not translated for LANG=de_DE.UTF-8"
expect 0 "--help, no locale set" in_locale "$app" --help
cp "$work/out" "$work/english-help"
grep -q "^Usage: vandril-companion" "$work/english-help" || fail "--help is not in English without a locale"
# Scripts set LC_ALL=C to read what they were written against; LANGUAGE
# does not reach past it.
for locale in "LC_ALL=C LANG=de_DE.UTF-8" "LC_ALL=C.UTF-8" "LC_MESSAGES=POSIX LANG=de_DE.UTF-8" "LANG=C"; do
  # shellcheck disable=SC2086 # split on purpose
  expect 0 "--help, $locale and LANGUAGE=de" in_locale $locale LANGUAGE=de "$app" --help
  cmp -s "$work/english-help" "$work/out" || fail "--help under $locale is not the English one"
done

# ---- a fresh home: nothing installed, and nothing changes ----
expect 4 "status, not installed" "$app" status
out_has "Installed:  no"
[ -z "$(find "$HOME" -mindepth 1 -print -quit)" ] || { fail "status changed the fresh home:"; find "$HOME" -mindepth 1; }
expect 4 "start without --install" "$app" start
err_has "start --install"
expect 4 "stop, not installed" "$app" stop
expect 4 "restart, not installed" "$app" restart
[ -e "$agent" ] && fail "a command installed the service unasked"

# ---- install and run ----
if healthy 8080; then
  fail "something already answers on port 8080; cannot test start --install"
  exit 1
fi
expect 0 "start --install" "$app" start --install
out_has "Running on port 8080"
healthy 8080 || fail "the server does not answer after start --install"
expect 0 "status, running" "$app" status
out_has "Running:    yes"
out_has "URL:        http://127.0.0.1:8080"
expect 0 "start, already running" "$app" start
# A script's reading of the status lines holds in any language.
expect 0 "status in German" in_locale LANG=de_DE.UTF-8 LANGUAGE=de "$app" status
out_has "Installed:  yes"
out_has "Running:    yes"
out_has "Last error: none"

# ---- a server that hangs is not reported as running fine ----
server_pid=$(ss -Hltnp 'sport = :8080' | grep -o 'pid=[0-9]*' | head -n 1 | cut -d= -f2)
if [ -n "$server_pid" ]; then
  kill -STOP "$server_pid"
  expect 5 "status, server stopped with SIGSTOP" "$app" status
  out_has "Running:    yes, not responding"
  out_has "does not answer on port 8080"
  kill -CONT "$server_pid"
  expect 0 "status, server continued" "$app" status
else
  fail "no process listens on port 8080"
fi

# ---- the service's log through the parser ----
expect 0 "logs" "$app" logs
[ -s "$work/out" ] || fail "logs printed nothing for a running server"
grep -q '^{' "$work/out" && fail "logs printed raw JSON"
expect 0 "logs --level fatal --grep" "$app" logs --level fatal --grep "no such text anywhere"
[ -s "$work/out" ] && fail "the filters let lines through"

# ---- stop, restart ----
expect 0 "stop" "$app" stop
out_has "Stopped"
healthy 8080 && fail "the server still answers after stop"
expect 3 "status, stopped" "$app" status
out_has "Running:    no"
expect 0 "stop, already stopped" "$app" stop
expect 0 "restart from stopped" "$app" restart
healthy 8080 || fail "the server does not answer after restart"
expect 0 "restart while running" "$app" restart
healthy 8080 || fail "the server does not answer after the second restart"

# ---- a start that fails: the program is gone ----
"$app" stop >/dev/null 2>&1
sed -i "s#<string>[^<]*Contents/Helpers/vandril[^<]*</string>#<string>$work/gone/vandril</string>#" "$agent"
grep -q "$work/gone/vandril" "$agent" || fail "could not point the LaunchAgent at a missing program"
expect 1 "start, program missing" "$app" start
[ -s "$work/err" ] || fail "a failed start printed no error text"
expect 3 "status after a failed start" "$app" status

# ---- logs as a formatter ----
cat >"$work/piped.log" <<'LOG'
{"level":30,"time":"10:00:00","msg":"first"}
{"level":50,"time":"10:00:01","msg":"second went wrong"}
LOG
"$app" logs - <"$work/piped.log" >"$work/out" 2>"$work/err" || fail "logs - failed"
[ "$(cat "$work/out")" = "$(printf '10:00:00  INFO   first\n10:00:01  ERROR  second went wrong')" ] \
  || { fail "logs - printed:"; cat "$work/out"; }
expect 0 "logs FILE --level error" "$app" logs --level error "$work/piped.log"
[ "$(wc -l <"$work/out")" = 1 ] || fail "the level filter kept $(wc -l <"$work/out") lines"
# Formatting a file loads none of the service's libraries (session bus,
# property lists): on a large file their loading was a fair part of the run.
LD_DEBUG=files "$app" logs "$work/piped.log" >/dev/null 2>"$work/err" || fail "logs FILE under LD_DEBUG failed"
grep -E 'file=lib(Qt6DBus|dbus-1|plist)' "$work/err" && fail "logs FILE loaded the service's libraries"
expect 1 "logs of a missing file" "$app" logs "$work/missing.log"
err_has "missing.log"

# A record of 100 KB is one record: its level counts and its last field is
# found, far past the first 64 KiB.
{ printf '{"level":50,"time":"10:00:02","msg":"long","body":"'; head -c 100000 /dev/zero | tr '\0' b
  printf '","tail":"past the first 64 KiB"}\n'; } >"$work/long.log"
expect 0 "logs --level error --grep past 64 KiB" "$app" logs --level error --grep "past the first 64" "$work/long.log"
out_has "^10:00:02  ERROR  long   body=b*bbb tail=past the first 64 KiB$"

# ---- logs refuses what is not a regular file and caps long lines ----
# Under a time limit: a reader that waits on the FIFO or reads the device
# to its end would never stop.
mkfifo "$work/fifo.log"
expect 1 "logs of a FIFO" timeout 10 "$app" logs "$work/fifo.log"
err_has "fifo.log: not a regular file"
expect 1 "logs of /dev/zero" timeout 10 "$app" logs /dev/zero
err_has "/dev/zero: not a regular file"
# 2 GB of NULs without a line feed (sparse, so it costs no disk): one
# capped line, read in bounded memory.
truncate -s 2G "$work/sparse.log"
if [ -x /usr/bin/time ]; then
  # time outside timeout, so that a time-out never leaves the command running.
  expect 0 "logs of a 2 GB line" /usr/bin/time -f %M -o "$work/rss" timeout 120 "$app" logs "$work/sparse.log"
  rss=$(tail -n 1 "$work/rss")
  [ "$rss" -lt 300000 ] 2>/dev/null || fail "a 2 GB line took ${rss} kB of memory"
else
  expect 0 "logs of a 2 GB line" timeout 120 "$app" logs "$work/sparse.log"
fi
grep -q "(truncated)$" "$work/out" || fail "the 2 GB line was not shown truncated"
[ "$(wc -l <"$work/out")" = 1 ] || fail "the 2 GB line was printed as $(wc -l <"$work/out") lines"
rm -f "$work/sparse.log"

# --follow prints what is appended later.
"$app" logs --follow "$work/piped.log" >"$work/follow" 2>&1 &
follower=$!
pids+=("$follower")
wait_for 50 grep -q "second went wrong" "$work/follow"
echo '{"level":40,"time":"10:00:02","msg":"appended later"}' >>"$work/piped.log"
wait_for 50 grep -q "appended later" "$work/follow"
grep -q "10:00:02  WARN   appended later" "$work/follow" || { fail "--follow missed the appended line:"; cat "$work/follow"; }
kill "$follower" && wait "$follower" 2>/dev/null

# ---- a server that writes plain text only: the command falls back and says so ----
server_log=$(find "$HOME" -name server.log -print -quit)
stdout_log=${XDG_STATE_HOME:-$HOME/.local/state}/Vandril/stdout.log
if [ -n "$server_log" ]; then
  mv "$server_log" "$work/server.log.saved"
  printf '17 Dec 02:13:06 - [warn] a plain warning\n    with a line below it\n17 Dec 02:13:07 - a plain line\n' >>"$stdout_log"
  expect 0 "logs without a server log" "$app" logs
  out_has "a plain warning"
  err_has "showing $stdout_log"
  expect 0 "logs --level warn of plain text" "$app" logs --level warn
  out_has "a plain warning"
  out_has "^    with a line below it$"
  grep -q "a plain line" "$work/out" && fail "a line without a level passed --level warn"
  expect 1 "logs --source server without a server log" "$app" logs --source server
  mv "$work/server.log.saved" "$server_log"
else
  fail "the server wrote no server.log"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "PASS: every command's exit status and output"
