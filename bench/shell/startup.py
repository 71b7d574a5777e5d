#!/usr/bin/env python3
"""Start-up, memory and idle figures of the real program under Xvfb, against the simulator,
with a bare Qt window with a tray icon (startup_bare_window) measured in the same run.

Prints for both programs: the median time from exec to the first painted window over N cold
starts each (the two interleaved, so machine noise hits both alike), the resident memory once
started, and the wake-ups per second (context switches of all threads) and CPU share of the
idle program, once with its window shown and once hidden in the tray. Keyvane's start-up and
memory are also given as ratios to the bare window's, its wake-ups as the difference (the bare
window hardly ever wakes). Nothing is asserted about the figures.
Usage: startup.py BIN_DIR [--starts 10] [--idle 30]
"""
import argparse, glob, os, shutil, signal, statistics, subprocess, sys, tempfile, time
import xml.etree.ElementTree as ET

SETTLE = 2.0  # seconds after the first paint before idling: start-up work is done by then
CLOSE_BUTTON = (1280 - 35, 35)  # Keyvane's close button, in window coordinates


def start_x(screen="1600x900x24"):
    r, w = os.pipe()
    x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"],
                         pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    display = b""
    while not display.endswith(b"\n"):  # Xvfb dies if the pipe closes before it wrote it all
        chunk = os.read(r, 16)
        if not chunk:
            break
        display += chunk
    os.close(r)
    return x, ":" + display.decode().strip()


def start_tray(display):
    """Without a tray host Qt has no tray, and a window closed to the tray would not hide."""
    env = dict(os.environ, DISPLAY=display)
    tray = subprocess.Popen(["trayer"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(50):
        found = subprocess.run(["xdotool", "search", "--class", "trayer"], env=env, capture_output=True)
        if found.stdout.strip():
            return tray
        time.sleep(0.1)
    tray.kill()
    raise RuntimeError("trayer did not show up on the X server")


def env_for(home, display):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "KEYVANE_", "QT_QPA"))}
    for sub in ("config", "data", "run"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    os.chmod(os.path.join(home, "run"), 0o700)
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
               XDG_RUNTIME_DIR=home + "/run", DISPLAY=display, QT_QPA_PLATFORM="xcb",
               KEYVANE_STARTUP_MARK="1", ASAN_OPTIONS="detect_leaks=0")
    return env


