#!/usr/bin/env python3
"""Draws qelcenter's toolbar pictures (48 x 48) and window icon (32 x 32) and writes them as
XPM arrays (two characters per pixel) into app/tool_pictures.cpp.

scripts/make_tool_pictures.py [OUTPUT] [--check]: writes OUTPUT (default the checked-in file), or
with --check fails when that file differs from what this draws (make check runs that).
"""
import math
import sys

from generated_file import emit

SS = 4  # supersampling for smooth edges


class Canvas:
    def __init__(self, size=48):
        self.size = size
        self.n = size * SS
        self.px = [[None] * self.n for _ in range(self.n)]  # (r, g, b) or None

    # ---- primitives, coordinates in picture pixels (floats) ----
    def polygon(self, pts, col):
        pts = [(x * SS, y * SS) for x, y in pts]
        ys = [p[1] for p in pts]
        y0 = max(0, int(math.floor(min(ys))))
        y1 = min(self.n - 1, int(math.ceil(max(ys))))
        m = len(pts)
        for y in range(y0, y1 + 1):
            yc = y + 0.5
            xs = []
            for i in range(m):
                ax, ay = pts[i]
                bx, by = pts[(i + 1) % m]
                if (ay <= yc < by) or (by <= yc < ay):
                    xs.append(ax + (yc - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for k in range(0, len(xs) - 1, 2):
                xa = max(0, int(math.ceil(xs[k] - 0.5)))
                xb = min(self.n - 1, int(math.floor(xs[k + 1] - 0.5)))
                row = self.px[y]
                for x in range(xa, xb + 1):
                    row[x] = col

    def rect(self, x0, y0, x1, y1, col):
        self.polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], col)

    def frame(self, x0, y0, x1, y1, w, col):
        self.rect(x0, y0, x1, y0 + w, col)
        self.rect(x0, y1 - w, x1, y1, col)
        self.rect(x0, y0, x0 + w, y1, col)
        self.rect(x1 - w, y0, x1, y1, col)

    def ellipse(self, cx, cy, rx, ry, col, a0=0.0, a1=360.0, steps=96):
        pts = []
        full = (a1 - a0) >= 360.0
        if not full:
            pts.append((cx, cy))
        for i in range(steps + 1):
            a = math.radians(a0 + (a1 - a0) * i / steps)
            pts.append((cx + rx * math.cos(a), cy - ry * math.sin(a)))
        self.polygon(pts, col)

    def circle(self, cx, cy, r, col):
        self.ellipse(cx, cy, r, r, col)

    def line(self, x0, y0, x1, y1, w, col, caps=True):
        dx, dy = x1 - x0, y1 - y0
        ln = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / ln * w / 2, dx / ln * w / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny),
                      (x0 - nx, y0 - ny)], col)
        if caps:
            self.circle(x0, y0, w / 2, col)
            self.circle(x1, y1, w / 2, col)

    def polyline(self, pts, w, col):
        for a, b in zip(pts, pts[1:]):
            self.line(a[0], a[1], b[0], b[1], w, col)

    def rounded(self, x0, y0, x1, y1, r, col):
        self.rect(x0 + r, y0, x1 - r, y1, col)
        self.rect(x0, y0 + r, x1, y1 - r, col)
        for cx, cy in ((x0 + r, y0 + r), (x1 - r, y0 + r), (x0 + r, y1 - r), (x1 - r, y1 - r)):
            self.circle(cx, cy, r, col)

    def arrow(self, x0, y0, x1, y1, w, head, col):
        dx, dy = x1 - x0, y1 - y0
        ln = math.hypot(dx, dy)
        ux, uy = dx / ln, dy / ln
        bx, by = x1 - ux * head, y1 - uy * head
        self.line(x0, y0, bx, by, w, col, caps=False)
        nx, ny = -uy, ux
        self.polygon([(x1, y1), (bx + nx * head * 0.8, by + ny * head * 0.8),
                      (bx - nx * head * 0.8, by - ny * head * 0.8)], col)

    # ---- output ----
    def pixels(self):
        out = []
        for y in range(self.size):
            row = []
            for x in range(self.size):
                cols = []
                for j in range(SS):
                    r = self.px[y * SS + j]
                    for i in range(SS):
                        c = r[x * SS + i]
                        if c is not None:
                            cols.append(c)
                if len(cols) * 2 < SS * SS:
                    row.append(None)
                else:
                    row.append(tuple(sum(c[k] for c in cols) // len(cols) for k in range(3)))
            out.append(row)
        return out


CHARS = "".join(chr(c) for c in range(35, 127) if chr(c) not in '\\"')


def to_xpm(name, pix):
    size = len(pix)
    step = 1
    while True:
        q = [[None if c is None else tuple(min(255, (v // step) * step + step // 2) if step > 1
                                            else v for v in c) for c in row] for row in pix]
        colours = sorted({c for row in q for c in row if c is not None})
        if len(colours) <= 255:
            break
        step *= 2
    codes = {None: "  "}
    for i, c in enumerate(colours):
        codes[c] = CHARS[i // len(CHARS)] + CHARS[i % len(CHARS)]
        if codes[c] == "  ":
            raise SystemExit("code clash")
    lines = ['"%d %d %d 2",' % (size, size, len(colours) + 1), '"   c None",']
    for c in colours:
        lines.append('"%s c #%02X%02X%02X",' % (codes[c], c[0], c[1], c[2]))
    for row in q:
        lines.append('"' + "".join(codes[c] for c in row) + '",')
    lines[-1] = lines[-1].rstrip(",")
    return "const char* const %s[] = {\n%s\n};\n" % (name, "\n".join(lines))


# ---- colours ----
BLACK = (30, 30, 30)
DARK = (60, 64, 72)
GREY = (128, 132, 140)
LIGHT = (200, 204, 210)
WHITE = (255, 255, 255)
PAPER = (250, 250, 246)
BLUE = (40, 100, 190)
LBLUE = (120, 170, 230)
GREEN = (30, 150, 60)
LGREEN = (150, 210, 150)
DGREEN = (20, 90, 40)
RED = (210, 40, 40)
ORANGE = (240, 150, 30)
YELLOW = (250, 210, 40)
TEAL = (102, 169, 189)
LTEAL = (213, 234, 240)


def device(c, x0, y0, x1, y1):
    """The analyser: a rounded teal box with a small display and three keys."""
    c.rounded(x0, y0, x1, y1, 2.5, DARK)
    c.rounded(x0 + 1.2, y0 + 1.2, x1 - 1.2, y1 - 1.2, 1.8, TEAL)
    w, h = x1 - x0, y1 - y0
    c.rect(x0 + w * 0.18, y0 + h * 0.15, x1 - w * 0.18, y0 + h * 0.5, DARK)
    c.rect(x0 + w * 0.18 + 1, y0 + h * 0.15 + 1, x1 - w * 0.18 - 1, y0 + h * 0.5 - 1, LGREEN)
    for k in range(3):
        cx = x0 + w * (0.28 + 0.22 * k)
        c.circle(cx, y0 + h * 0.72, max(1.2, w * 0.07), DARK)


def sheet(c, x0, y0, x1, y1, fold=5.0, col=PAPER):
    c.polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], DARK)
    c.polygon([(x0 + 1.2, y0 + 1.2), (x1 - fold - 0.5, y0 + 1.2), (x1 - 1.2, y0 + fold + 0.5),
               (x1 - 1.2, y1 - 1.2), (x0 + 1.2, y1 - 1.2)], col)
    c.polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], LIGHT)


def spreadsheet(c, x0, y0, x1, y1):
    c.rect(x0, y0, x1, y1, DGREEN)
    c.rect(x0 + 1.2, y0 + 1.2, x1 - 1.2, y1 - 1.2, WHITE)
    c.rect(x0 + 1.2, y0 + 1.2, x1 - 1.2, y0 + (y1 - y0) * 0.25, GREEN)
    cols, rows = 3, 4
    for i in range(1, cols):
        x = x0 + (x1 - x0) * i / cols
        c.line(x, y0 + 1, x, y1 - 1, 0.9, DGREEN, caps=False)
    for j in range(1, rows):
        y = y0 + (y1 - y0) * j / rows
        c.line(x0 + 1, y, x1 - 1, y, 0.9, DGREEN, caps=False)


def cylinder(c, x0, y0, x1, y1, col=BLUE, top=LBLUE):
    rx = (x1 - x0) / 2
    ry = rx * 0.35
    cx = (x0 + x1) / 2
    c.ellipse(cx, y1 - ry, rx, ry, DARK)
    c.rect(x0, y0 + ry, x1, y1 - ry, DARK)
    c.ellipse(cx, y1 - ry, rx - 1.2, ry - 1.0, col)
    c.rect(x0 + 1.2, y0 + ry, x1 - 1.2, y1 - ry, col)
    for k in (0.38, 0.66):
        y = y0 + ry + (y1 - y0 - 2 * ry) * k
        c.ellipse(cx, y, rx - 1.2, ry - 1.0, LBLUE, 180, 360)
        c.ellipse(cx, y - 1.0, rx - 1.2, ry - 1.0, col, 180, 360)
    c.ellipse(cx, y0 + ry, rx, ry, DARK)
    c.ellipse(cx, y0 + ry, rx - 1.2, ry - 1.0, top)


def draw_connect():
    c = Canvas()
    # PC monitor, analyser and the link between them.
    c.rounded(2, 5, 28, 25, 2, DARK)
    c.rect(4.5, 7.5, 25.5, 22.5, LBLUE)
    c.polygon([(12, 25), (18, 25), (20, 30), (10, 30)], DARK)
    c.rect(7, 30, 23, 32, DARK)
    device(c, 28, 20, 45, 45)
    c.polyline([(15, 32), (15, 39), (27, 39)], 2.2, ORANGE)
    c.arrow(31, 12, 42, 12, 2.4, 4.5, GREEN)
    c.arrow(42, 12, 31, 12, 2.4, 4.5, GREEN)
    return c


def draw_settings():
    c = Canvas()
    cx, cy = 24, 24
    teeth = 8
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4)
        r = 20 if (i % 4) in (1, 2) else 15
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    c.polygon(pts, DARK)
    pts2 = [(cx + (p[0] - cx) * 0.88, cy + (p[1] - cy) * 0.88) for p in pts]
    c.polygon(pts2, GREY)
    c.circle(cx, cy, 9, DARK)
    c.circle(cx, cy, 7.5, LIGHT)
    c.circle(cx, cy, 4.5, DARK)
    c.circle(cx, cy, 3.2, WHITE)
    return c


