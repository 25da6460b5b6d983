#!/bin/sh
# The Debian package on a live systemd: systemd booted as PID 1 in a PID and mount namespace of
# its own, on a minimal Debian root made with debootstrap and kept in the build tree. The test
# installs the package and follows README's steps as written (its unmarked blocks and those
# marked for this test, in order, as root), then checks that the timer is enabled and shows its
# next run, that a run writes the bulletin as the service's user, that the sandbox refuses a
# write outside ReadWritePaths=, that a failed run fails the unit and says why in the journal
# at priority err, that a full file system fails the run and check, that the crontab line works,
# and that the package's remove, reinstall, upgrade and purge clean up after it, keeping the user
# and the boards. It skips, saying why, where it cannot run. Every process it starts ends with
# the namespace's PID 1.
# Usage: systemd_test.sh DEB CACHE [README]  (CACHE: the directory that keeps the Debian root)
set -eu
deb="$(realpath "$1")" cache=$2
here="$(cd "$(dirname "$0")" && pwd)"
readme="${3:-$here/../README.md}"
mirror="${BBSQUOTE_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
suite=bookworm
# systemd and what it needs to boot; adduser for the package; sudo, as README types it; and
# libansilove1, which the package recommends and a default install brings.
include=systemd,systemd-sysv,dbus,adduser,sudo,libansilove1

skip() { echo "systemd test skipped: $*"; exit 0; }
[ "$(id -u)" = 0 ] || skip "not root"
for command in debootstrap unshare nsenter chroot; do
  command -v "$command" >/dev/null || skip "no $command"
done
[ -f "$deb" ] || { echo "no package: $1" >&2; exit 1; }

# The root, made once: a new one replaces the old only when it is whole.
# The version of how the root is made comes first.
key="1 $suite $include $mirror"
if [ "$(cat "$cache/key" 2>/dev/null)" != "$key" ]; then
  echo "making a Debian $suite root in $cache (once)"
  rm -rf "$cache"
  mkdir -p "$cache"
  if ! timeout 600 debootstrap --variant=minbase --include="$include" "$suite" "$cache/root.new" \
       "$mirror" >"$cache/debootstrap.log" 2>&1; then
    tail -5 "$cache/debootstrap.log"
    rm -rf "$cache/root.new"
    skip "no package mirror: debootstrap from $mirror failed (see $cache/debootstrap.log)"
  fi
  # No getty on the host's terminals; no package lists, so apt takes nothing from the network.
  for unit in console-getty.service getty@.service getty.target; do
    ln -sf /dev/null "$cache/root.new/etc/systemd/system/$unit"
  done
  rm -rf "$cache/root.new/var/cache/apt/archives/"*.deb
  mv "$cache/root.new" "$cache/root"
  echo "$key" > "$cache/key"
fi

# Each run on a fresh copy, beside the cache.
work="$(mktemp -d "$(dirname "$(realpath "$cache")")/systemd-run.XXXXXX")"
root="$work/root"
pid=
# shellcheck disable=SC2317 # run by the trap
stop() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -s RTMIN+4 "$pid" 2>/dev/null || true  # systemd's poweroff
    i=0
    while kill -0 "$pid" 2>/dev/null && [ "$i" -lt 100 ]; do sleep 0.2; i=$((i + 1)); done
    # The namespace's PID 1 gone, the kernel ends everything else in it.
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM HUP
cp -a "$cache/root" "$root"
# README installs the package from the source tree, and imports the reader's quotes.txt.
mkdir -p "$root/src/build/release"
cp "$deb" "$root/src/build/release/"
cp "$here/../examples/board/quotes.txt" "$root/root/quotes.txt"

# shellcheck disable=SC2016 # the root is the inner shell's $1
unshare --pid --fork --mount --propagation private sh -c '
  mount --bind "$1" "$1"
  mount -t proc proc "$1/proc"
  mount --rbind /sys "$1/sys"
  mount --rbind /dev "$1/dev"
  exec chroot "$1" env container=other /lib/systemd/systemd' sh "$root" \
  </dev/null >"$work/boot.log" 2>&1 &
unshared=$!
i=0
while [ -z "$pid" ] && [ $i -lt 50 ]; do
  pid="$(tr -d ' ' <"/proc/$unshared/task/$unshared/children" 2>/dev/null)" || true
  sleep 0.1
  i=$((i + 1))
done
[ -n "$pid" ] || { cat "$work/boot.log"; skip "boot failed: unshare started no systemd"; }

