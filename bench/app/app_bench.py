#!/usr/bin/env python3
"""The tray application's cost, for one or more bundles side by side, on a
virtual display with a tray host (Xvfb, trayer), each on a fresh home whose
first run is done:

  idle      second launch, 15 s, nothing opened: PSS and RSS of the app and
            its children (the service manager and the server excluded), and
            whether the web engine or a GL driver is mapped; then the same
            after the tray menu's first show (fonts, text shaping)
  window    "Open Vandril" from the tray menu -> page painted, cold (first
            window of the run) and on reopening after a close; the tree's PSS
            with the window open, and how long after closing it the tree is
            back within 1.1x idle
  status    `vandril-companion status`: peak RSS (through GNU time) and median
            wall of 10
  logs      `vandril-companion logs FILE > /dev/null` on a generated log,
            best of 3 (and pino-pretty 13 on the same file when installed
            by bench/logs/run_pino_pretty.sh)

The window's page is served here (on 127.0.0.2): it asks for /painted two animation frames
after it loads, so painted means a frame with the page was produced.

usage: app_bench.py [--log FILE] [--pino PATH] LABEL=BUNDLE...
"""
import argparse, http.server, os, re, shutil, socket, statistics, subprocess, sys, tempfile, threading, time

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "..", "tests", "tray_e2e")
PAGE = (b"<!doctype html><title>Bench</title><body><h1>Bench</h1><script>"
        b"requestAnimationFrame(() => requestAnimationFrame(() => fetch('/painted')));</script></body>")