def close_to_tray(home, software):
    """Settings that make the close button hide the window in the tray instead of asking."""
    folder = os.path.join(home, "config", software)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, software + ".conf"), "w") as f:
        f.write("[General]\nexit_mode=1\n")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def thread_switches(pid):
    """Context switches so far of each thread of the process, by thread id."""
    counts = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                counts[tid] = sum(int(line.split()[1]) for line in f
                                  if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")))
        except (FileNotFoundError, ProcessLookupError):  # it ended between the listing and the read
            pass
    return counts


def idle_figures(pid, seconds):
    """Wake-ups per second of all the process's threads, and its share of one core, over a period.

    The threads are sampled every quarter second: one that starts meanwhile counts from zero,
    one that ends keeps what it had at its last sample, and one living less than a quarter
    second between samples is missed.
    """
    first = thread_switches(pid)
    last = dict(first)
    c0, t0 = cpu_seconds(pid), time.monotonic()
    while True:
        left = t0 + seconds - time.monotonic()
        if left <= 0:
            break
        time.sleep(min(0.25, left))
        last.update(thread_switches(pid))
    c1, t1 = cpu_seconds(pid), time.monotonic()
    switches = sum(n - first.get(tid, 0) for tid, n in last.items())
    return switches / (t1 - t0), 100.0 * (c1 - c0) / (t1 - t0)


def x_tool(env, *args):
    return subprocess.run(list(args), env=env, capture_output=True, text=True).stdout


def main_window(pid, env):
    """The program's shown 1280x720 window (its tray icon is a window of its own too)."""
    for wid in x_tool(env, "xdotool", "search", "--onlyvisible", "--pid", str(pid)).split():
        if "Geometry: 1280x720" in x_tool(env, "xdotool", "getwindowgeometry", wid):
            return wid
    return None


def map_state(wid, env):
    for line in x_tool(env, "xwininfo", "-id", wid).splitlines():
        if "Map State:" in line:
            return line.split(":", 1)[1].strip()
    return "gone"


def hide_in_tray(pid, env):
    """Clicks the window's close button as a user would; true once the window is unmapped."""
    wid = main_window(pid, env)
    if wid is None:
        return False
    x, y = CLOSE_BUTTON
    x_tool(env, "xdotool", "mousemove", "--window", wid, str(x), str(y), "click", "1")
    for _ in range(50):
        if map_state(wid, env) == "IsUnMapped" and main_window(pid, env) is None:
            return True
        time.sleep(0.1)
    return False


class Program:
    def __init__(self, name, tag, argv):
        self.name, self.tag, self.argv = name, tag, argv
        self.times, self.rss = [], []
        self.shown = self.hidden = None  # (wake-ups per second, CPU %)

    def start(self, home, display):
        env = env_for(home, display)
        t0 = time.monotonic()
        p = subprocess.Popen(self.argv, env=env, stdout=subprocess.PIPE)
        line = p.stdout.readline()
        elapsed = (time.monotonic() - t0) * 1000
        if line.strip() != b"painted":
            stop(p)
            raise RuntimeError(f"{self.name} did not report its first paint")
        return p, env, elapsed


def follow_an_application(keyvane, home, display):
    """A first start makes the store; its second profile then follows xterm."""
    proc, _, _ = keyvane.start(home, display)
    db = glob.glob(os.path.join(home, "data", "*", "db", "*.db"))
    for _ in range(100):
        db = glob.glob(os.path.join(home, "data", "*", "db", "*.db"))
        if db and subprocess.run(["sqlite3", db[0], "SELECT COUNT(*) FROM t_profile_data"],
                                 capture_output=True, text=True).stdout.strip() not in ("", "0"):
            break
        time.sleep(0.1)
    stop(proc, home)
    if not db:
        return False
    subprocess.run(["sqlite3", db[0], "UPDATE t_profile_data SET app = 'xterm' WHERE profile = "
                    "(SELECT MAX(profile) FROM t_profile_data)"], check=True)
    return True


def stop_driver(home):
    """The driver service Keyvane started for the user of this home."""
    try:
        with open(os.path.join(home, "run/keyvane/vhidflt.pid")) as f:
            os.kill(int(f.read().strip()), signal.SIGTERM)
    except (OSError, ValueError):
        pass


def stop(p, home=None):
    p.send_signal(signal.SIGKILL)
    p.wait()
    # A fresh user each time: the driver service Keyvane started for this one goes too.
    if home:
        stop_driver(home)


def software_name(bin_dir):
    return ET.parse(os.path.join(bin_dir, "config.xml")).getroot().find(".//software").get("name")


def ratio(a, b):
    return f"{a / b:.2f}x" if b > 0 else "-"


def report(keyvane, bare, a):
    k, b = keyvane, bare
    print(f"start-up to first painted window (median of {len(k.times)} cold starts each, interleaved; "
          "goal: within 1.5x of the bare window; target < 300 ms):")
    for p in (k, b):
        print(f"  {p.name:<12} median {statistics.median(p.times):5.0f} ms  "
              f"(min {min(p.times):.0f}, max {max(p.times):.0f})")
    print(f"  ratio        {ratio(statistics.median(k.times), statistics.median(b.times))}")
    print("resident memory after start (median; goal: within 1.3x of the bare window; target < 60 MB):")
    for p in (k, b):
        print(f"  {p.name:<12} {statistics.median(p.rss):6.1f} MiB")
    print(f"  ratio        {ratio(statistics.median(k.rss), statistics.median(b.rss))}")
    print(f"idle over {a.idle:g} s each, {SETTLE:g} s after the first paint, under openbox, Keyvane with a "
          "profile following an application (goals: under 2 wake-ups/s hidden in the tray with no keyboard job; "
          "CPU < 0.5%):")
    for p in (k, b):
        for state, (wakeups, cpu) in (("window shown", p.shown), ("hidden in tray", p.hidden)):
            print(f"  {p.name:<12} {state:<15} {wakeups:7.2f} wake-ups/s  {cpu:6.3f}% of one core")
    print(f"  Keyvane minus bare window: {k.shown[0] - b.shown[0]:+.2f} wake-ups/s shown, "
          f"{k.hidden[0] - b.hidden[0]:+.2f} hidden in tray")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin")
    ap.add_argument("--starts", type=int, default=10)
    ap.add_argument("--idle", type=float, default=30.0)
    a = ap.parse_args()
    kbsim = os.path.join(a.bin, "keyvane-kbsim")
    software = software_name(a.bin)
    work = tempfile.mkdtemp(prefix="kv-startup-")
    sim = os.path.join(work, "sim")
    os.makedirs(sim)
    keyvane = Program("Keyvane", "keyvane", [os.path.join(a.bin, "keyvane"), "--simulator", sim])
    bare = Program("bare window", "bare", [os.path.join(a.bin, "startup_bare_window")])
    x, display = start_x()
    tray = kb = wm = None
    try:
        tray = start_tray(display)
        kb = subprocess.Popen([kbsim, "--simulator", sim, "--model", "201", "--mode", "0"], stdout=subprocess.DEVNULL)
        time.sleep(0.5)
        for i in range(a.starts):
            for p in (keyvane, bare) if i % 2 == 0 else (bare, keyvane):
                home = os.path.join(work, f"{p.tag}-start{i}")  # a fresh user each time
                proc, _, elapsed = p.start(home, display)
                p.times.append(elapsed)
                time.sleep(0.5)
                p.rss.append(rss_mib(proc.pid))
                stop(proc, home)
        # Idle with a window manager naming the active window, and a profile that follows an
        # application: the focus watcher is listening as on a user's desktop.
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=display),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        for p in (keyvane, bare):
            home = os.path.join(work, f"{p.tag}-idle")
            close_to_tray(home, software)
            if p is keyvane and not follow_an_application(p, home, display):
                print("Keyvane: no profile store to give an application to", file=sys.stderr)
                return 1
            proc, env, _ = p.start(home, display)
            try:
                time.sleep(SETTLE)
                p.shown = idle_figures(proc.pid, a.idle)
                if not hide_in_tray(proc.pid, env):
                    print(f"{p.name}: the close button did not hide the window in the tray", file=sys.stderr)
                    return 1
                time.sleep(SETTLE)
                p.hidden = idle_figures(proc.pid, a.idle)
            finally:
                stop(proc, home)
        report(keyvane, bare, a)
        return 0
    except RuntimeError as e:
        print(e, file=sys.stderr)
        return 1
    finally:
        # The driver service each fresh user's Keyvane started.
        for home in os.listdir(work):
            stop_driver(os.path.join(work, home))
        for p in (kb, tray, wm):
            if p:
                p.terminate()
                p.wait()
        x.terminate()
        x.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