# inside COMMAND...: runs COMMAND in the booted system, as root, in /src.
inside() {
  timeout 120 nsenter -t "$pid" -p -m -r -w env -i HOME=/root LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    sh -c 'cd /src && exec "$@"' sh "$@" </dev/null
}
# Booted once systemd answers on its bus with the boot done, within a minute.
i=0
while :; do
  state="$(inside systemctl is-system-running 2>&1)" || true
  case $state in
    running|degraded) break ;;
  esac
  kill -0 "$pid" 2>/dev/null || { cat "$work/boot.log"; skip "boot failed: systemd ended"; }
  [ $i -lt 300 ] || { cat "$work/boot.log"; skip "boot failed: systemd says \"$state\""; }
  sleep 0.2
  i=$((i + 1))
done

failed=0
fail() { echo "FAIL: $*"; failed=1; }
instance="$(systemd-escape --path /srv/bbs/quote)"

# README's steps, as a reader types them.
steps="$(awk -v where=,systemd -f "$here/readme_blocks.awk" "$readme")"
if ! inside sh -e -x -c "$steps" >"$work/steps.log" 2>&1; then
  cat "$work/steps.log"
  fail "a README step failed on the live system: the last command above"
fi

[ "$(inside systemctl is-enabled "bbsquote@$instance.timer")" = enabled ] ||
  fail "the timer is not enabled"
[ "$(inside systemctl is-active "bbsquote@$instance.timer")" = active ] ||
  fail "the timer is not active"
status="$(inside systemctl status "bbsquote@$instance.timer" || true)"
echo "$status" | grep -Eq '^ *Trigger: [A-Z][a-z]{2} [0-9]{4}-' ||
  { echo "$status"; fail "systemctl status of the timer shows no next run"; }

# A run of the board's service writes the bulletin, as bbs.
inside rm -f /srv/bbs/quote/WELCOME4.ANS
inside systemctl start "bbsquote@$instance.service" || fail "the service did not run"
[ "$(inside stat -c %U /srv/bbs/quote/WELCOME4.ANS 2>&1)" = bbs ] ||
  fail "the service wrote no bulletin as bbs"
[ "$(inside head -c 5 /srv/bbs/quote/WELCOME4.ANS 2>&1)" = @CLS@ ] ||
  fail "the service's bulletin is not the board's"

# A board whose output path leads out of it, to a directory bbs may write: the sandbox refuses
# the write (the run fails the unit, and says why in the journal) until ReadWritePaths= names it.
outside="$(systemd-escape --path /srv/bbs/outside)"
inside sh -e -c '
  mkdir -p /srv/bbs/outside /srv/bbs/text
  cd /srv/bbs/outside
  bbsquote-tool init --first Rosa --last Quillfeather --location Outside --type B \
    --output /srv/bbs/text/WELCOME4.ANS
  bbsquote-tool import /root/quotes.txt >/dev/null
  chown -R bbs: /srv/bbs/outside /srv/bbs/text' || fail "could not make the board outside"
inside setpriv --reuid bbs --regid bbs --init-groups touch /srv/bbs/text/probe ||
  fail "bbs cannot write /srv/bbs/text even outside the service"
inside rm -f /srv/bbs/text/probe
inside systemctl start "bbsquote@$outside.service" 2>/dev/null &&
  fail "the outside board's service did not fail"
inside test ! -e /srv/bbs/text/WELCOME4.ANS || fail "the service wrote outside ReadWritePaths="
ended="$(inside systemctl show -P Result "bbsquote@$outside.service")"
ended="$ended $(inside systemctl show -P ExecMainStatus "bbsquote@$outside.service")"
[ "$ended" = "exit-code 1" ] || fail "a failed run did not end with status 1: $ended"
journal="$(inside journalctl -u "bbsquote@$outside.service" -p err -o cat)"
echo "$journal" | grep -q "^bbsquote-tool: /srv/bbs/text/WELCOME4.ANS: Read-only file system: " ||
  { echo "$journal"; fail "the journal lacks, at priority err, the run's read-only directory"; }
# A field the journal holds as binary data comes out in JSON as an array of bytes.
inside journalctl -u 'bbsquote@*' -o json | grep -q '"MESSAGE":\[' &&
  fail "the journal holds a run's line as binary data"
# check as the service runs fails on it too, naming what to add, and passes once it is added.
report="$(inside bbsquote-tool -C /srv/bbs/outside check --user bbs 2>&1)" &&
  fail "check --user bbs passed a board whose bulletin is outside ReadWritePaths=: $report"
echo "$report" |
  grep -q "^FAIL  .*add ReadWritePaths=/srv/bbs/text .*systemctl edit bbsquote@$outside.service" ||
  { echo "$report"; fail "check --user bbs did not name ReadWritePaths= for /srv/bbs/text"; }
inside sh -e -c "
  mkdir -p '/etc/systemd/system/bbsquote@$outside.service.d'
  printf '[Service]\nReadWritePaths=/srv/bbs/text\n' \
    > '/etc/systemd/system/bbsquote@$outside.service.d/text.conf'
  systemctl daemon-reload
  systemctl start 'bbsquote@$outside.service'" || fail "the drop-in's run failed"
