#!/usr/bin/env python3
"""Expected values for the music visualiser's tests, worked out without the C++ code.

Integer formulas use exact fractions, the transform is a plain DFT in double precision.
Standard library only.

Regenerate after changing the maths on purpose:
    python3 tests/lighting/visualizer_tables.py > tests/lighting/visualizer_tables.txt
Check that the committed file is current (ctest runs this):
    python3 tests/lighting/visualizer_tables.py --check tests/lighting/visualizer_tables.txt

Every line is a key followed by numbers; colours are 0x00BBGGRR written in decimal.
"""
import cmath
import math
import struct
import sys
from fractions import Fraction

ROWS, COLUMNS = 64, 256


def pack(red, green, blue):
    return red | green << 8 | blue << 16


def strength(brightness):
    # integer part of p * 2.55, exactly
    return math.floor(Fraction(brightness) * Fraction("2.55"))


def scale(colour, c):
    return pack((colour & 0xFF) * c // 256, (colour >> 8 & 0xFF) * c // 256, (colour >> 16 & 0xFF) * c // 256)


def hsv(h, s, v):
    e = h % 360
    f = e // 60
    p = (256 - s) * v // 256
    q = v * ((60 * f - e) * s + 15360) // 15360
    t = v * ((e - 60 * f - 60) * s + 15360) // 15360
    rgb = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][f]
    assert all(0 <= x <= 255 for x in rgb), (h, s, v, rgb)
    return pack(*rgb)


SOLID = {0: 0, 1: 0xFFFFFF, 2: 0xFF, 3: 0x40FF, 4: 0xFFFF, 5: 0xFF00, 7: 0xFF0000}
GRADIENTS = {
    9: [0xFF00, 0xFFFF, 0xFF],
    13: [0xFF, 0xFFFF, 0xFF00, 0xFFFF00, 0xFF0000, 0xFF00FF],
    14: [0xFF00FF, 0xFF0000, 0xFFFF00, 0xFF00, 0xFFFF, 0xFF],
}


def trunc_rem(a, b):
    # C's %: the sign of the dividend
    r = abs(a) % b
    return -r if a < 0 else r


def entry(mode, brightness, angle, r, x):
    c = strength(brightness)
    if mode in SOLID:
        return scale(SOLID[mode], c)
    if mode in GRADIENTS:
        colours = GRADIENTS[mode]
        n = len(colours)
        if r > 0:
            index = math.floor(n - Fraction(n, 63) * r)
        elif x <= 127:
            index = min(math.floor(n - Fraction(n, 128) * x), n - 1)
        else:
            index = math.floor(Fraction((x - 128) * n, 128))
        assert 0 <= index < n, (mode, r, x, index)
        return scale(colours[index], c)
    if mode == 17:
        degrees = int(math.atan2(r - 32, x - 128) * 57.295827908797776 + 180) % 360
        return hsv(math.floor(degrees + Fraction(angle)), 255, c)
    if mode == 19:
        return hsv(math.floor(Fraction(angle)), 255, c)
    if mode == 15:
        k = trunc_rem(math.trunc(Fraction("1.4117647") * x - Fraction(angle)), 360)
        a = k / 360 * 2 * 3.14

        def wave(shift):
            return c * int((math.sin(a + shift) + 1) * 127) // 256

        return pack(wave(0.0), wave(-2.0933335), wave(2.0933335))
    return 0


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def window(i):
    return (1 - math.cos(2 * math.pi * i / 256)) / 2


def normalisation(i):
    return 0.04 + 0.5 * i / 256


def smooth(s, w):
    s = list(s)
    for i in range(w):
        s[i] = sum(s[0 : i + w + 1]) / (i + w + 1)
        s[255 - i] = sum(s[255 - i - w : 256]) / (i + w + 1)
    for i in range(w, 255 - w):  # i = w .. 255 - w - 1: column 255 - w is not averaged
        s[i] = sum(s[i - w : i + w + 1]) / (2 * w + 1)
    return s


def dft(x, k):
    n = len(x)
    return sum(x[j] * cmath.exp(-2j * math.pi * k * j / n) for j in range(n))


def packed_head(samples):
    """The first 128 values of the packed transform of 512 windowed samples, divided by 512."""
    x = [samples[i] * window(i) if i < 256 else samples[i] for i in range(512)]
    out = []
    for k in range(64):
        X = dft(x, k) / 512
        out += [X.real, X.imag]
    out[1] = dft(x, 256).real / 512
    return out


def raise_columns(spectrum, packed):
    s = list(spectrum)
    p = list(packed)
    p[0] = p[2]
    p = [p[i] * normalisation(i) for i in range(len(p))]
    for k in range(64):
        m = math.hypot(p[2 * k], p[2 * k + 1])
        if m > 0:
            v = min(0.5 * math.log10(1.1 * m) + 0.9 * m, 1.0)
            if v > s[4 * k]:
                s[4 * k] = v
        s[4 * k] = max(s[4 * k], 0.0)
        s[4 * k + 1 : 4 * k + 4] = [s[4 * k]] * 3
    return s


