#!/usr/bin/env python3
"""Writes engine/UserWaves.cpp: the eleven one-cycle user waves of 256 samples.

Each drawn wave passes through its sample at every sixteenth point (the values patches and the
panel were voiced against) and is otherwise shaped after its name. Run from the repository root:
    python3 tools/gen_user_waves.py > engine/UserWaves.cpp && clang-format -i engine/UserWaves.cpp
"""
import math

N = 256

# Samples at j = 0, 16, ..., 240.
POINTS = {
    "chebySine": [0.00, 0.98, 0.05, 0.12, 0.31, 0.49, 1.00, -0.16, -1.00, -0.93, -0.90, -0.38,
                  -0.31, -0.94, -0.47, -0.41],
    "waveChhirp": [1.00, 0.90, 0.51, -0.21, -0.93, -0.63, 0.82, 0.04, -0.41, -0.03, 1.00, 0.96,
                   0.31, 0.40, 0.84, -0.70],
    "fauxDelay": [-0.98, -0.98, -0.98, -0.98, -0.98, -0.98, -0.90, -0.29, -0.69, -0.79, -0.64,
                  -0.51, -0.97, -0.89, -0.83, -0.82],
    "foldTooth": [-0.22, 0.11, 0.80, 0.97, 0.99, 0.85, 0.61, 0.30, -0.04, -0.35, -0.64, -0.86,
                  -0.99, -0.98, -0.83, -0.27],
    "seasick": [0.00, -0.39, 0.00, -0.56, 0.00, 1.00, 0.00, -0.96, 0.00, 0.35, 0.00, 0.58, 0.00,
                -0.98, 0.00, 0.95],
    "steppedStretch": [-0.28, 0.11, 0.83, 0.89, 0.96, 0.70, 0.51, 0.08, -0.02, -0.41, -0.53,
                       -0.71, -0.96, -0.99, -0.81, -0.20],
    "tiltAWhirl": [0.00, 0.48, 0.92, 0.96, 0.49, -0.28, -0.69, -0.50, 0.00, 0.10, -0.46, -0.88,
                   -0.41, 0.50, 0.52, -0.06],
    "wobbler": [0.07, 0.82, 0.27, 0.38, 0.49, -0.12, 0.72, -0.56, 0.91, -0.85, 1.00, -0.98, 0.91,
                -0.99, 0.59, -0.93],
}


def clamp(v):
    return max(-1.0, min(1.0, v))


def given(name):
    return [(16 * k, v) for k, v in enumerate(POINTS[name])]


def monotone_cubic(points):
    """Periodic shape-preserving cubic through (j, value) points sorted by j."""
    pts = sorted(points) + [(N + points[0][0], points[0][1])]
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    n = len(pts)
    d = [(ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]) for i in range(n - 1)]
    m = [0.0] * n
    for i in range(1, n - 1):
        if d[i - 1] * d[i] > 0:
            m[i] = 2.0 / (1.0 / d[i - 1] + 1.0 / d[i])
    out = []
    seg = 0
    for j in range(N):
        while xs[seg + 1] <= j:
            seg += 1
        h = xs[seg + 1] - xs[seg]
        t = (j - xs[seg]) / h
        h00 = 2 * t ** 3 - 3 * t ** 2 + 1
        h10 = t ** 3 - 2 * t ** 2 + t
        h01 = -2 * t ** 3 + 3 * t ** 2
        h11 = t ** 3 - t ** 2
        out.append(h00 * ys[seg] + h10 * h * m[seg] + h01 * ys[seg + 1] + h11 * h * m[seg + 1])
    return out


def linear(points):
    pts = sorted(points) + [(N + points[0][0], points[0][1])]
    out = []
    seg = 0
    for j in range(N):
        while pts[seg + 1][0] <= j:
            seg += 1
        (x0, y0), (x1, y1) = pts[seg], pts[seg + 1]
        out.append(y0 + (y1 - y0) * (j - x0) / (x1 - x0))
    return out


def corrected(base, name):
    """base plus a smooth periodic correction that makes it meet the sixteenth-point samples."""
    res = [v - base[16 * k] for k, v in enumerate(POINTS[name])]
    out = []
    for j in range(N):
        k, t = divmod(j, 16)
        t /= 16.0
        p0, p1, p2, p3 = (res[(k - 1) % 16], res[k], res[(k + 1) % 16], res[(k + 2) % 16])
        r = 0.5 * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t
                   + (-p0 + 3 * p1 - 3 * p2 + p3) * t ** 3)
        out.append(base[j] + r)
    return out


def cheby_sine():
    extra = [(18, 1.0), (38, -0.40), (184, 0.33), (204, -1.0)]
    return monotone_cubic(given("chebySine") + extra)


def wave_chhirp():
    # Phase with half a cycle over the first 64 samples and ten cycles over the last 64.
    b = 19.0 * math.pi / (256 ** 4 - 192 ** 4 - 64 ** 4)
    a = (math.pi - b * 64 ** 4) / 64
    base = [math.cos(a * j + b * j ** 4) for j in range(N)]
    return corrected(base, "waveChhirp")