[ "$(inside stat -c %U /srv/bbs/text/WELCOME4.ANS 2>&1)" = bbs ] ||
  fail "with ReadWritePaths= naming it, the run did not write /srv/bbs/text/WELCOME4.ANS"
report="$(inside bbsquote-tool -C /srv/bbs/outside check --user bbs 2>&1)" ||
  { echo "$report"; fail "check --user bbs failed with ReadWritePaths= naming the directory"; }
echo "$report" | grep -q "^ok    sandbox of bbsquote@$outside.service: ProtectSystem=strict" ||
  { echo "$report"; fail "check did not read the unit's sandbox from the live systemd"; }

# bbsquote-tool run under the unit: a good run says what it wrote, at priority info; a failing
# one fails the unit and says why at priority err; on a full file system the run fails and
# check --user bbs names the space.
quote_journal() { inside journalctl -u "bbsquote@$1.service" -p "$2" -o cat; }
inside systemctl start "bbsquote@$instance.service" || fail "a good run failed the unit"
[ "$(inside systemctl show -P Result "bbsquote@$instance.service")" = success ] ||
  fail "a good run did not end in Result=success"
quote_journal "$instance" info | grep -q "^wrote /srv/bbs/quote/WELCOME4.ANS: quote [0-9,]* of " ||
  { quote_journal "$instance" info; fail "the journal lacks the good run's line naming the bulletin"; }
quote_journal "$instance" err | grep -q "^bbsquote-tool:" &&
  fail "a good run put a line at priority err"
inside mv /srv/bbs/quote/Quote.dat /srv/bbs/quote/Quote.dat.away
inside systemctl start "bbsquote@$instance.service" 2>/dev/null &&
  fail "a run without Quote.dat did not fail the unit"
inside systemctl is-failed --quiet "bbsquote@$instance.service" ||
  fail "systemctl does not list the run without Quote.dat as failed"
quote_journal "$instance" err | grep -q "^bbsquote-tool: Quote.dat is missing: " ||
  { quote_journal "$instance" err; fail "the journal lacks, at priority err, the missing Quote.dat"; }
inside mv /srv/bbs/quote/Quote.dat.away /srv/bbs/quote/Quote.dat
inside systemctl reset-failed "bbsquote@$instance.service"

full="$(systemd-escape --path /srv/bbs/full)"
if inside sh -e -c '
    mkdir -p /srv/bbs/full
    mount -t tmpfs -o size=256k,mode=755 full /srv/bbs/full
    cd /srv/bbs/full
    bbsquote-tool init --first Rosa --last Quillfeather --location Full --type B --output 0
    bbsquote-tool import /root/quotes.txt >/dev/null
    chown -R bbs: /srv/bbs/full
    dd if=/dev/zero of=/srv/bbs/full/filler bs=4k 2>/dev/null || true'; then
  inside systemctl start "bbsquote@$full.service" 2>/dev/null &&
    fail "a run on a full file system did not fail the unit"
  quote_journal "$full" err | grep -q "no space left on the file system of /srv/bbs/full" ||
    { quote_journal "$full" err; fail "the journal lacks the full file system"; }
  report="$(inside bbsquote-tool -C /srv/bbs/full check --user bbs 2>&1)" &&
    fail "check --user bbs passed a board on a full file system: $report"
  echo "$report" | grep -q "^FAIL  no space left on the file system of /srv/bbs/full: " ||
    { echo "$report"; fail "check --user bbs did not name the full file system"; }
  inside umount /srv/bbs/full
else
  echo "no full file system case: no tmpfs could be mounted in the booted system"
fi

# README's crontab line, run as the board's user would have cron run it, with a sleep that
# only checks its spread.
cron="$(awk -v where=crontab -f "$here/readme_blocks.awk" "$readme" |
        sed 's/^[^ ]* [^ ]* [^ ]* [^ ]* [^ ]* //')"
# shellcheck disable=SC2016 # expanded by the stand-in, when it runs
inside sh -e -c '
  mkdir -p /tmp/fake
  printf "#!/bin/sh\ncase \$1 in [0-9]|[1-5][0-9]) echo \"\$1\" > /tmp/fake/slept ;; *) exit 1 ;; esac\n" \
    > /tmp/fake/sleep
  chmod 755 /tmp/fake /tmp/fake/sleep
  : > /tmp/fake/slept
  chown bbs /tmp/fake/slept
  rm -f /srv/bbs/quote/WELCOME4.ANS' || fail "could not stand in for sleep"
inside setpriv --reuid bbs --regid bbs --init-groups env PATH=/tmp/fake:/usr/bin:/bin \
  sh -c "$cron" || fail "README's crontab line failed: $cron"
