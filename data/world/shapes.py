#!/usr/bin/env python3
"""Writes provinces.json: the 67 provinces with their shapes and values.

Each shape is the Voronoi cell of the province's seed point (map coordinates, 1280x720) clipped
to a disc around the seed, so that neighbouring provinces share edges and the sea stays open.
Run from anywhere after changing a value here; the build reads provinces.json only, and the
generator check (tests/data/check_generators.sh) fails when it differs from what this writes.

Land values: a clan's revenue (the sum of its shares of the land values) is a 16-bit field of its
record, and flood control raises a land value up to 1.5 times its start (the world build's limit).
So the land values are chosen for a clan holding every province, each at its limit, to stay within
65535; the world build refuses values that do not.
"""
import json, math, os

HERE = os.path.dirname(os.path.abspath(__file__))

# name, region, longitude, latitude, radius (px), land value, town size
P = [
 ("陸奥",0,141.2,39.3,95,1650,90),("出羽",0,140.1,39.2,85,1200,70),
 ("常陸",1,140.3,36.4,48,1000,60),("下野",1,139.8,36.7,48,750,45),("上野",1,139.0,36.5,50,850,50),
 ("武蔵",1,139.5,35.95,48,1300,90),("下総",1,140.2,35.85,44,900,55),("上総",1,140.25,35.4,40,850,50),
 ("安房",1,139.95,35.0,34,300,20),("相模",1,139.3,35.4,40,550,45),
 ("伊豆",2,138.95,34.85,34,300,25),("駿河",2,138.45,35.2,42,650,55),("遠江",2,137.9,34.85,42,750,50),
 ("三河",2,137.35,34.95,40,750,55),("尾張",2,136.9,35.2,36,1100,90),
 ("甲斐",3,138.65,35.65,44,550,35),("信濃",3,138.05,36.2,58,1000,50),
 ("越後",4,138.85,37.45,62,1100,60),("佐渡",4,138.4,38.05,30,300,20),("越中",4,137.2,36.75,44,750,45),
 ("能登",4,136.9,37.2,36,450,30),("加賀",4,136.6,36.4,38,850,55),("越前",4,136.2,35.95,40,900,60),
 ("若狭",4,135.85,35.5,30,300,25),
 ("美濃",2,136.8,35.65,44,1100,70),("飛騨",3,137.25,36.15,40,200,15),("近江",5,136.15,35.2,38,1400,100),
 ("伊賀",5,136.15,34.75,26,300,25),("伊勢",5,136.5,34.6,36,1000,80),("志摩",5,136.8,34.35,24,150,20),
 ("大和",5,135.85,34.4,34,900,80),("紀伊",5,135.5,33.9,46,550,45),("河内",5,135.6,34.65,24,550,60),
 ("山城",5,135.75,35.0,26,450,160),("和泉",5,135.4,34.4,24,350,60),("摂津",5,135.4,34.8,28,750,110),
 ("丹波",5,135.3,35.2,36,550,40),("丹後",6,135.1,35.6,30,300,25),("但馬",6,134.7,35.45,34,300,25),
 ("播磨",7,134.7,34.9,38,900,65),("因幡",6,134.2,35.4,32,300,25),("伯耆",6,133.6,35.35,34,350,30),
 ("出雲",6,132.8,35.3,38,450,40),("隠岐",6,133.2,36.2,24,100,10),("石見",6,132.2,34.85,42,350,30),
 ("美作",7,134.0,35.1,32,450,30),("備前",7,134.1,34.75,30,550,45),("備中",7,133.6,34.8,32,450,40),
 ("備後",7,133.2,34.7,34,450,35),("安芸",7,132.5,34.5,38,550,45),("周防",7,131.8,34.1,38,550,45),
 ("長門",7,131.1,34.25,36,350,40),
 ("淡路",8,134.85,34.4,24,200,20),("阿波",8,134.3,33.9,36,450,35),("讃岐",8,134.0,34.25,30,450,40),
 ("伊予",8,132.9,33.7,44,650,45),("土佐",8,133.4,33.45,46,450,30),
 ("豊前",9,131.0,33.6,34,450,40),("豊後",9,131.5,33.2,40,550,45),("筑前",9,130.5,33.6,34,750,70),
 ("筑後",9,130.6,33.25,28,650,45),("肥前",9,130.0,33.3,40,750,60),("肥後",9,130.8,32.7,44,850,55),
 ("日向",9,131.3,32.3,42,450,30),("大隅",9,130.9,31.5,34,350,25),("薩摩",9,130.4,31.7,38,550,40),
 ("対馬",9,129.3,34.4,26,100,15),
]

def to_map(lon, lat):
    return ((lon - 129.0) * 88 + 40, (41.0 - lat) * 70 + 20)

def clip(poly, a, b, c):
    """Keeps the part of a convex polygon where a*x + b*y <= c."""
    out = []
    n = len(poly)
    for i in range(n):
        p, q = poly[i], poly[(i + 1) % n]
        fp, fq = a * p[0] + b * p[1] - c, a * q[0] + b * q[1] - c
        if fp <= 0: out.append(p)
        if (fp < 0) != (fq < 0) and fp != fq:
            t = fp / (fp - fq)
            out.append((p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])))
    return out

# The most a clan's revenue can reach: every province held, each land value at its limit.
assert sum(p[5] * 3 // 2 for p in P) <= 65535, "land values too large for a clan's 16-bit revenue"

seeds = [to_map(p[2], p[3]) for p in P]
provinces = []
for i, p in enumerate(P):
    sx, sy = seeds[i]
    r = p[4]
    poly = [(sx + r * math.cos(2 * math.pi * k / 24), sy + r * math.sin(2 * math.pi * k / 24)) for k in range(24)]
    for j, (tx, ty) in enumerate(seeds):
        if j == i: continue
        # Half-plane of points nearer to seed i than to seed j.
        a, b = tx - sx, ty - sy
        c = (tx * tx + ty * ty - sx * sx - sy * sy) / 2
        poly = clip(poly, a, b, c)
    poly = [(min(1279, max(0, round(x))), min(719, max(0, round(y)))) for x, y in poly]
    dedup = []
    for q in poly:
        if not dedup or dedup[-1] != q: dedup.append(q)
    if len(dedup) > 1 and dedup[0] == dedup[-1]: dedup.pop()
    provinces.append({"id": i, "name": p[0], "region": p[1], "land": p[5], "town": p[6],
                      "seed": [round(sx), round(sy)], "polygon": [list(q) for q in dedup]})

doc = {
    "comment": "The 67 provinces: names, regions (0 東北 .. 9 九州), land value, town size, and shapes "
               "as polygons in 1280x720 map coordinates. Neighbours are the provinces that share an "
               "edge, plus the links listed here (sea routes and the land gaps of the stylised shapes).",
    "sea_links": [["陸奥", "常陸"], ["陸奥", "下野"], ["出羽", "越後"], ["対馬", "肥前"], ["隠岐", "出雲"], ["佐渡", "越後"], ["淡路", "阿波"], ["淡路", "摂津"],
                  ["讃岐", "備前"], ["伊予", "安芸"], ["豊前", "長門"], ["安房", "相模"]],
    "provinces": provinces,
}
with open(os.path.join(HERE, "provinces.json"), "w", encoding="utf-8") as f:
    json.dump(doc, f, ensure_ascii=False, indent=1)
