#!/bin/bash
# Runs COMMAND beside a real systemd --user manager confined to itself, on a
# machine whose PID 1 is not systemd. The manager gets, and needs, all of:
#  1. a fresh cgroup of its own in every mounted hierarchy: without one it
#     moves every process of the cgroup it starts in, PID 1 included, into an
#     init.scope beside it;
#  2. private mount, pid and cgroup namespaces with the cgroup file systems
#     mounted afresh inside, so that it writes to a tree of its own;
#  3. a tmpfs /run/systemd holding an empty system/ (it refuses to start
#     without one);
#  4. a private XDG_RUNTIME_DIR, where its session bus is socket-activated.
# COMMAND runs with HOME a fresh, empty home the manager also uses, and with
# DBUS_SESSION_BUS_ADDRESS on the manager's bus; SYSTEMD_SANDBOX=1 tells it
# where it is. Everything started inside ends with the pid namespace.
# Exit 77 (skipped) when the machine cannot host it: not root, no systemd.
# usage: systemd_sandbox.sh COMMAND [ARG...]
set -u
[ $# -ge 1 ] || { echo "usage: systemd_sandbox.sh COMMAND [ARG...]" >&2; exit 2; }
manager=/lib/systemd/systemd
[ "$(id -u)" = 0 ] || { echo "systemd_sandbox: needs root for its namespaces and cgroups; skipped" >&2; exit 77; }
[ -x "$manager" ] && command -v systemctl >/dev/null && command -v unshare >/dev/null \
  || { echo "systemd_sandbox: systemd or unshare is not installed; skipped" >&2; exit 77; }
[ -d /sys/fs/cgroup ] || { echo "systemd_sandbox: no cgroup file systems; skipped" >&2; exit 77; }

name=vandril-systemd-sandbox-$$
made=()
cleanup() {
  for pair in "${made[@]}"; do
    parent=${pair%%|*}; dir=${pair#*|}
    echo $$ > "$parent/cgroup.procs" 2>/dev/null
    find "$dir" -depth -type d -exec rmdir {} \; 2>/dev/null
  done
  [ -n "${run:-}" ] && rm -rf "$run"
}
trap cleanup EXIT

# Step 1, in every hierarchy this shell is in (cpuset needs its cpus and mems
# set before a process may join, and the manager does not need it).
for h in /sys/fs/cgroup/*/; do
  c=$(basename "$h")
  [ -f "$h/cgroup.procs" ] && [ "$c" != cpuset ] || continue
  cur=$(awk -F: -v c="$c" '{n=split($2,a,","); for(i=1;i<=n;i++) if(a[i]==c || a[i]=="name="c) print $3;
                            if(c=="unified" && $1==0) print $3}' /proc/self/cgroup | head -1)
  mkdir -p "$h$cur/$name" && echo $$ > "$h$cur/$name/cgroup.procs" \
    || { echo "systemd_sandbox: cannot make a cgroup of its own in $h; refusing to start the manager" >&2; exit 1; }
  made+=("$h$cur|$h$cur/$name")
done
[ ${#made[@]} -gt 0 ] || { echo "systemd_sandbox: no cgroup hierarchy to confine the manager; skipped" >&2; exit 77; }

run=$(mktemp -d /tmp/vandril-systemd-sandbox.XXXXXX)
chmod 700 "$run"
mkdir -m 700 "$run/home" "$run/runtime"

# Steps 2 to 4 inside the new namespaces.
unshare --mount --propagation private --pid --fork --cgroup --mount-proc \
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CACHE_HOME -u DBUS_SESSION_BUS_ADDRESS \
      HOME="$run/home" XDG_RUNTIME_DIR="$run/runtime" SANDBOX_RUN="$run" SANDBOX_MANAGER="$manager" \
  bash -c '
  set -u
  mount -t tmpfs tmpfs /sys/fs/cgroup && mkdir /sys/fs/cgroup/unified /sys/fs/cgroup/systemd \
    && mount -t cgroup2 none /sys/fs/cgroup/unified \
    && mount -t cgroup -o none,name=systemd none /sys/fs/cgroup/systemd \
    || { echo "systemd_sandbox: cannot mount the cgroup file systems" >&2; exit 1; }
  mkdir -p /run/systemd && mount -t tmpfs tmpfs /run/systemd && mkdir /run/systemd/system \
    || { echo "systemd_sandbox: cannot mount /run/systemd" >&2; exit 1; }
  "$SANDBOX_MANAGER" --user >"$SANDBOX_RUN/manager.log" 2>&1 & manager=$!
  for _ in $(seq 200); do systemctl --user is-system-running >/dev/null 2>&1 && break; sleep 0.05; done
  state=$(systemctl --user is-system-running 2>/dev/null)
  case "$state" in
    running|degraded) ;;
    *) echo "systemd_sandbox: the manager did not start ($state):" >&2; cat "$SANDBOX_RUN/manager.log" >&2; exit 1 ;;
  esac
  # The session bus is socket-activated: the first client starts it, and the
  # manager joins it a moment later under its well-known name.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus" SYSTEMD_SANDBOX=1
  for _ in $(seq 200); do
    busctl --user list --no-legend 2>/dev/null | grep -q "^org\.freedesktop\.systemd1 " && break
    sleep 0.05
  done
  busctl --user list --no-legend 2>/dev/null | grep -q "^org\.freedesktop\.systemd1 " \
    || { echo "systemd_sandbox: the manager did not join the session bus" >&2; exit 1; }
  "$@"; rc=$?
  kill "$manager"; wait "$manager" 2>/dev/null
  exit $rc' sandbox "$@"