def draw_clock():
    c = Canvas()
    c.circle(24, 24, 21, DARK)
    c.circle(24, 24, 18.5, WHITE)
    for h in range(12):
        a = math.radians(h * 30)
        r0 = 14.5 if h % 3 else 12.5
        c.line(24 + r0 * math.sin(a), 24 - r0 * math.cos(a), 24 + 17 * math.sin(a),
               24 - 17 * math.cos(a), 1.6 if h % 3 else 2.4, DARK, caps=False)
    c.line(24, 24, 24 + 8 * math.sin(math.radians(-60)), 24 - 8 * math.cos(math.radians(-60)),
           3.0, BLACK)
    c.line(24, 24, 24 + 13 * math.sin(math.radians(60)), 24 - 13 * math.cos(math.radians(60)),
           2.2, BLACK)
    c.line(24, 27, 24, 9, 1.0, RED)
    c.circle(24, 24, 2.2, RED)
    return c


def draw_online():
    c = Canvas()
    c.rounded(3, 7, 45, 41, 4, DARK)
    c.rounded(5.5, 9.5, 42.5, 38.5, 2.5, (20, 50, 30))
    for i in range(1, 4):
        c.line(5.5 + 37 * i / 4, 10, 5.5 + 37 * i / 4, 38, 0.6, (50, 100, 60), caps=False)
    c.line(6, 24, 42, 24, 0.6, (50, 100, 60), caps=False)
    pts = [(7 + i * 0.5, 24 - 10 * math.sin(2 * math.pi * i * 0.5 / 18)) for i in range(71)]
    c.polyline(pts, 2.2, (90, 240, 110))
    return c


