#!/usr/bin/env python3
"""Makes the example network retea.RAW / retea.REP from true coordinates.

A small total-station survey in the Stereo 70 plane (x north, y east):
four control points with heights, a traverse S1-S2-S3 between them, a
church tower BIS fixed by intersection (directions only), the station 100
fixed by resection (directions to three known points) and side shots 201-209.
The readings carry realistic noise (directions 3 cc, zenith angles 5 cc,
distances 2 mm + 2 ppm, fixed seed), and the distances are what a total
station measures on the ground: the plane distances divided by the
projection's scale at the control points' mean position and height, so that
"Corectez distante la planul de proiectie" (--reduce) brings them back.

Run it in this folder: python3 make_retea.py
"""
import math
import random

GRAD = 200.0 / math.pi
rng = random.Random(1970)

# Control points: name, x, y, z.
CONTROL = [
    ("T1207", 345210.512, 512380.274, 231.842),
    ("T1208", 345890.137, 512955.603, 248.190),
    ("T1215", 344705.880, 513120.415, 219.557),
    ("T1221", 345620.245, 513640.902, 256.031),
]
# New points of the network; BIS is the top of a church tower.
NEW = [
    ("S1", 345402.318, 512652.907, 236.415),
    ("S2", 345516.774, 513028.331, 241.776),
    ("S3", 345208.460, 513317.128, 229.932),
    ("100", 344980.612, 512835.245, 226.384),
    ("BIS", 345731.406, 512688.118, 262.507),
]
# Side shots (fence corners, a well, a pole ...).
DETAIL = [
    ("201", 345268.330, 512455.871, 232.604),
    ("202", 345171.905, 512497.120, 230.118),
    ("203", 345455.062, 512598.447, 237.260),
    ("204", 345371.488, 512731.052, 235.003),
    ("205", 345590.771, 513061.920, 243.870),
    ("206", 345246.019, 513389.604, 231.455),
    ("207", 345151.337, 513262.790, 228.019),
    ("208", 345583.602, 513702.315, 254.772),
    ("209", 344931.176, 512902.564, 225.941),
]
POINTS = {name: (x, y, z) for name, x, y, z in CONTROL + NEW + DETAIL}

# Scale of the projection at the control points' mean position and height.
R = 6378956.681
mx = sum(p[1] for p in CONTROL) / len(CONTROL)
my = sum(p[2] for p in CONTROL) / len(CONTROL)
mz = sum(p[3] for p in CONTROL) / len(CONTROL)
d2 = (mx - 500000.0) ** 2 + (my - 500000.0) ** 2
K = (1.0 + d2 / (4.0 * R * R)) * (0.99975 * (1.0 - mz / R))

# The field book: per setup the station, its instrument height and the
# sightings (record, target, target height, measurement kind).
SETUPS = [
    ("T1207", 1.562, [
        ("BKB", "T1208", None, None),
        ("BS", "T1208", 1.600, "SD"),
        ("FS", "S1", 1.600, "SD"),
        ("FS", "BIS", 0.0, "HV"),
        ("SS", "201", 1.300, "SD"),
        ("SS", "202", 1.300, "SD"),
    ]),
    ("S1", 1.498, [
        ("BS", "T1207", 1.600, "SD"),
        ("FS", "S2", 1.600, "SD"),
        ("FS", "BIS", 0.0, "HV"),
        ("SS", "203", 1.300, "SD"),
        ("SS", "204", 1.300, "HD"),
    ]),
    ("100", 1.545, [
        ("BS", "T1207", 1.600, "HV"),
        ("FS", "T1215", 1.600, "HV"),
        ("FS", "S1", 1.600, "HV"),
        ("SS", "209", 1.300, "SD"),
    ]),
    ("S2", 1.603, [
        ("BS", "S1", 1.600, "SD"),
        ("FS", "T1208", 1.600, "SD"),
        ("FS", "S3", 1.600, "SD"),
        ("FS", "BIS", 0.0, "HV"),
        ("SS", "205", 1.300, "SD"),
    ]),
    ("S3", 1.515, [
        ("BS", "S2", 1.600, "SD"),
        ("FS", "T1221", 1.600, "SD"),
        ("FS", "100", 1.600, "SD"),
        ("FS", "T1215", 1.600, "HD"),
        ("SS", "206", 1.300, "SD"),
        ("SS", "207", 1.300, "SD"),
    ]),
    ("T1221", 1.580, [
        ("BS", "S3", 1.600, "SD"),
        ("FS", "T1208", 1.600, "HV"),
        ("SS", "208", 1.300, "SD"),
    ]),
]


def tag(name):
    return name.ljust(8)


def measure(station, hi, target, th):
    xs, ys, zs = POINTS[station]
    xt, yt, zt = POINTS[target]
    dx, dy = xt - xs, yt - ys
    bearing = math.atan2(dy, dx) * GRAD % 400.0
    grid = math.hypot(dx, dy)
    hd = grid / K + rng.gauss(0.0, 0.002 + 2e-6 * grid)
    dz = (zt + (th or 0.0)) - (zs + hi)
    zenith = math.atan2(hd, dz) * GRAD + rng.gauss(0.0, 0.0005)
    slope = hd / math.sin(zenith / GRAD)
    return bearing, zenith, slope, hd


def main():
    raw = []
    for station, hi, sightings in SETUPS:
        circle_zero = rng.uniform(0.0, 400.0)  # the instrument is set up at random
        raw.append(f"{tag('STN')}{station},{hi:.3f}")
        for record, target, th, kind in sightings:
            if record == "BKB":
                raw.append(f"{tag('BKB')}{target}")
                continue
            raw.append(f"{tag(record)}{target},{th:.3f}")
            bearing, zenith, slope, hd = measure(station, hi, target, th)
            direction = (bearing - circle_zero + rng.gauss(0.0, 0.0003)) % 400.0
            if kind == "SD":
                raw.append(f"{tag('SD')}{direction:.4f},{zenith:.4f},{slope:.3f}")
            elif kind == "HD":
                raw.append(f"{tag('HD')}{direction:.4f},{zenith:.4f},{hd:.3f}")
            else:
                raw.append(f"{tag('HV')}{direction:.4f},{zenith:.4f}")
    with open("retea.RAW", "w", newline="\n") as f:
        f.write("\n".join(raw) + "\n")
    with open("retea.REP", "w", newline="\n") as f:
        for name, x, y, z in CONTROL:
            f.write(f"{name:<6} {x:11.3f} {y:11.3f} {z:8.3f}\n")
    print(f"distance scale k = {K:.10f}")


if __name__ == "__main__":
    main()