inside test -s /tmp/fake/slept || fail "README's crontab line does not sleep 0 to 59 seconds"
[ "$(inside stat -c %U /srv/bbs/quote/WELCOME4.ANS 2>&1)" = bbs ] ||
  fail "README's crontab line wrote no bulletin"

# README's commands on the live board, typed as root: a preview of its bulletin as a picture.
# As README says, another user reads the board but may not write it, and is told so.
[ "$(inside od -An -c -N 4 /root/welcome.png 2>/dev/null | tr -d ' ')" = '211PNG' ] ||
  fail "/root/welcome.png is not a PNG picture"
as_other() { inside setpriv --reuid nobody --regid nogroup --clear-groups "$@"; }
as_other bbsquote-tool -C /srv/bbs/quote list >/dev/null ||
  fail "another user cannot list the board"
refused="$(as_other bbsquote-tool -C /srv/bbs/quote add "not theirs" 2>&1)" &&
  fail "another user added a quote to the board of bbs"
case $refused in
  "bbsquote-tool: bbsquote-tool.lock: Permission denied"*)
    grep -qF "\`${refused#bbsquote-tool: }\`" "$readme" ||
      fail "README does not show the words another user's write is refused with: $refused" ;;
  *) fail "another user's write is not refused for the lock's permission: $refused" ;;
esac

# The package cleans up after itself. A remove stops every board's timer and service and keeps
# the timer's link, which a reinstall starts again; an upgrade stops nothing; a purge deletes the
# link. None leaves a unit failed, and the user and the boards stay.
timer="bbsquote@$instance.timer"
link="/etc/systemd/system/timers.target.wants/$timer"
apt_get() { inside sh -c "apt-get -y $* >/dev/null 2>&1"; }
bbsquote_units() { inside systemctl list-units --plain --no-legend "$@" 'bbsquote@*'; }
# A failed unit of a board whose directory is gone: systemd cannot enter it.
inside systemctl start "bbsquote@$(systemd-escape --path /srv/bbs/gone).service" 2>/dev/null &&
  fail "a board whose directory is gone ran"
[ -n "$(bbsquote_units --failed)" ] || fail "no failed unit to leave behind"
apt_get remove bbsquote || fail "the package did not remove"
[ "$(inside systemctl is-active "$timer")" != active ] || fail "the timer runs on after remove"
[ -z "$(bbsquote_units --state=active)" ] ||
  { bbsquote_units --state=active; fail "a board's unit runs on after remove"; }
[ -z "$(bbsquote_units --failed)" ] ||
  { bbsquote_units --failed; fail "remove left a unit failed"; }
inside test -L "$link" || fail "remove deleted the operator's timer link"
apt_get install ./build/release/bbsquote_*.deb || fail "the package did not install again"
[ "$(inside systemctl is-active "$timer")" = active ] ||
  fail "a reinstall did not start the enabled board's timer"
since="$(inside systemctl show -P ActiveEnterTimestampMonotonic "$timer")"
apt_get install --reinstall ./build/release/bbsquote_*.deb || fail "the package did not upgrade"
[ "$(inside systemctl show -P ActiveEnterTimestampMonotonic "$timer")" = "$since" ] ||
  fail "an upgrade stopped the board's timer"
apt_get remove bbsquote || fail "the package did not remove again"
apt_get purge bbsquote || fail "the package did not purge"
links="$(inside sh -c 'ls -d /etc/systemd/system/*.wants/bbsquote@* 2>/dev/null' || true)"
[ -z "$links" ] || fail "the purge left the timer's links: $links"
[ -z "$(bbsquote_units --all)" ] || { bbsquote_units --all; fail "the purge left units behind"; }
inside getent passwd bbs >/dev/null || fail "the purge removed the user bbs"
inside test -s /srv/bbs/quote/Quote.dat || fail "the purge removed a board"
# A fresh install, the board enabled again as README does it, runs it.
apt_get install ./build/release/bbsquote_*.deb ||
  fail "the package did not install after the purge"
[ "$(inside systemctl is-enabled "$timer")" = disabled ] || fail "a fresh install enabled a board"
inside systemctl enable --now "$timer" 2>/dev/null || fail "the timer did not enable again"
inside rm -f /srv/bbs/quote/WELCOME4.ANS
inside systemctl start "bbsquote@$instance.service" || fail "the fresh install's service failed"
[ "$(inside stat -c %U /srv/bbs/quote/WELCOME4.ANS 2>&1)" = bbs ] ||
  fail "the fresh install's service wrote no bulletin as bbs"

if [ "$failed" = 0 ]; then
  echo "systemd test passed: README's steps on a live systemd $(inside systemctl --version |
    head -1 | cut -d' ' -f1-2)"
fi
exit "$failed"