def draw_db_params():
    c = Canvas()
    sheet(c, 7, 3, 41, 45, 7)
    for k in range(4):
        y = 11 + k * 8.5
        c.rect(11, y, 17, y + 6, DARK)
        c.rect(12, y + 1, 16, y + 5, WHITE)
        c.line(20, y + 3, 36, y + 3, 1.8, GREY)
        if k != 2:
            c.polyline([(11.5, y + 2.5), (14, y + 5.2), (19, y - 1)], 2.0, GREEN)
    return c


def draw_db_record():
    c = Canvas()
    cylinder(c, 5, 4, 33, 44)
    c.circle(35, 34, 10, DARK)
    c.circle(35, 34, 8.5, WHITE)
    c.circle(35, 34, 6.5, RED)
    return c


def draw_db_export():
    c = Canvas()
    cylinder(c, 2, 3, 22, 32)
    spreadsheet(c, 22, 20, 46, 45)
    c.arrow(12, 36, 12, 44, 2.4, 4.0, ORANGE)
    c.arrow(12, 42, 21, 42, 2.4, 4.0, ORANGE)
    return c


def star(c, cx, cy, r, col, n=5, inner=0.45):
    pts = []
    for i in range(n * 2):
        a = math.pi / 2 + math.pi * i / n
        rr = r if i % 2 == 0 else r * inner
        pts.append((cx + rr * math.cos(a), cy - rr * math.sin(a)))
    c.polygon(pts, col)


