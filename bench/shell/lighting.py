#!/usr/bin/env python3
"""The music and screen modes of the whole program, beside the tools people know for the same
work, measured in one run on one machine.

Keyvane runs as a user meets it: installed on a fresh user with only a K3 (the legacy model,
which takes live frames) plugged into the simulator, the mode chosen in the store, the window
hidden in the tray. Printed side by side, nothing asserted:
- music: a 1 kHz tone plays into a private PulseAudio null sink; Keyvane's CPU over N seconds
  and the live frames the keyboard received, beside cava reading the same monitor at 66
  frames/s with raw output;
- screen: a 1920x1080 Xvfb repainted every 100 ms; Keyvane's CPU plus the X server's and the
  frames the keyboard received, beside ffmpeg's x11grab at 30 frames/s scaled to 18x6 plus the
  X server's; then Keyvane again on a screen that does not change.
Usage: lighting.py BIN_DIR [--seconds 20]
"""
import argparse, json, os, shutil, sqlite3, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import startup  # noqa: E402  the Xvfb, tray, environment and CPU helpers of the start-up figures

SETTLE = 3.0
MUSIC, SCREEN = (11, 0x200), (12, 0x400)  # the K3's mode numbers and their flags


def wait_for(check, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return
        time.sleep(0.1)
    raise RuntimeError(f"lighting bench: {what} did not happen in {seconds} s")


def start_pulse(work):
    folder = os.path.join(work, "pulse")
    os.makedirs(folder)
    env = dict(os.environ, XDG_RUNTIME_DIR=folder, HOME=folder)
    p = subprocess.Popen(["pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--disallow-exit",
                          "--use-pid-file=no", "--realtime=no", "--high-priority=no",
                          f"--load=module-native-protocol-unix auth-anonymous=1 socket={folder}/native",
                          "--load=module-null-sink sink_name=bench", "--load=module-sine sink=bench frequency=1000"],
                         env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: os.path.exists(os.path.join(folder, "native")), 10, "the sound server's start")
    return p, folder


def cpu(pid):
    return startup.cpu_seconds(pid)


def frames(kbsim, sim):
    out = subprocess.run([kbsim, "--simulator", sim, "state"], capture_output=True, text=True).stdout
    try:
        return json.loads(out)["firmware"]["live"]["frames"]
    except (ValueError, KeyError):
        return 0


def share(pids, seconds, counter=None):
    """CPU share of one core of each process over a period, and the counter's rate."""
    c0 = [cpu(p) for p in pids]
    n0 = counter() if counter else 0
    t0 = time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - t0
    shares = [100.0 * (cpu(p) - c) / wall for p, c in zip(pids, c0)]
    rate = (counter() - n0) / wall if counter else 0.0
    return shares, rate


class Keyvane:
    def __init__(self, bin_dir, home, sim, display, pulse):
        self.argv = [os.path.join(bin_dir, "keyvane"), "--simulator", sim]
        self.home = home
        self.env = startup.env_for(home, display)
        self.env["PULSE_SERVER"] = f"unix:{pulse}/native"
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen(self.argv, env=self.env, stdout=subprocess.PIPE)
        if self.proc.stdout.readline().strip() != b"painted":
            raise RuntimeError("Keyvane did not report its first paint")

    def quit(self):
        subprocess.run(self.argv[:1] + ["--quit"], env=self.env, stdout=subprocess.DEVNULL)
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    def store(self):
        return os.path.join(self.home, "data", "Keyvane Files", "db", "Keyvane K3_data_v1.db")

    def choose_mode(self, mode):
        """The mode the lighting page would store for a click on it, the others left as they are."""
        number, flags = mode
        db = sqlite3.connect(self.store())
        with db:
            db.execute("UPDATE t_light_data SET status = 0")
            db.execute("DELETE FROM t_light_data WHERE profile = 1 AND mode = ?", (number,))
            db.execute("INSERT INTO t_light_data(profile, name, mode, brightness, speed, direction, colorful, "
                       "colorindex, color_value, config_func, reserved, status) "
                       "VALUES (1, ?, ?, 4, 2, 0, 1, 0, 16711680, ?, 0, 1)", (str(400 + number), number, flags))
        db.close()

    def run_hidden(self, mode):
        self.choose_mode(mode)
        self.start()
        time.sleep(SETTLE)
        if not startup.hide_in_tray(self.proc.pid, self.env):
            raise RuntimeError("the close button did not hide Keyvane in the tray")
        time.sleep(SETTLE)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin")
    ap.add_argument("--seconds", type=float, default=20.0)
    a = ap.parse_args()
    for tool in ("cava", "ffmpeg", "pulseaudio"):
        if not shutil.which(tool):
            print(f"lighting bench: {tool} is missing (scripts/bootstrap installs it)", file=sys.stderr)
            return 1
    kbsim = os.path.join(a.bin, "keyvane-kbsim")
    software = startup.software_name(a.bin)
    work = tempfile.mkdtemp(prefix="kv-bench-light-")
    procs, app = [], None
    x, display = startup.start_x("1920x1080x24")
    try:
        procs.append(startup.start_tray(display))
        pulse, pulse_dir = start_pulse(work)
        procs.append(pulse)
        sim = os.path.join(work, "sim")
        os.makedirs(sim)
        procs.append(subprocess.Popen([kbsim, "--simulator", sim, "--model", "100", "--mode", "0"],
                                      stdout=subprocess.DEVNULL))
        home = os.path.join(work, "home")
        startup.close_to_tray(home, software)
        app = Keyvane(a.bin, home, sim, display, pulse_dir)
        # A first start finds the K3, makes it the current model and creates its store.
        app.start()
        conf = os.path.join(home, "config", software, software + ".conf")
        wait_for(lambda: os.path.exists(app.store()) and "device_type=100" in open(conf).read(), 20,
                 "following the K3")
        time.sleep(1)
        app.quit()
        count = lambda: frames(kbsim, sim)

        app.run_hidden(MUSIC)
        (music,), music_rate = share([app.proc.pid], a.seconds, count)
        app.quit()
        cava_dir = os.path.join(work, "cava")
        os.makedirs(cava_dir)
        with open(os.path.join(cava_dir, "config"), "w") as f:
            f.write("[general]\nframerate = 66\n\n[input]\nmethod = pulse\nsource = bench.monitor\n\n"
                    "[output]\nmethod = raw\nraw_target = /dev/null\ndata_format = binary\n")
        cava = subprocess.Popen(["cava", "-p", os.path.join(cava_dir, "config")],
                                env=dict(os.environ, PULSE_SERVER=f"unix:{pulse_dir}/native", HOME=cava_dir),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        (cava_cpu,), _ = share([cava.pid], a.seconds)
        cava.terminate()
        cava.wait()

        painter = subprocess.Popen([os.path.join(a.bin, "bench_screen"), "--repaint", display, "100"],
                                   stdout=subprocess.DEVNULL)
        time.sleep(0.5)
        app.run_hidden(SCREEN)
        (screen, screen_x), screen_rate = share([app.proc.pid, x.pid], a.seconds, count)
        painter.terminate()
        painter.wait()
        # A frame goes out for each change of the screen: one changing every 16 ms shows the rate
        # the keyboard can get.
        painter = subprocess.Popen([os.path.join(a.bin, "bench_screen"), "--repaint", display, "16"],
                                   stdout=subprocess.DEVNULL)
        (fast, fast_x), fast_rate = share([app.proc.pid, x.pid], a.seconds, count)
        painter.terminate()
        painter.wait()
        time.sleep(1)
        (still, still_x), still_rate = share([app.proc.pid, x.pid], a.seconds, count)
        app.quit()
        painter = subprocess.Popen([os.path.join(a.bin, "bench_screen"), "--repaint", display, "100"],
                                   stdout=subprocess.DEVNULL)
        time.sleep(0.5)
        ffmpeg = subprocess.Popen(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "x11grab", "-framerate", "30",
                                   "-video_size", "1920x1080", "-i", display, "-vf", "scale=18:6:flags=area",
                                   "-f", "null", "-"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        (ff, ff_x), _ = share([ffmpeg.pid, x.pid], a.seconds)
        ffmpeg.terminate()
        ffmpeg.wait()
        painter.terminate()
        painter.wait()

        s = f"{a.seconds:g} s"
        print(f"music mode, a 1 kHz tone into a PulseAudio null sink, window hidden in the tray, over {s} each "
              "(goal: Keyvane at or below cava; the K3 receiving at least 30 frames/s):")
        print(f"  Keyvane      {music:6.2f} % of one core   the K3 received {music_rate:5.1f} frames/s")
        print(f"  cava (66/s)  {cava_cpu:6.2f} % of one core")
        print(f"  ratio Keyvane / cava = {music / cava_cpu:.2f}" if cava_cpu > 0 else "  cava took no CPU")
        print(f"screen mode, 1920x1080 Xvfb repainted every 100 ms, over {s} each "
              "(goal: Keyvane + X at most a quarter of ffmpeg + X; at least 30 frames/s to the K3):")
        print(f"  Keyvane      {screen:6.2f} %  X {screen_x:6.2f} %  sum {screen + screen_x:6.2f} %   "
              f"the K3 received {screen_rate:5.1f} frames/s")
        print(f"  ffmpeg (30/s){ff:6.2f} %  X {ff_x:6.2f} %  sum {ff + ff_x:6.2f} %")
        total_ff = ff + ff_x
        print(f"  ratio (Keyvane + X) / (ffmpeg + X) = {(screen + screen_x) / total_ff:.3f}" if total_ff > 0 else
              "  ffmpeg took no CPU")
        print(f"  repainted every 16 ms: Keyvane {fast:6.2f} %  X {fast_x:6.2f} %   the K3 received {fast_rate:5.1f} "
              "frames/s")
        print(f"  a still screen: Keyvane {still:6.2f} %  X {still_x:6.2f} %   the K3 received {still_rate:5.1f} "
              "frames/s")
        return 0
    except RuntimeError as e:
        print(e, file=sys.stderr)
        return 1
    finally:
        if app and app.proc and app.proc.poll() is None:
            app.proc.kill()
            app.proc.wait()
        if app:
            startup.stop_driver(app.home)
        for p in procs:
            p.terminate()
            p.wait()
        x.terminate()
        x.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