def faux_delay():
    pts = given("fauxDelay") + [
        (125, 0.99), (126, -1.0),            # the first ramp and its fall
        (138, 0.10), (139, -1.0),            # echoes, each smaller, each from near -1
        (156, 0.00), (157, -1.0),
        (173, -0.20), (174, -1.0),
        (188, -0.45), (189, -1.0),
        (204, -0.55), (205, -1.0),
        (220, -0.70), (221, -1.0),
        (236, -0.78), (237, -1.0),
        (252, -0.85), (253, -0.98),
    ]
    return linear(pts)


def fold_flat():
    signs = [1, -1, -1, 1, 1]
    out = []
    for j in range(N):
        lobe, t = divmod(j, 32)
        if lobe >= len(signs):
            out.append(0.0)
        else:
            out.append(signs[lobe] * min(1.0, 1.3 * math.sin(math.pi * t / 32)))
    return out


def fold_tooth():
    extra = [(2, 0.99), (5, -1.0), (9, -0.05), (58, 1.0), (198, -1.0), (228, -0.55), (232, -0.75),
             (236, -0.35), (244, -0.45), (248, -0.10), (252, -0.40)]
    return monotone_cubic(given("foldTooth") + extra)


def seasick():
    peaks = [-0.46, -0.61, 1.0, -0.97, 0.44, 0.62, -0.98, 0.95]
    centres = POINTS["seasick"][1::2]
    out = []
    for j in range(N):
        lobe, t = divmod(j, 32)
        t /= 32.0
        p, c = peaks[lobe], centres[lobe]
        # t^alpha puts the lobe's peak off centre so that the centre sample is c.
        alpha = math.log(math.asin(min(1.0, c / p)) / math.pi) / math.log(0.5)
        out.append(p * math.sin(math.pi * t ** alpha))
    return out


def stepped_stretch():
    outline = monotone_cubic(given("steppedStretch") + [(58, 0.97), (198, -1.0)])
    lengths = [6, 11, 14, 8, 16, 9, 13, 7, 15, 10, 12, 16, 6, 14, 9, 11, 8, 16, 10, 15]
    bounds = [0]
    while bounds[-1] < N:
        bounds.append(min(N, bounds[-1] + lengths[(len(bounds) - 1) % len(lengths)]))
    out = [0.0] * N
    for s, e in zip(bounds, bounds[1:]):
        inside = [j for j in range(s, e) if j % 16 == 0]
        trend = outline[min(e, N - 1)] - outline[s]
        slope = math.copysign(0.004, trend)
        anchor = inside[0] if inside else (s + e) // 2
        value = POINTS["steppedStretch"][anchor // 16] if inside else outline[anchor]
        for j in range(s, e):
            out[j] = value + slope * (j - anchor)
    return out


def tilt_a_whirl():
    extra = [(39, 1.0), (98, -0.70), (138, 0.15), (216, 0.65), (246, -0.12)]
    return monotone_cubic(given("tiltAWhirl") + extra)


def wobbler():
    base = []
    for j in range(N):
        trough = -min(1.0, max(0.0, (j - 96) / 96))
        base.append(trough + (1 - trough) * (0.5 + 0.5 * math.sin(2 * math.pi * 12 * j / N)))
    return corrected(base, "wobbler")


def half_stepped_sine():
    return [-1 + 0.25 * (j // 16) if j < 128 else math.cos(math.pi * (j - 128) / 128)
            for j in range(N)]


def sine():
    return [math.sin(2 * math.pi * j / N) for j in range(N)]


WAVES = [
    ("chebySine", cheby_sine), ("waveChhirp", wave_chhirp), ("fauxDelay", faux_delay),
    ("foldFlat", fold_flat), ("foldTooth", fold_tooth), ("halfSteppedSine", half_stepped_sine),
    ("seasick", seasick), ("steppedStretch", stepped_stretch), ("tiltAWhirl", tilt_a_whirl),
    ("wobbler", wobbler), ("sine", sine),
]


def literal(v):
    text = f"{v:.8g}"
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "f"


def main():
    print("// Generated by tools/gen_user_waves.py; edit the script, not this file.")
    print('#include "engine/UserWaves.h"')
    print()
    print("const std::array<UserWave, USER_WAVE_COUNT> USER_WAVES = {{")
    for name, make in WAVES:
        samples = [clamp(v) for v in make()]
        if name in POINTS:
            for k, v in enumerate(POINTS[name]):
                assert abs(samples[16 * k] - v) < 0.004, (name, k, samples[16 * k], v)
        print(f"    // {name}")
        print("    {{")
        for row in range(0, N, 6):
            chunk = ", ".join(literal(v) for v in samples[row:row + 6])
            print(f"        {chunk},")
        print("    }},")
    print("}};")


if __name__ == "__main__":
    main()