def text_lines(c, x0, x1, y0, n, step=5.5, col=GREY):
    for k in range(n):
        c.line(x0, y0 + k * step, x1 - (6 if k == n - 1 else 0), y0 + k * step, 1.6, col)


def draw_new_config():
    c = Canvas()
    sheet(c, 6, 3, 36, 44, 8)
    text_lines(c, 11, 30, 16, 5)
    c.circle(36, 35, 10, DARK)
    c.circle(36, 35, 8.7, GREEN)
    c.rect(34.6, 29, 37.4, 41, WHITE)
    c.rect(30, 33.6, 42, 36.4, WHITE)
    return c


def draw_edit_config():
    c = Canvas()
    sheet(c, 4, 3, 34, 44, 8)
    text_lines(c, 9, 28, 16, 5)
    # Pencil across the sheet.
    ax, ay, bx, by = 43, 11, 20, 38
    dx, dy = bx - ax, by - ay
    ln = math.hypot(dx, dy)
    ux, uy = dx / ln, dy / ln
    nx, ny = -uy * 3.4, ux * 3.4
    tip = (bx + ux * 6, by + uy * 6)
    c.polygon([(ax + nx, ay + ny), (bx + nx, by + ny), (bx - nx, by - ny), (ax - nx, ay - ny)],
              DARK)
    c.polygon([(ax + nx * 0.7, ay + ny * 0.7), (bx + nx * 0.7, by + ny * 0.7),
               (bx - nx * 0.7, by - ny * 0.7), (ax - nx * 0.7, ay - ny * 0.7)], YELLOW)
    c.polygon([(bx + nx, by + ny), tip, (bx - nx, by - ny)], (230, 190, 140))
    c.polygon([(bx + ux * 3.8 + nx * 0.4, by + uy * 3.8 + ny * 0.4), tip,
               (bx + ux * 3.8 - nx * 0.4, by + uy * 3.8 - ny * 0.4)], BLACK)
    c.polygon([(ax + nx, ay + ny), (ax - ux * 3 + nx, ay - uy * 3 + ny),
               (ax - ux * 3 - nx, ay - uy * 3 - ny), (ax - nx, ay - ny)], RED)
    return c


def draw_setup_report():
    c = Canvas()
    c.rounded(4, 7, 44, 44, 3, DARK)
    c.rect(5.5, 15, 42.5, 42.5, WHITE)
    c.rect(5.5, 8.5, 42.5, 15, RED)
    for x in (14, 34):
        c.rounded(x - 2, 3, x + 2, 12, 1.5, GREY)
    for j in range(4):
        for i in range(5):
            x = 8 + i * 7
            y = 18 + j * 6
            c.rect(x, y, x + 5, y + 4, LIGHT if (i, j) != (3, 2) else ORANGE)
    c.polyline([(27, 33), (31, 38), (41, 26)], 3.0, GREEN)
    return c


def draw_read_device():
    c = Canvas()
    device(c, 10, 2, 38, 26)
    c.arrow(24, 25, 24, 39, 4.0, 6.0, BLUE)
    # Tray that receives the data.
    c.polygon([(6, 36), (14, 36), (16, 40), (32, 40), (34, 36), (42, 36), (42, 46), (6, 46)],
              DARK)
    c.polygon([(7.5, 37.5), (13, 37.5), (15, 41.5), (33, 41.5), (35, 37.5), (40.5, 37.5),
               (40.5, 44.5), (7.5, 44.5)], LIGHT)
    return c


def draw_log_export():
    c = Canvas()
    device(c, 2, 4, 20, 28)
    spreadsheet(c, 20, 18, 46, 45)
    c.arrow(11, 30, 11, 41, 2.4, 4.0, ORANGE)
    c.arrow(11, 39, 19, 39, 2.4, 4.0, ORANGE)
    return c