def feed(window_values, packet, frames, amplitude):
    groups = (frames - 1) // 4 + 1 if frames > 0 else 0
    groups = min(groups, len(packet) // 4)
    w = list(window_values)
    for g in range(groups):
        v = f32(sum(packet[4 * g : 4 * g + 4]) * 0.25 * 2 * amplitude)
        w = w[2:] + [v, v]
    return w


def tone_packet(bin_, level):
    # four equal values per group, one cycle every 256 / bin groups: a tone at the bin
    return [f32(level * math.sin(2 * math.pi * bin_ * (j // 4) / 256)) for j in range(1024)]


def lines():
    out = []

    def emit(key, *values):
        out.append(" ".join([key] + [fmt(v) for v in values]))

    for h in [0, 1, 30, 59, 60, 61, 90, 119, 120, 150, 179, 180, 210, 239, 240, 270, 299, 300, 330, 359, 360, 725, -30]:
        for s, v in [(255, 255), (255, 94), (128, 200), (0, 255), (255, 0)]:
            emit("hsv", h, s, v, hsv(h, s, v))

    points = [(0, 0), (0, 1), (0, 64), (0, 127), (0, 128), (0, 129), (0, 200), (0, 255), (1, 0), (1, 255),
              (20, 10), (21, 100), (22, 50), (31, 128), (32, 0), (32, 128), (32, 255), (33, 127), (40, 200),
              (42, 77), (43, 5), (63, 0), (63, 17), (63, 255)]
    for mode in [0, 1, 2, 3, 4, 5, 7, 9, 13, 14, 15, 17, 19, 6, 8, 99, -1]:
        angles = [0.0, 125.0, 355.0] if mode in (15, 17, 19) else [0.0]
        for brightness in [100, 37, 0]:
            for angle in angles:
                for r, x in points:
                    emit("table", mode, brightness, angle, r, x, entry(mode, brightness, angle, r, x))

    for i in [0, 1, 32, 64, 100, 128, 192, 255]:
        emit("window", i, window(i))
        emit("normalisation", i, normalisation(i))

    known = [f32(((i * 37) % 101) / 100) for i in range(256)]
    known[40] = 1.0
    known[255] = 1.0
    emit("smooth_in", *known)
    emit("smooth_out", *smooth(known, 8))

    # The columns rise from the packed transform: bin 0 uses the value in the imaginary slot,
    # a zero bin stays, a loud bin stops at 1, a quiet one leaves the column decayed.
    packed = [0.0] * 256
    packed[0] = 50.0  # bin 0's own real part, replaced by bin 1's
    packed[2], packed[3] = 12.0, 16.0  # bin 1
    packed[1] = 10.0  # bin 256's real part, paired with bin 0
    packed[40], packed[41] = -40.0, 9.0  # bin 20 loud
    packed[62], packed[63] = 0.01, -0.02  # bin 31 quiet, under its decayed column
    packed[100], packed[101] = 1.5, -0.5  # bin 50 rises from 0
    packed[102], packed[103] = 1.5, -0.5  # bin 51 stays under its decayed column
    before = [0.3 if (i // 4) % 2 else 0.0 for i in range(256)]
    emit("raise_packed", *packed)
    emit("raise_before", *before)
    emit("raise_after", *raise_columns(before, packed))

    for rows in range(1, 9):
        q = 62 // rows
        emit("rowmap", rows, *[int(i * q + 2 + q * 0.5) for i in range(rows)])
    for columns in [1, 5, 8, 16, 21, 23, 24, 32]:
        emit("colmap", columns, *[j * (255 // columns) for j in range(columns)])

    # A tone fed before each of three frames at amplitude 270: the columns after each frame.
    for bin_, level in [(20, 0.04), (1, 0.3), (50, 0.02)]:
        packet = tone_packet(bin_, level)
        spectrum = [0.0] * 256
        samples = feed([0.0] * 512, packet, 1024, 270)
        head = packed_head(samples)
        for frame in range(1, 4):
            spectrum = [v * 80 / 100 for v in spectrum]
            spectrum = smooth(raise_columns(spectrum, head), 8)
            emit("tone", bin_, level, frame, *spectrum)
    return out


def fmt(v):
    if isinstance(v, int):
        return str(v)
    return repr(float(v))


def check(path):
    with open(path) as f:
        committed = [line.split() for line in f if line.strip() and not line.startswith("#")]
    current = [line.split() for line in lines()]
    if len(committed) != len(current):
        return f"{path}: {len(committed)} lines, expected {len(current)}"
    for n, (a, b) in enumerate(zip(committed, current), 1):
        same = len(a) == len(b) and a[0] == b[0]
        same = same and all(math.isclose(float(x), float(y), rel_tol=1e-9, abs_tol=1e-12) for x, y in zip(a[1:], b[1:]))
        if not same:
            return f"{path}: data line {n} differs: {' '.join(a[:6])} ... != {' '.join(b[:6])} ..."
    return None


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        problem = check(sys.argv[2])
        if problem:
            print(problem + "\nregenerate: python3 tests/lighting/visualizer_tables.py > " + sys.argv[2])
            return 1
        print("visualizer tables are current")
        return 0
    print("# Generated by tests/lighting/visualizer_tables.py; regenerate with")
    print("#   python3 tests/lighting/visualizer_tables.py > tests/lighting/visualizer_tables.txt")
    for line in lines():
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