GNU_TIME = "/usr/bin/time"
ENGINE_LIBS = ("libQt6WebEngine", "swrast_dri", "libLLVM", "libgallium", "kms_swrast_dri")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class PaintServer(http.server.ThreadingHTTPServer):
    def __init__(self):
        self.painted = []
        self.cond = threading.Condition()
        # Not on 127.0.0.1, where an address is taken for the built-in
        # server's and follows its port.
        probe = socket.socket()
        probe.bind(("127.0.0.2", 0))
        port = probe.getsockname()[1]
        probe.close()
        super().__init__(("127.0.0.2", port), Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def wait_painted(self, count, timeout=60):
        with self.cond:
            self.cond.wait_for(lambda: len(self.painted) >= count, timeout)
            return self.painted[count - 1] if len(self.painted) >= count else None


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith("/painted"):
            with self.server.cond:
                self.server.painted.append(time.monotonic())
                self.server.cond.notify_all()
        body = PAGE if self.path == "/" else b"{}"
        self.send_response(200)
        self.send_header("Content-Type", "text/html" if self.path == "/" else "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


def exe(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return ""


def tree(pid):
    """The app and its descendants, without the service manager and the server."""
    out = [pid]
    for child in children(pid):
        path = exe(child)
        if path.endswith("/Helpers/launchctl") or path.endswith("/Helpers/vandril"):
            continue
        out += tree(child)
    return out


def memory(pid):
    pss = rss = 0
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith("Rss:"):
                        rss += int(line.split()[1])
        except OSError:
            pass
    return pss, rss


def engine_mapped(pid):
    try:
        with open(f"/proc/{pid}/maps") as f:
            maps = f.read()
    except OSError:
        return "?"
    found = sorted({lib for lib in ENGINE_LIBS if lib in maps})
    return ",".join(found) if found else "none"


def sh(*args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw).stdout


def tray_icon(env):
    tree_text = sh("xwininfo", "-root", "-tree", env=env)
    on = False
    for line in tree_text.splitlines():
        if '"panel": ("panel" "trayer")' in line:
            on = True
            continue
        m = on and re.search(r"(\d+)x(\d+)\+[-\d]+\+[-\d]+ +\+(\d+)\+(\d+)", line)
        if m:
            w, h, x, y = map(int, m.groups())
            return x + w // 2, y + h // 2
    return None


def open_from_tray(env):
    x, y = tray_icon(env)
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "3"], env=env)
    time.sleep(1.0)
    start = time.monotonic()
    subprocess.run(["xdotool", "key", "Down", "Return"], env=env)
    return start


def bench_window_id(env):
    for wid in sh("xdotool", "search", "--onlyvisible", "--name", "Bench", env=env).split():
        return wid
    return None


def run_bundle(label, bundle, display_env, log_file, pino):
    work = tempfile.mkdtemp(prefix="vandril-bench-")
    env = dict(display_env)
    env.update(HOME=f"{work}/home", XDG_RUNTIME_DIR=f"{work}/run", VANDRIL_LAUNCHD_STATE_DIR=f"{work}/state",
               QT_QPA_PLATFORM="xcb", QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu")
    for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"):
        env.pop(key, None)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    os.makedirs(f"{work}/home/.config/Vandril")
    paint = PaintServer()
    service_port = free_port()
    agent = f"{work}/home/.local/share/LaunchAgents/com.vandril.app.plist"
    os.makedirs(os.path.dirname(agent))
    with open(agent, "w") as f:
        f.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>ProgramArguments</key><array><string>{work}/gone/vandril</string></array>
  <key>EnvironmentVariables</key><dict><key>PORT</key><string>{service_port}</string></dict>
</dict></plist>
""")
    with open(f"{work}/home/.config/Vandril/Vandril.conf", "w") as f:
        f.write("[General]\nvandril.firstRunCompleted=true\nvandril.openWindowAtLaunch=false\n"
                f"vandril.serverURL=http://127.0.0.2:{paint.server_address[1]}\n")
    app = f"{bundle}/bin/vandril-companion"
    result = {}
    log = open(f"{work}/app.log", "w")
    try:
        # The first launch installs and starts the server; the second is measured.
        first = subprocess.Popen([app], env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        time.sleep(8)
        first.terminate()
        first.wait()
        proc = subprocess.Popen([app], env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        time.sleep(15)
        # A window the launch opened is not idle.
        for wid in sh("xdotool", "search", "--onlyvisible", "--name", "Bench", env=env).split():
            subprocess.run([sys.executable, f"{E2E}/close_window.py", wid], env=env)
            time.sleep(5)
        result["idle"] = memory(proc.pid)
        result["mapped"] = engine_mapped(proc.pid)

        # The launch may have shown the window already (a fresh install does).
        for wid in sh("xdotool", "search", "--onlyvisible", "--name", "Bench", env=env).split():
            subprocess.run([sys.executable, f"{E2E}/close_window.py", wid], env=env)
        time.sleep(1)
        # The menu's first show loads fonts and text shaping, which stay; the
        # window process it readies ends unused after 20 s. What the window
        # gives back is judged against this, not only against idle.
        x, y = tray_icon(env)
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "3"], env=env)
        time.sleep(1)
        subprocess.run(["xdotool", "key", "Escape"], env=env)
        time.sleep(24)
        result["menu"] = memory(proc.pid)
        seen = len(paint.painted)
        start = open_from_tray(env)
        painted = paint.wait_painted(seen + 1)
        result["cold"] = (painted - start) * 1000 if painted else None
        print(f"{label}: idle {result['idle']}, engine {result['mapped']}, cold {result['cold']}", file=sys.stderr)
        time.sleep(3)
        result["open"] = memory(proc.pid)
        wid = bench_window_id(env)
        if not wid:
            raise RuntimeError(f"{label}: no window titled Bench; app log in {work}/app.log")
        subprocess.run([sys.executable, f"{E2E}/close_window.py", wid], env=env)
        closed = time.monotonic()
        idle_pss, menu_pss = result["idle"][0], result["menu"][0]
        back = back_menu = None
        while time.monotonic() - closed < 10:
            pss, _ = memory(proc.pid)
            now = time.monotonic() - closed
            if back is None and pss <= 1.1 * idle_pss:
                back = now
            if back_menu is None and pss <= 1.1 * menu_pss:
                back_menu = now
            if now >= 5 and back is not None and back_menu is not None:
                break
            time.sleep(0.25)
        result["back"] = back
        result["back_menu"] = back_menu
        time.sleep(max(0, 5 - (time.monotonic() - closed)))
        result["after5"] = memory(proc.pid)

        seen = len(paint.painted)
        start = open_from_tray(env)
        painted = paint.wait_painted(seen + 1)
        result["reopen"] = (painted - start) * 1000 if painted else None
        time.sleep(1)
        wid = bench_window_id(env)
        if wid:
            subprocess.run([sys.executable, f"{E2E}/close_window.py", wid], env=env)
        proc.terminate()
        proc.wait()

        walls, peaks = [], []
        for _ in range(10):
            t = time.monotonic()
            child = subprocess.Popen([app, "status"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.wait4(child.pid, 0)
            walls.append((time.monotonic() - t) * 1000)
            # A child of this script starts with the script's own resident
            # set, which its peak keeps across exec: GNU time, a small
            # process, starts the command instead.
            timed = subprocess.run([GNU_TIME, "-f", "%M", app, "status"], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True)
            peaks.append(int(timed.stderr.strip().splitlines()[-1]))
        result["status"] = (statistics.median(walls), max(peaks))

        if log_file:
            best = None
            for _ in range(3):
                t = time.monotonic()
                with open(os.devnull, "w") as null:
                    subprocess.run([app, "logs", log_file], env=env, stdout=null, stderr=subprocess.DEVNULL)
                best = min(best or 1e9, time.monotonic() - t)
            result["logs"] = best
    finally:
        log.close()
        subprocess.run([f"{bundle}/Contents/Helpers/launchctl", "bootout", f"gui/{os.getuid()}/com.vandril.app"],
                       env=env, capture_output=True)
        paint.shutdown()
        if not os.environ.get("VANDRIL_BENCH_KEEP"):
            shutil.rmtree(work, ignore_errors=True)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", help="a generated server log for the logs command")
    parser.add_argument("--pino", help="pino-pretty's executable")
    parser.add_argument("bundles", nargs="+", metavar="LABEL=BUNDLE")
    args = parser.parse_args()

    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1400x900x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    display = ":" + xvfb.stdout.readline().decode().strip()
    env = dict(os.environ, DISPLAY=display)
    trayer = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                               "24", "--transparent", "false"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    time.sleep(1)
    results = {}
    try:
        for given in args.bundles:
            label, bundle = given.split("=", 1)
            results[label] = run_bundle(label, os.path.abspath(bundle), env, args.log, args.pino)
    finally:
        trayer.terminate()
        xvfb.terminate()

    pino = None
    if args.log and args.pino:
        best = None
        for _ in range(3):
            t = time.monotonic()
            with open(args.log) as source, open(os.devnull, "w") as null:
                subprocess.run([args.pino, "--no-colorize"], stdin=source, stdout=null)
            best = min(best or 1e9, time.monotonic() - t)
        pino = best

    labels = list(results)
    mib = lambda kib: f"{kib / 1024:.1f} MiB"
    ms = lambda v: "-" if v is None else f"{v:.0f} ms"
    rows = [
        ("idle PSS (app + children)", lambda r: mib(r["idle"][0])),
        ("idle RSS (app + children)", lambda r: mib(r["idle"][1])),
        ("web engine / GL mapped at idle", lambda r: r["mapped"]),
        ("Open Vandril -> painted, cold", lambda r: ms(r["cold"])),
        ("reopen after close -> painted", lambda r: ms(r["reopen"])),
        ("PSS after the menu's first show", lambda r: mib(r["menu"][0])),
        ("PSS, window open", lambda r: mib(r["open"][0])),
        ("back within 1.1x idle PSS after", lambda r: "never" if r["back"] is None else f"{r['back']:.2f} s"),
        ("  ... within 1.1x the after-menu PSS",
         lambda r: "never" if r["back_menu"] is None else f"{r['back_menu']:.2f} s"),
        ("PSS 5 s after closing", lambda r: mib(r["after5"][0])),
        ("status: median wall of 10", lambda r: f"{r['status'][0]:.1f} ms"),
        ("status: peak RSS", lambda r: mib(r["status"][1])),
    ]
    if args.log:
        rows.append(("logs FILE > /dev/null, best of 3", lambda r: f"{r['logs']:.3f} s"))
        if pino:
            rows.append(("  ... faster than pino-pretty", lambda r: f"{pino / r['logs']:.1f}x"))
    width = max(len(name) for name, _ in rows)
    print(" " * width + "".join(f" | {label:>16}" for label in labels))
    for name, cell in rows:
        print(f"{name:<{width}}" + "".join(f" | {cell(results[label]):>16}" for label in labels))
    if pino:
        print(f"pino-pretty --no-colorize, best of 3: {pino:.3f} s")


if __name__ == "__main__":
    main()