def draw_viewer():
    c = Canvas()
    c.rect(3, 5, 45, 43, DARK)
    c.rect(4.5, 6.5, 43.5, 41.5, WHITE)
    c.line(9, 10, 9, 37, 1.4, BLACK, caps=False)
    c.line(8, 37, 41, 37, 1.4, BLACK, caps=False)
    c.line(9, 17, 41, 17, 1.0, RED, caps=False)
    c.polyline([(10, 30), (15, 24), (20, 27), (25, 18), (30, 22), (35, 14), (40, 19)], 2.0, BLUE)
    c.polyline([(10, 34), (16, 31), (22, 33), (28, 28), (34, 31), (40, 27)], 2.0, GREEN)
    return c


def draw_xlsjoin():
    c = Canvas()
    spreadsheet(c, 2, 3, 17, 18)
    spreadsheet(c, 2, 22, 17, 37)
    c.arrow(18, 11, 27, 20, 2.2, 4.0, ORANGE)
    c.arrow(18, 29, 27, 26, 2.2, 4.0, ORANGE)
    sheet(c, 27, 10, 46, 45, 6)
    c.rect(30, 20, 43, 22, GREEN)
    c.rect(30, 25, 43, 37, LGREEN)
    c.line(36.5, 25, 36.5, 37, 0.8, DGREEN, caps=False)
    c.line(30, 31, 43, 31, 0.8, DGREEN, caps=False)
    return c


def draw_wizard():
    c = Canvas()
    sheet(c, 4, 3, 32, 44, 7)
    c.rect(8, 10, 22, 13, BLUE)
    text_lines(c, 8, 27, 18, 5, 4.8)
    c.line(22, 44, 40, 16, 3.6, BLACK)
    c.line(38.8, 17.9, 40, 16, 3.6, WHITE)
    star(c, 41, 12, 7, YELLOW)
    star(c, 41, 12, 3, ORANGE)
    for (x, y) in ((33, 5), (46, 20), (46, 4)):
        star(c, x, y, 2.5, ORANGE, 4, 0.35)
    return c


def draw_about():
    c = Canvas()
    c.circle(24, 24, 21, (20, 60, 130))
    c.circle(24, 24, 19, BLUE)
    c.circle(24, 13, 3.3, WHITE)
    c.rounded(21, 19, 27, 37, 1.5, WHITE)
    c.rect(18.5, 34, 29.5, 37.5, WHITE)
    c.rect(18.5, 19, 24, 22, WHITE)
    return c


def draw_icon():
    c = Canvas(32)
    c.rect(0, 0, 32, 32, BLACK)
    c.rect(1.5, 1.5, 13, 17, RED)
    c.rect(15, 1.5, 30.5, 9, WHITE)
    c.rect(15, 11, 30.5, 17, YELLOW)
    c.rect(1.5, 19, 8, 30.5, WHITE)
    c.rect(10, 19, 22, 30.5, BLUE)
    c.rect(24, 19, 30.5, 30.5, WHITE)
    # A sine across it: power quality.
    pts = [(2 + i * 0.5, 16 - 8 * math.sin(2 * math.pi * i * 0.5 / 28)) for i in range(57)]
    c.polyline(pts, 1.8, BLACK)
    return c


PICTURES = [
    ("tool_connect_xpm", draw_connect),
    ("tool_settings_xpm", draw_settings),
    ("tool_clock_xpm", draw_clock),
    ("tool_online_xpm", draw_online),
    ("tool_db_params_xpm", draw_db_params),
    ("tool_db_record_xpm", draw_db_record),
    ("tool_db_export_xpm", draw_db_export),
    ("tool_new_config_xpm", draw_new_config),
    ("tool_edit_config_xpm", draw_edit_config),
    ("tool_setup_report_xpm", draw_setup_report),
    ("tool_read_device_xpm", draw_read_device),
    ("tool_log_export_xpm", draw_log_export),
    ("tool_viewer_xpm", draw_viewer),
    ("tool_xlsjoin_xpm", draw_xlsjoin),
    ("tool_wizard_xpm", draw_wizard),
    ("tool_about_xpm", draw_about),
    ("mondrian_xpm", draw_icon),
]


def main():
    out = ["// Toolbar pictures (48 x 48) and the window icon of qelcenter, as XPM.",
           "// Generated by scripts/make_tool_pictures.py; edit the drawings there.",
           '#include "app/tool_pictures.h"', ""]
    for name, fn in PICTURES:
        out.append("// clang-format off")
        out.append(to_xpm(name, fn().pixels()))
        out.append("// clang-format on")
    return emit("\n".join(out), "app/tool_pictures.cpp", "Draws qelcenter's tool pictures.")


if __name__ == "__main__":
    sys.exit(main())
