#!/usr/bin/env python3
"""Writes data/image/tutorial.json: each tutorial chapter's picture, the real screen it teaches
reduced into a frame, with the steps a player takes marked on it and captioned beside it.

The screens are the program's own pictures of them: the golden pictures the screen tests draw
through the real scenes (tests/goldens/*.png, found by the picture tool with --from). Each mark
outlines the widget its caption names, found in that screen's layout (data/ui/layout/*.txt) by its
button id; the few things a layout does not place (the battle's units on the 3-D field, a province
of the map) are outlined where the screen's picture shows them. The goldens are read when the data
is built; run this by hand when a step or a layout changes: python3 data/ui/gen/tutorial_art.py"""
import json, os, re

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(os.path.dirname(HERE))
LAYOUTS = os.path.join(DATA, "ui", "layout")


class Node:
    def __init__(self, kind):
        self.kind, self.props, self.children = kind, {}, []

    def child(self, path):
        n = self
        for part in path.split("/"):
            n = next(c for c in n.children if c.kind == part)
        return n


def parse(name):
    """A layout source as a tree of nodes ("Window#0", ...) with their properties; the sprite table."""
    root, stack, sprites = Node("Root"), [], {}
    cur, pending = root, None
    for raw in open(os.path.join(LAYOUTS, name), encoding="utf-8"):
        line = raw.strip()
        if not line or line.startswith("//"):
            continue
        if line.startswith("[") and line.endswith("]"):
            pending = line[1:-1]
        elif line == "{":
            node = Node(pending)
            if pending not in ("SpriteLocal", "SpriteGlobal"):
                cur.children.append(node)
            stack.append(cur)
            cur = node
        elif line == "}":
            cur = stack.pop()
        elif line.startswith(":#") and cur.kind in ("SpriteLocal", "SpriteGlobal"):
            m = re.match(r':#(\d+) "([^"]*)",(.*)', line)
            nums = [float(v) for v in m.group(3).split(",")]
            sprites[int(m.group(1))] = (m.group(2), nums)
        elif line.startswith(":"):
            key, _, value = line[1:].partition(" ")
            cur.props[key] = value
    return root, sprites


def nums(v):
    return [float(x) for x in v.split(",")]


def node_rect(node, sprites, x, y):
    """A button's or window's rectangle on the screen: its place, and its size or picture cell."""
    if "size" in node.props and node.kind.startswith(("Window", "Btn")):
        w, h = nums(node.props["size"])[:2]
        if w > 0 and h > 0:
            return [x, y, w, h]
    sel, num = [int(v) for v in nums(node.props["sprite"])[:2]]
    d = sprites[num][1]
    return [x, y, d[0] / (d[2] if len(d) > 2 else 1), d[1] / (d[3] if len(d) > 3 else 1)]


def rects_by_id(layout):
    """Every button of a layout by id: its rectangle on the screen (the sum of its parents' places)."""
    root, sprites = parse(layout)
    out = {}

    def walk(n, x, y):
        if "pos" in n.props:
            p = nums(n.props["pos"])
            x, y = x + p[0], y + p[1]
        if "id" in n.props and "sprite" in n.props:
            out[int(nums(n.props["id"])[0])] = node_rect(n, sprites, x, y)
        for c in n.children:
            walk(c, x, y)

    walk(root, 0, 0)
    return out, root, sprites


def union(rects):
    x0 = min(r[0] for r in rects)
    y0 = min(r[1] for r in rects)
    x1 = max(r[0] + r[2] for r in rects)
    y1 = max(r[1] + r[3] for r in rects)
    return [x0, y0, x1 - x0, y1 - y0]


# Where each chapter's screen stands in its picture (reduced): above the live message window (from
# y 464 down), the steps' captions on both sides.
SX, SY, SW = 280, 24, 720
# Chapter 2's screen: small enough to end above the live choices (their top at y 280).
CHOICE_PLACE = (416, 20, 448)
MARK = "#FF5A3C"


