#!/usr/bin/env python3
"""Start-up and idle figures of the real program under Xvfb, against the simulator.

Prints: the median time from exec to the first painted main window over N cold starts,
the resident memory once started, and the CPU the idle program uses over a period.
Usage: startup.py BIN_DIR [--starts 10] [--idle 30]
"""
import argparse, os, shutil, signal, statistics, subprocess, sys, tempfile, time


def start_x():
    r, w = os.pipe()
    x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x900x24", "-nolisten", "tcp", "-noreset"],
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


def env_for(home, display):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "KEYVANE_", "QT_QPA"))}
    for sub in ("config", "data", "run"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    os.chmod(os.path.join(home, "run"), 0o700)
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
               XDG_RUNTIME_DIR=home + "/run", DISPLAY=display, QT_QPA_PLATFORM="xcb",
               KEYVANE_STARTUP_MARK="1", ASAN_OPTIONS="detect_leaks=0")
    return env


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin")
    ap.add_argument("--starts", type=int, default=10)
    ap.add_argument("--idle", type=float, default=30.0)
    a = ap.parse_args()
    keyvane = os.path.join(a.bin, "keyvane")
    kbsim = os.path.join(a.bin, "keyvane-kbsim")
    x, display = start_x()
    work = tempfile.mkdtemp(prefix="kv-startup-")
    sim = os.path.join(work, "sim")
    os.makedirs(sim)
    kb = subprocess.Popen([kbsim, "--simulator", sim, "--model", "201", "--mode", "0"], stdout=subprocess.DEVNULL)
    time.sleep(0.5)
    times, rss = [], []
    try:
        for i in range(a.starts):
            home = os.path.join(work, f"home{i}")  # a fresh user: no settings, no database
            env = env_for(home, display)
            t0 = time.monotonic()
            p = subprocess.Popen([keyvane, "--simulator", sim], env=env, stdout=subprocess.PIPE)
            line = p.stdout.readline()
            t1 = time.monotonic()
            if line.strip() != b"painted":
                print(f"start {i}: the program did not report its first paint", file=sys.stderr)
                return 1
            times.append((t1 - t0) * 1000)
            time.sleep(0.5)
            rss.append(rss_mib(p.pid))
            last = i == a.starts - 1
            if last:
                c0, w0 = cpu_seconds(p.pid), time.monotonic()
                time.sleep(a.idle)
                c1, w1 = cpu_seconds(p.pid), time.monotonic()
                idle = 100.0 * (c1 - c0) / (w1 - w0)
            p.send_signal(signal.SIGKILL)
            p.wait()
        print(f"start-up to first painted window: median {statistics.median(times):.0f} ms "
              f"(min {min(times):.0f}, max {max(times):.0f}, {len(times)} cold starts; target < 300 ms)")
        print(f"resident memory after start: median {statistics.median(rss):.1f} MiB (target < 60 MB)")
        print(f"idle CPU over {a.idle:.0f} s: {idle:.3f}% of one core (target < 0.5%)")
        return 0
    finally:
        kb.terminate()
        kb.wait()
        x.terminate()
        x.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
