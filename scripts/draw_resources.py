#!/usr/bin/python3
"""Draws every picture of the program into resources/ and writes resources/velmora.qrc.

One flat style: blue accent #2163FC on light backgrounds, rounded shapes, no
outlines. Shapes are drawn at four times their size and scaled down, which
gives smooth edges. Needs python3-pil (Debian). The generated files are
committed; run this again only after changing a picture:

    /usr/bin/python3 scripts/draw_resources.py   (Debian python3 with python3-pil)
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
OUT = os.path.join(ROOT, "resources")
SS = 4  # supersampling factor

BLUE = (33, 99, 252)
BLUE_DARK = (22, 81, 186)
BLUE_LIGHT = (231, 240, 255)
BLUE_MID = (120, 160, 250)
GREY = (92, 107, 128)
GREY_LIGHT = (200, 206, 216)
TEXT = (51, 51, 51)
WHITE = (255, 255, 255)
GREEN = (36, 178, 112)
RED = (232, 72, 72)
BUBBLE = (4, 4, 4, 200)

FONT_CANDIDATES = [
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
]


def font(size):
    for path in FONT_CANDIDATES:
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    return ImageFont.load_default()


# Resource path (as the program names it) -> file below resources/.
ENTRIES = []


def rgba(c, a=255):
    return c if len(c) == 4 else (c[0], c[1], c[2], a)


class Canvas:
    """A supersampled RGBA canvas; coordinates are given at final scale."""

    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * SS, h * SS), rgba(bg) if len(bg) == 3 else bg)
        self.d = ImageDraw.Draw(self.img)

    def s(self, v):
        return [int(round(x * SS)) for x in v]

    def rrect(self, box, r, fill):
        self.d.rounded_rectangle(self.s(box), radius=r * SS, fill=rgba(fill))

    def rect(self, box, fill):
        self.d.rectangle(self.s(box), fill=rgba(fill))

    def ellipse(self, box, fill=None, outline=None, width=1):
        self.d.ellipse(self.s(box), fill=rgba(fill) if fill else None,
                       outline=rgba(outline) if outline else None, width=int(width * SS))

    def poly(self, pts, fill):
        self.d.polygon([(x * SS, y * SS) for x, y in pts], fill=rgba(fill))

    def line(self, pts, fill, width):
        pts = [(x * SS, y * SS) for x, y in pts]
        self.d.line(pts, fill=rgba(fill), width=int(width * SS), joint="curve")
        r = width * SS / 2
        for x, y in (pts[0], pts[-1]):
            self.d.ellipse([x - r, y - r, x + r, y + r], fill=rgba(fill))

    def arc(self, box, start, end, fill, width):
        self.d.arc(self.s(box), start, end, fill=rgba(fill), width=int(width * SS))

    def text(self, xy, txt, size, fill, anchor="la"):
        self.d.text((xy[0] * SS, xy[1] * SS), txt, font=font(int(round(size * SS))), fill=rgba(fill), anchor=anchor)

    def image(self):
        return self.img.resize((self.w, self.h), Image.LANCZOS)


def vgradient(w, h, top, bottom):
    img = Image.new("RGBA", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / max(1, h - 1)
        d.line([(0, y), (w, y)], fill=tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,))
    return img


def hgradient(w, h, left, right):
    img = Image.new("RGBA", (w, h))
    d = ImageDraw.Draw(img)
    for x in range(w):
        t = x / max(1, w - 1)
        d.line([(x, 0), (x, h)], fill=tuple(int(left[i] + (right[i] - left[i]) * t) for i in range(3)) + (255,))
    return img


def save(resource_path, img, fmt="PNG", **kw):
    """resource_path like ':/bot/resources/ui2/bot-bg.png'."""
    prefix, rest = resource_path[2:].split("/", 1)
    rel = rest[len("resources/"):]  # ui2/... or img/...
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if fmt == "PNG":
        img.save(path, "PNG", optimize=True)
    else:
        img.save(path, fmt, **kw)
    ENTRIES.append(("/" + prefix, rest, rel))


# ---------------------------------------------------------------- shapes ---

def robot_head(c, x, y, s, body, face=WHITE):
    """A friendly assistant head in a box of size s at (x, y)."""
    c.line([(x + s * 0.5, y + s * 0.08), (x + s * 0.5, y + s * 0.2)], body, s * 0.06)
    c.ellipse([x + s * 0.44, y + s * 0.02, x + s * 0.56, y + s * 0.14], body)
    c.rrect([x + s * 0.1, y + s * 0.2, x + s * 0.9, y + s * 0.88], s * 0.2, body)
    c.rrect([x + s * 0.2, y + s * 0.34, x + s * 0.8, y + s * 0.7], s * 0.14, face)
    c.ellipse([x + s * 0.31, y + s * 0.44, x + s * 0.43, y + s * 0.56], body)
    c.ellipse([x + s * 0.57, y + s * 0.44, x + s * 0.69, y + s * 0.56], body)


def app_icon(size):
    c = Canvas(size, size)
    c.rrect([0, 0, size, size], size * 0.22, BLUE)
    robot_head(c, size * 0.14, size * 0.12, size * 0.72, WHITE, BLUE)
    return c.image()


def icon_home(c, col, s=28):
    c.poly([(s * .5, s * .14), (s * .86, s * .46), (s * .78, s * .46), (s * .5, s * .22), (s * .22, s * .46), (s * .14, s * .46)], col)
    c.rrect([s * .25, s * .42, s * .75, s * .84], s * .06, col)
    c.rrect([s * .43, s * .6, s * .57, s * .84], s * .03, WHITE)


def icon_scene_root(c, col, s=28):
    c.rrect([s * .16, s * .18, s * .6, s * .56], s * .08, col)
    c.rrect([s * .4, s * .44, s * .84, s * .82], s * .08, col)
    c.rrect([s * .46, s * .5, s * .78, s * .76], s * .05, WHITE)


def icon_scene(c, col, s=28):
    c.rrect([s * .14, s * .28, s * .86, s * .8], s * .08, col)
    c.rrect([s * .14, s * .2, s * .46, s * .34], s * .05, col)
    c.rect([s * .24, s * .46, s * .76, s * .52], WHITE)


def icon_flow_collect(c, col, s=28):
    c.rrect([s * .18, s * .14, s * .82, s * .86], s * .1, col)
    c.line([(s * .5, s * .3), (s * .5, s * .62)], WHITE, s * .08)
    c.line([(s * .36, s * .5), (s * .5, s * .64), (s * .64, s * .5)], WHITE, s * .08)
    c.rect([s * .32, s * .7, s * .68, s * .75], WHITE)


def icon_flow_enter(c, col, s=28):
    c.rrect([s * .18, s * .14, s * .82, s * .86], s * .1, col)
    c.line([(s * .34, s * .66), (s * .62, s * .32)], WHITE, s * .08)
    c.poly([(s * .28, s * .74), (s * .3, s * .6), (s * .4, s * .7)], WHITE)
    c.rect([s * .5, s * .7, s * .7, s * .75], WHITE)


def icon_flow_verify(c, col, s=28):
    c.poly([(s * .5, s * .12), (s * .84, s * .24), (s * .8, s * .58), (s * .5, s * .88), (s * .2, s * .58), (s * .16, s * .24)], col)
    c.line([(s * .34, s * .48), (s * .46, s * .6), (s * .66, s * .38)], WHITE, s * .08)


def icon_flow_combine(c, col, s=28):
    c.rrect([s * .12, s * .12, s * .5, s * .5], s * .08, col)
    c.rrect([s * .5, s * .5, s * .88, s * .88], s * .08, col)
    c.rrect([s * .54, s * .14, s * .86, s * .46], s * .08, col)
    c.rrect([s * .14, s * .54, s * .46, s * .86], s * .08, col)
    c.ellipse([s * .42, s * .42, s * .58, s * .58], WHITE)


def icon_task(c, col, s=28):
    c.rrect([s * .14, s * .3, s * .86, s * .82], s * .08, col)
    c.rrect([s * .36, s * .16, s * .64, s * .34], s * .05, col)
    c.rrect([s * .42, s * .22, s * .58, s * .3], s * .02, WHITE)
    c.rect([s * .14, s * .5, s * .86, s * .55], WHITE)


def icon_task_todo(c, col, s=28):
    c.ellipse([s * .14, s * .14, s * .86, s * .86], col)
    c.line([(s * .5, s * .3), (s * .5, s * .52), (s * .64, s * .62)], WHITE, s * .08)


def icon_task_done(c, col, s=28):
    c.ellipse([s * .14, s * .14, s * .86, s * .86], col)
    c.line([(s * .33, s * .5), (s * .46, s * .63), (s * .68, s * .38)], WHITE, s * .08)


TREE_ICONS = {
    "bot-res-home": (icon_home, True),
    "bot-res-scene-root": (icon_scene_root, True),
    "bot-res-scene": (icon_scene, True),
    "bot-res-flow-collect": (icon_flow_collect, False),
    "bot-res-flow-enter": (icon_flow_enter, False),
    "bot-res-flow-verify": (icon_flow_verify, False),
    "bot-res-flow-combine": (icon_flow_combine, False),
    "bot-res-task": (icon_task, True),
    "bot-res-task-todo": (icon_task_todo, True),
    "bot-res-task-done": (icon_task_done, True),
}


def tree_icon(draw, col):
    c = Canvas(28, 28)
    draw(c, col)
    return c.image()


def title_button(kind, col=GREY, size=18):
    c = Canvas(size, size)
    s = size
    if kind == "min":
        c.line([(s * .2, s * .55), (s * .8, s * .55)], col, s * .1)
    elif kind == "max":
        c.rrect([s * .18, s * .18, s * .82, s * .82], s * .12, col)
        c.rrect([s * .28, s * .28, s * .72, s * .72], s * .06, WHITE)
    elif kind == "close":
        c.line([(s * .22, s * .22), (s * .78, s * .78)], col, s * .1)
        c.line([(s * .78, s * .22), (s * .22, s * .78)], col, s * .1)
    elif kind == "size":
        c.line([(s * .3, s * .7), (s * .7, s * .3)], col, s * .09)
        c.line([(s * .46, s * .3), (s * .7, s * .3), (s * .7, s * .54)], col, s * .09)
        c.line([(s * .3, s * .46), (s * .3, s * .7), (s * .54, s * .7)], col, s * .09)
    return c.image()


def arrow(direction):
    w, h = (16, 10) if direction in ("top", "bottom") else (10, 16)
    c = Canvas(w, h)
    pts = {
        "top": [(0, h), (w / 2, 0), (w, h)],
        "bottom": [(0, 0), (w / 2, h), (w, 0)],
        "left": [(w, 0), (0, h / 2), (w, h)],
        "right": [(0, 0), (w, h / 2), (0, h)],
    }[direction]
    c.poly(pts, BUBBLE)
    return c.image()


def help_icon(size=20):
    c = Canvas(size, size)
    s = size
    c.ellipse([s * .05, s * .05, s * .95, s * .95], BLUE)
    c.arc([s * .33, s * .22, s * .67, s * .52], 180, 30, WHITE, s * .1)
    c.line([(s * .63, s * .44), (s * .5, s * .54), (s * .5, s * .62)], WHITE, s * .1)
    c.ellipse([s * .44, s * .7, s * .56, s * .82], WHITE)
    return c.image()


def pill_button(w, h, label, active, icon=None):
    c = Canvas(w, h)
    if active:
        c.rrect([0, 0, w, h], h / 2, BLUE)
        fg = WHITE
    else:
        c.rrect([0, 0, w, h], h / 2, (214, 220, 230))
        fg = (140, 150, 165)
    x = w / 2
    if icon:
        icon(c, w * 0.2, h * 0.2, h * 0.6, fg)
        x = w * 0.58
    c.text((x, h / 2), label, h * 0.4, fg, "mm")
    return c.image()


def upload_glyph(c, x, y, s, col):
    c.line([(x + s * .5, y + s * .72), (x + s * .5, y + s * .18)], col, s * .12)
    c.line([(x + s * .26, y + s * .4), (x + s * .5, y + s * .16), (x + s * .74, y + s * .4)], col, s * .12)
    c.line([(x + s * .15, y + s * .9), (x + s * .85, y + s * .9)], col, s * .12)


def agent_glyph(c, x, y, s, col):
    robot_head(c, x, y, s, col, BLUE if col == WHITE else WHITE)


def home_picture():
    w, h = 1168, 740
    img = vgradient(w, h, (242, 247, 255), (225, 236, 255))
    c = Canvas(w, h, (0, 0, 0, 0))
    # soft decorative circles
    c.ellipse([760, -160, 1300, 380], (214, 228, 255, 255))
    c.ellipse([-120, 520, 260, 900], (220, 232, 255, 255))
    # headline
    c.text((80, 150), "Zorbel办公小助手", 44, BLUE_DARK)
    c.text((80, 220), "您身边的智能管家助手", 26, TEXT)
    c.text((80, 268), "录制一次业务操作，之后交给小助手自动完成。", 18, GREY)
    # three step cards
    steps = [("1", "上传操作手册", "让小助手学习业务系统"), ("2", "AI助手对话", "描述任务，生成自动化流程"),
             ("3", "一键运行", "采集、录入、校验自动完成")]
    for i, (num, head, sub) in enumerate(steps):
        x = 80 + i * 250
        c.rrect([x, 360, x + 230, 520], 16, WHITE)
        c.ellipse([x + 24, 384, x + 72, 432], BLUE)
        c.text((x + 48, 408), num, 24, WHITE, "mm")
        c.text((x + 24, 452), head, 20, TEXT)
        c.text((x + 24, 486), sub, 14, GREY)
    # assistant illustration
    c.rrect([860, 300, 1100, 600], 28, WHITE)
    robot_head(c, 900, 340, 160, BLUE, WHITE)
    c.rrect([900, 530, 1060, 546], 8, BLUE_LIGHT)
    c.rrect([900, 560, 1010, 576], 8, BLUE_LIGHT)
    img.alpha_composite(c.image())
    return img


def prod_func_picture():
    w, h = 1168, 1714
    img = vgradient(w, h, (246, 249, 255), (232, 240, 255))
    c = Canvas(w, h)
    c.text((w / 2, 90), "产品功能", 40, BLUE_DARK, "mm")
    rows = [("业务场景", "按业务系统归类的场景与任务"), ("采集任务", "从页面中读取数据，写入待办或文件"),
            ("录入任务", "把表格或采集结果填入业务系统"), ("校验任务", "按字典与规则检查录入的数据"),
            ("组合任务", "多个任务依次运行"), ("AI助手", "对话生成自动化任务")]
    for i, (head, sub) in enumerate(rows):
        y = 180 + i * 250
        c.rrect([120, y, w - 120, y + 200], 20, WHITE)
        c.ellipse([170, y + 50, 270, y + 150], BLUE)
        c.text((220, y + 100), str(i + 1), 40, WHITE, "mm")
        c.text((320, y + 60), head, 30, TEXT)
        c.text((320, y + 115), sub, 20, GREY)
    img.alpha_composite(c.image())
    return img


def welcome_card():
    w, h = 754, 324
    c = Canvas(w, h)
    c.rrect([0, 0, w, h], 24, WHITE)
    c.rrect([0, 0, w, 96], 24, BLUE_LIGHT)
    c.rect([0, 60, w, 96], BLUE_LIGHT)
    robot_head(c, 40, 110, 150, BLUE, WHITE)
    c.text((230, 48), "您好，我是AI助手", 30, BLUE_DARK, "lm")
    c.text((230, 150), "告诉我您要完成的业务任务，", 24, TEXT)
    c.text((230, 196), "我会为您生成自动化任务。", 24, TEXT)
    c.text((230, 256), "例如：采集待办案件的当事人信息", 20, GREY)
    return c.image()


def doc_tray():
    s = 160
    c = Canvas(s, s)
    c.rrect([38, 18, 122, 110], 8, (205, 220, 250))
    c.rrect([30, 30, 114, 122], 8, WHITE)
    for i in range(4):
        c.rrect([44, 48 + i * 14, 100 - (i % 2) * 18, 54 + i * 14], 3, GREY_LIGHT)
    c.poly([(14, 96), (146, 96), (132, 146), (28, 146)], BLUE)
    c.rrect([56, 108, 104, 118], 5, WHITE)
    return c.image()


def table_icon(kind, size=20):
    c = Canvas(size, size)
    s = size
    if kind == "del":
        c.rrect([s * .22, s * .3, s * .78, s * .9], s * .08, RED)
        c.rrect([s * .14, s * .16, s * .86, s * .26], s * .04, RED)
        c.rrect([s * .38, s * .08, s * .62, s * .18], s * .04, RED)
        c.rect([s * .38, s * .42, s * .44, s * .78], WHITE)
        c.rect([s * .56, s * .42, s * .62, s * .78], WHITE)
    elif kind == "edit":
        c.line([(s * .24, s * .76), (s * .74, s * .26)], BLUE, s * .16)
        c.poly([(s * .12, s * .88), (s * .16, s * .66), (s * .34, s * .84)], BLUE)
    elif kind == "detail":
        c.rrect([s * .16, s * .1, s * .84, s * .9], s * .1, BLUE)
        for i in range(3):
            c.rect([s * .3, s * (.3 + i * .18), s * .7, s * (.36 + i * .18)], WHITE)
    elif kind == "up":
        c.poly([(s * .5, s * .14), (s * .86, s * .56), (s * .14, s * .56)], BLUE)
        c.rect([s * .38, s * .5, s * .62, s * .86], BLUE)
    elif kind == "down":
        c.poly([(s * .5, s * .86), (s * .86, s * .44), (s * .14, s * .44)], BLUE)
        c.rect([s * .38, s * .14, s * .62, s * .5], BLUE)
    elif kind == "finish":
        c.ellipse([s * .08, s * .08, s * .92, s * .92], BLUE)
        c.line([(s * .3, s * .52), (s * .44, s * .66), (s * .7, s * .38)], WHITE, s * .1)
    return c.image()


def status_icon(ok, size=60):
    c = Canvas(size, size)
    s = size
    c.ellipse([0, 0, s, s], GREEN if ok else RED)
    if ok:
        c.line([(s * .28, s * .52), (s * .44, s * .68), (s * .72, s * .36)], WHITE, s * .09)
    else:
        c.line([(s * .34, s * .34), (s * .66, s * .66)], WHITE, s * .09)
        c.line([(s * .66, s * .34), (s * .34, s * .66)], WHITE, s * .09)
    return c.image()


def spinner_frames(size=40, n=12):
    frames = []
    for k in range(n):
        c = Canvas(size, size, (255, 255, 255, 255))
        for i in range(n):
            a = (i - k) % n
            col = tuple(int(BLUE[j] + (235 - BLUE[j]) * a / n) for j in range(3))
            import math
            ang = 2 * math.pi * i / n
            cx, cy = size / 2 + math.cos(ang) * size * .34, size / 2 + math.sin(ang) * size * .34
            r = size * .07
            c.ellipse([cx - r, cy - r, cx + r, cy + r], col)
        frames.append(c.image().convert("RGB").convert("P", palette=Image.ADAPTIVE))
    return frames


def browser_qax(size=24):
    c = Canvas(size, size)
    s = size
    c.ellipse([s * .06, s * .06, s * .94, s * .94], BLUE)
    c.ellipse([s * .26, s * .26, s * .74, s * .74], WHITE)
    c.ellipse([s * .38, s * .38, s * .62, s * .62], BLUE)
    c.line([(s * .6, s * .6), (s * .82, s * .82)], WHITE, s * .1)
    return c.image()


def radio_checked(w=80, h=32):
    c = Canvas(w, h)
    c.rrect([0, 0, w, h], 4, WHITE)
    c.rrect([0, h - 3, w, h], 1, BLUE)
    return c.image()


def title_bg(w=2560, h=54):
    return hgradient(w, h, (255, 255, 255), (226, 236, 255))


def body_bg(w=1442, h=836):
    img = vgradient(w, h, (231, 240, 255), (240, 245, 255))
    return img


def title_logo():
    c = Canvas(220, 34)
    c.rrect([0, 2, 30, 32], 7, BLUE)
    robot_head(c, 4, 5, 22, WHITE, BLUE)
    c.text((38, 17), "Zorbel办公小助手", 16, TEXT, "lm")
    return c.image()


def user_logo(size=90):
    c = Canvas(size, size)
    s = size
    c.ellipse([0, 0, s, s], (255, 196, 87))
    c.ellipse([s * .32, s * .18, s * .68, s * .54], WHITE)
    c.ellipse([s * .18, s * .58, s * .82, s * 1.1], WHITE)
    img = c.image()
    mask = Image.new("L", (s, s), 0)
    ImageDraw.Draw(mask).ellipse([0, 0, s - 1, s - 1], fill=255)
    out = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    out.paste(img, (0, 0), mask)
    return out


def send_icon(stop=False, size=32):
    c = Canvas(size, size)
    s = size
    c.ellipse([0, 0, s, s], BLUE)
    if stop:
        c.rrect([s * .34, s * .34, s * .66, s * .66], s * .05, WHITE)
    else:
        c.poly([(s * .28, s * .3), (s * .76, s * .5), (s * .28, s * .7), (s * .36, s * .5)], WHITE)
    return c.image()


def clean_icon(size=16):
    c = Canvas(size, size)
    s = size
    c.line([(s * .7, s * .1), (s * .5, s * .5)], GREY, s * .12)
    c.poly([(s * .2, s * .5), (s * .8, s * .5), (s * .9, s * .92), (s * .1, s * .92)], GREY)
    return c.image()


def main():
    b = ":/bot/resources/ui2/"
    dlg = ":/dialog/resources/ui2/"
    home = ":/home/resources/ui2/"
    img = ":/img/resources/img/"

    save(b + "bot-bg.png", body_bg())
    save(b + "bot-title-bg.png", title_bg())
    save(b + "bot-title-logo.png", title_logo())
    save(b + "bot-icon.png", app_icon(64))
    for kind in ("min", "max", "close"):
        save(b + "bot-title-%s.png" % kind, title_button(kind))
    for name, (draw, has_hover) in TREE_ICONS.items():
        save(b + name + ".png", tree_icon(draw, GREY))
        save(b + name + "-sel1.png", tree_icon(draw, BLUE))
        if has_hover:
            save(b + name + "-hover.png", tree_icon(draw, BLUE_MID))

    for d in ("top", "bottom", "left", "right"):
        save(dlg + "help-arrow-%s.png" % d, arrow(d))
    save(dlg + "icon-help.png", help_icon())
    save(dlg + "load-orvin-velmora.png", app_icon(128))
    save(dlg + "button-radio-checked.png", radio_checked())
    save(dlg + "chat-agent-clean.png", clean_icon())
    save(dlg + "chat-agent-logo.png", app_icon(76))
    save(dlg + "chat-huanyin.png", welcome_card())
    save(dlg + "chat-title-btn-close.png", title_button("close", GREY, 32))
    save(dlg + "chat-title-btn-size.png", title_button("size", GREY, 32))
    save(dlg + "chat-user-bg.png", vgradient(800, 102, (236, 242, 255), (226, 235, 255)))
    save(dlg + "chat-user-logo.png", user_logo())
    save(dlg + "chat-user-send.png", send_icon(False))
    save(dlg + "chat-user-stop.png", send_icon(True))
    save(dlg + "handbook-upload-ok.png", status_icon(True))
    save(dlg + "handbook-upload-fail.png", status_icon(False))
    frames = spinner_frames()
    save(dlg + "handbook-upload-go2.gif", frames[0], "GIF", save_all=True, append_images=frames[1:],
         duration=80, loop=0)

    save(":/flow/resources/ui2/flow-browser-qax.png", browser_qax())

    save(home + "home.png", home_picture())
    save(home + "home-prod-func.png", prod_func_picture())
    save(home + "home-up.png", pill_button(146, 40, "上传手册", True, upload_glyph))
    save(home + "home-up-disable.png", pill_button(146, 40, "上传手册", False, upload_glyph))
    save(home + "home-agent.png", pill_button(146, 40, "AI助手", True, agent_glyph))
    save(home + "home-agent-disable.png", pill_button(146, 40, "AI助手", False, agent_glyph))

    save(img + "CHROME40.png", doc_tray())
    for kind in ("del", "detail", "down", "edit", "finish", "up"):
        save(img + kind + ".png", table_icon(kind))

    write_qrc()
    print("%d pictures written to %s" % (len(ENTRIES), OUT))


def write_qrc():
    by_prefix = {}
    for prefix, alias, rel in ENTRIES:
        by_prefix.setdefault(prefix, []).append((alias, rel))
    lines = ["<!DOCTYPE RCC>", '<RCC version="1.0">']
    for prefix in sorted(by_prefix):
        lines.append(' <qresource prefix="%s">' % prefix)
        for alias, rel in sorted(by_prefix[prefix]):
            lines.append('  <file alias="%s">%s</file>' % (alias, rel))
        lines.append(" </qresource>")
    lines.append("</RCC>")
    with open(os.path.join(OUT, "velmora.qrc"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())