def step_marks(rects, captions, place):
    """Each step's widget outlined on the reduced screen with its number standing on the outline's
    top edge at its left end (kept inside the frame), and the steps' captions beside the screen."""
    shapes = []
    sx, sy, sw = place
    k = sw / 1280.0
    sh = 720 * k
    for i, (x, y, w, h) in enumerate(rects):
        # The outline hugs the widget (1 px out), so neighbouring buttons keep their own outlines.
        bx0, by0 = max(sx, sx + x * k - 1), max(sy, sy + y * k - 1)
        bx1, by1 = min(sx + sw, sx + (x + w) * k + 1), min(sy + sh, sy + (y + h) * k + 1)
        shapes.append({"border": [round(bx0, 1), round(by0, 1), round(bx1 - bx0, 1), round(by1 - by0, 1)],
                       "width": 2, "radius": 3, "color": MARK})
        cx, cy = min(max(bx0 + 10, sx + 12), sx + sw - 12), min(max(by0 - 10, sy + 12), sy + sh - 12)
        shapes += [{"ellipse": [round(cx, 1), round(cy, 1), 11, 11], "color": MARK},
                   {"text": str(i + 1), "box": [round(cx - 12), round(cy - 12), 24, 24], "size": 17,
                    "color": "#FFFFFF", "align": "center"}]
    for i, lines in enumerate(captions):
        left = i % 2 == 0
        x0 = 16 if left else SX + SW + 14
        y0 = SY + 10 + (i // 2) * 132
        shapes.append({"panel": [x0, y0, 250, 120], "radius": 10, "color": "#101828E0"})
        shapes.append({"ellipse": [x0 + 22, y0 + 22, 14, 14], "color": MARK})
        shapes.append({"text": str(i + 1), "box": [x0 + 8, y0 + 8, 28, 28], "size": 20, "color": "#FFFFFF",
                       "align": "center"})
        for j, t in enumerate(lines):
            shapes.append({"text": t, "box": [x0 + (44 if j == 0 else 14), y0 + 8 + j * 34, 230, 30], "size": 20,
                           "color": "#F4ECD8", "align": "left"})
    return shapes


def chapter(n, screen, rects, captions, place=(SX, SY, SW)):
    """A chapter's picture: the real screen reduced at `place` (left, top, width; the height follows),
    its steps outlined and captioned."""
    assert len(rects) == len(captions)
    sx, sy, sw = place
    sh = sw * 720 / 1280.0
    shapes = [{"gradient": [0, 0, 1280, 720], "from": "#1A2038", "to": "#0A0C18"},
              {"panel": [sx - 6, sy - 6, sw + 12, sh + 12], "radius": 8, "color": "#D8B060"},
              {"image": screen + ".png", "at": [sx, sy], "size": [sw, sh]}]
    return {"file": "tutorial/ch%d.png" % n, "width": 1280, "height": 720,
            "shapes": shapes + step_marks(rects, captions, place)}


# Things on the screens' pictures that no layout places (1280 x 720 screen coordinates).
# The enemy's units on the 3-D field of the battle's first order (battle_first_order).
ENEMY_UNITS = [745, 225, 180, 200]
# The province 尾張 on the country map (strategy_country_map).
OWARI = [692, 352, 62, 42]


def main():
    adv, adv_root, _ = rects_by_id("adv.txt")
    # The message window, its text lines (four lines from (48, 22), 34 apart) and its buttons.
    window = [40, 500, 1200, 200]
    text_lines = [40 + 48, 500 + 22, 1104, 4 * 34]
    # Two choices stand where their animation for two choices (AnimeMove#0) moves them.
    choices = []
    group = nums(adv_root.child("Group#2").props["pos"])
    for k in range(2):
        move = nums(adv_root.child("Group#2/Btn#%d" % k).props["AnimeMove#0"])
        choices.append([group[0] + move[1], group[1] + move[2], adv[10100 + k][2], adv[10100 + k][3]])
    slg, _, _ = rects_by_id("slgmain.txt")
    kassen, _, _ = rects_by_id("kassen.txt")
    save, _, _ = rects_by_id("save.txt")
    title, _, _ = rects_by_id("title.txt")
    top_band = [0, 0, 1280, 104]
    commands = union([slg[i] for i in list(range(10000, 10009)) + list(range(10010, 10015))])
    pics = [
        chapter(1, "message_window", [text_lines, window, adv[10003]],
                [["文章を読む", "会話は下の窓に", "表示されます"], ["先へ進む", "クリックか Enter", "ホイール手前でも"],
                 ["読み返す", "ホイールを奥へ回すと", "これまでの会話"]]),
        chapter(2, "message_window_choices", choices,
                [["選択肢", "物語の途中で", "道を選びます"], ["もう一度", "選び直すと", "話が変わります"]],
                place=CHOICE_PLACE),
        chapter(3, "message_window", [adv[10000], adv[10001], adv[10004], adv[10005], window],
                [["スキップ", "読んだ文章を", "飛ばします"], ["オート", "文章が自動で", "進みます"],
                 ["セーブ", "今の場面を", "記録します"], ["ロード", "記録した場面から", "始めます"],
                 ["右クリック", "窓を隠して", "絵を見られます"]]),
        chapter(4, "strategy_country_map", [OWARI, top_band, commands],
                [["国を選ぶ", "地図の国を", "クリックします"], ["国の様子", "上の帯に", "季節と資金"],
                 ["命令", "下の帯から", "命令を選びます"]]),
        # ① a province, ② 徴兵 (recruiting costs money and command points), ③ フェイズ終了.
        chapter(5, "strategy_country_map", [OWARI, slg[10005], slg[10014]],
                [["国を選ぶ", "命令を出す国を", "決めます"], ["命令を出す", "軍資金とＣＰが", "要ります"],
                 ["フェイズ終了", "命令を終えたら", "次のフェイズへ"]]),
        # The first order of a battle: the orders below, our units' cards on the left (three in this
        # battle), the enemy on the field.
        chapter(6, "battle_first_order", [union([kassen[i] for i in range(300, 308)]),
                                          union([kassen[i] for i in range(2000, 2003)]), ENEMY_UNITS],
                [["命令", "部隊ごとに", "命令を与えます"], ["味方の部隊", "左の札が", "味方の部隊です"],
                 ["敵の部隊", "右の部隊を", "打ち破れば勝ち"]]),
        # A province's generals: ① the columns 統率 and 知略, ② the generals' rows.
        chapter(7, "strategy_map", [union([slg[701], slg[702]]), union([slg[i] for i in range(500, 506)])],
                [["武将", "統率は兵を率いる力", "知略は知恵の力"], ["適所に配す", "城と命令に", "向いた武将を"]]),
        # The save screen in the story: ① an empty row, ② the page numbers.
        chapter(8, "save_screen_story", [save[10101], union([save[i] for i in range(10000, 10011)])],
                [["記録の場所", "空いた列を", "クリックします"], ["頁", "上の番号で", "記録の頁を選びます"]]),
        chapter(9, "title", [title[10000], title[10002]],
                [["物語", "はじめから", "物語が始まります"], ["天下統一", "戦略から始めると", "地図で国を治めます"]]),
    ]
    with open(os.path.join(DATA, "image", "tutorial.json"), "w", encoding="utf-8") as f:
        json.dump({"pictures": pics}, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
