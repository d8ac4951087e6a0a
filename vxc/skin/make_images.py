#!/usr/bin/env python3
"""Draws the skin's flat icons and writes them as PNG files beside this script.

Run it after changing a drawing; the PNG files are committed. Shapes are given in a 16-unit square and drawn
with 4x4 supersampling, so one drawing serves the 16-pixel list icons and the 32-pixel mode buttons.
"""
import math
import os
import struct
import zlib

SS = 4  # supersampling per axis

BLUE = (47, 111, 176)
DARK = (36, 80, 125)
NAVY = (28, 52, 80)
SKY = (214, 230, 245)
GREEN = (60, 141, 64)
RED = (192, 57, 43)
AMBER = (214, 150, 20)
GREY = (122, 135, 148)
LIGHT = (232, 238, 244)
WHITE = (255, 255, 255)
RASPBERRY = (190, 30, 75)
LEAF = (80, 160, 70)


class Canvas:
    def __init__(self, size):
        self.size = size
        self.n = size * SS
        self.k = self.n / 16.0
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.n * self.n)]

    def _blend(self, i, color, alpha=1.0):
        p = self.px[i]
        a = alpha
        out_a = a + p[3] * (1 - a)
        if out_a <= 0:
            return
        for c in range(3):
            p[c] = (color[c] * a + p[c] * p[3] * (1 - a)) / out_a
        p[3] = out_a

    def fill(self, inside, color, alpha=1.0, box=None):
        x0, y0, x1, y1 = box if box else (0, 0, 16, 16)
        k = self.k
        for sy in range(max(0, int(y0 * k) - 1), min(self.n, int(y1 * k) + 2)):
            y = (sy + 0.5) / k
            for sx in range(max(0, int(x0 * k) - 1), min(self.n, int(x1 * k) + 2)):
                x = (sx + 0.5) / k
                if inside(x, y):
                    self._blend(sy * self.n + sx, color, alpha)

    def rect(self, x0, y0, x1, y1, color, radius=0.0, alpha=1.0):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            if radius <= 0:
                return True
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2
        self.fill(inside, color, alpha, (x0, y0, x1, y1))

    def frame(self, x0, y0, x1, y1, width, color, radius=0.0):
        def inside(x, y):
            def within(a0, b0, a1, b1, r):
                if not (a0 <= x <= a1 and b0 <= y <= b1):
                    return False
                if r <= 0:
                    return True
                cx = min(max(x, a0 + r), a1 - r)
                cy = min(max(y, b0 + r), b1 - r)
                return (x - cx) ** 2 + (y - cy) ** 2 <= r ** 2
            return within(x0, y0, x1, y1, radius) and not within(
                x0 + width, y0 + width, x1 - width, y1 - width, max(0.0, radius - width))
        self.fill(inside, color, 1.0, (x0, y0, x1, y1))

    def circle(self, cx, cy, r, color, inner=0.0):
        def inside(x, y):
            d = (x - cx) ** 2 + (y - cy) ** 2
            return inner ** 2 <= d <= r ** 2
        self.fill(inside, color, 1.0, (cx - r, cy - r, cx + r, cy + r))

    def line(self, points, width, color):
        h = width / 2.0
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            def inside(x, y, ax=ax, ay=ay, bx=bx, by=by):
                dx, dy = bx - ax, by - ay
                length = dx * dx + dy * dy
                t = 0.0 if length == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length))
                px, py = ax + t * dx, ay + t * dy
                return (x - px) ** 2 + (y - py) ** 2 <= h * h
            self.fill(inside, color, 1.0, (min(ax, bx) - h, min(ay, by) - h, max(ax, bx) + h, max(ay, by) + h))

    def polygon(self, points, color):
        def inside(x, y):
            hit = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.fill(inside, color, 1.0, (min(xs), min(ys), max(xs), max(ys)))

    def arc(self, cx, cy, r, start, end, width, color, steps=24):
        pts = [(cx + r * math.cos(math.radians(start + (end - start) * i / steps)),
                cy + r * math.sin(math.radians(start + (end - start) * i / steps))) for i in range(steps + 1)]
        self.line(pts, width, color)

    def png(self):
        rows = []
        for y in range(self.size):
            row = bytearray(b"\x00")
            for x in range(self.size):
                acc = [0.0, 0.0, 0.0, 0.0]
                for sy in range(SS):
                    for sx in range(SS):
                        p = self.px[(y * SS + sy) * self.n + x * SS + sx]
                        for c in range(3):
                            acc[c] += p[c] * p[3]
                        acc[3] += p[3]
                a = acc[3] / (SS * SS)
                if acc[3] > 0:
                    rgb = [int(round(acc[c] / acc[3])) for c in range(3)]
                else:
                    rgb = [0, 0, 0]
                row += bytes(rgb + [int(round(a * 255))])
            rows.append(bytes(row))
        raw = b"".join(rows)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
        header = struct.pack(">IIBBBBB", self.size, self.size, 8, 6, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


# ---- drawings, each on a 16-unit square ----

def monitor(c, body=DARK, screen=SKY):
    c.rect(1, 2, 15, 12, body, radius=1.2)
    c.rect(2.3, 3.3, 13.7, 10.7, screen)
    c.rect(7, 12, 9, 13.6, body)
    c.rect(4.5, 13.4, 11.5, 14.8, body, radius=0.6)


def d_terminals(c):
    monitor(c)
    c.rect(3.5, 4.5, 8.5, 5.6, BLUE)
    c.rect(3.5, 6.6, 12, 7.6, GREY)
    c.rect(3.5, 8.5, 10.5, 9.5, GREY)


def d_tools(c):
    c.circle(8, 8, 6.6, DARK)
    c.circle(8, 8, 2.4, LIGHT)
    for i in range(8):
        a = math.radians(i * 45)
        x, y = 8 + 6.9 * math.cos(a), 8 + 6.9 * math.sin(a)
        c.circle(x, y, 1.5, DARK)
    c.circle(8, 8, 4.2, DARK, inner=2.4)


def d_boot_usb(c):
    c.rect(5, 1, 11, 5.2, GREY, radius=0.5)
    c.rect(6.2, 2.2, 7.4, 3.4, WHITE)
    c.rect(8.6, 2.2, 9.8, 3.4, WHITE)
    c.rect(3.6, 5, 12.4, 15, BLUE, radius=1.4)
    c.rect(5.5, 7.3, 10.5, 8.2, SKY)
    c.polygon([(8, 9.5), (10, 12), (8.8, 12), (8.8, 13.6), (7.2, 13.6), (7.2, 12), (6, 12)], WHITE)


def d_boot_pi(c):
    c.polygon([(3, 1.2), (10.5, 1.2), (13, 3.7), (13, 14.8), (3, 14.8)], DARK)
    for i in range(4):
        c.rect(4.4 + i * 2.0, 2.4, 5.6 + i * 2.0, 5, (230, 190, 60))
    c.circle(8, 10, 3.0, RASPBERRY)
    c.circle(6.7, 9.2, 1.1, (220, 70, 110))
    c.circle(9.2, 9.6, 1.0, (220, 70, 110))
    c.polygon([(6, 6.6), (8, 7.8), (10, 6.6), (8, 7.2)], LEAF)


def d_undo(c):
    c.arc(8.5, 9, 4.6, 200, 400, 2.0, BLUE)
    c.polygon([(1.2, 7.8), (6.2, 5.2), (5.4, 10.4)], BLUE)


def d_cut(c):
    c.line([(4.2, 1.5), (10.6, 10.4)], 1.5, GREY)
    c.line([(11.8, 1.5), (5.4, 10.4)], 1.5, GREY)
    c.circle(4.4, 12.3, 2.6, DARK, inner=1.3)
    c.circle(11.6, 12.3, 2.6, DARK, inner=1.3)


def d_copy(c):
    c.rect(1.5, 1.5, 10, 11, GREY, radius=0.8)
    c.rect(2.5, 2.5, 9, 10, WHITE)
    c.rect(6, 5, 14.5, 14.5, DARK, radius=0.8)
    c.rect(7, 6, 13.5, 13.5, WHITE)
    for y in (8, 10, 12):
        c.rect(8.2, y - 0.4, 12.3, y + 0.4, BLUE)


def d_paste(c):
    c.rect(2, 2.5, 12, 15, (168, 120, 70), radius=1)
    c.rect(5, 1.2, 9, 4, GREY, radius=0.6)
    c.rect(6.5, 6, 14.5, 15, WHITE)
    c.frame(6.5, 6, 14.5, 15, 0.8, DARK)
    for y in (8.5, 10.5, 12.5):
        c.rect(8, y - 0.4, 13, y + 0.4, BLUE)


def list_monitor(c, screen, body=DARK):
    c.rect(1, 2, 15, 11.6, body, radius=1)
    c.rect(2.2, 3.2, 13.8, 10.4, screen)
    c.rect(6.8, 11.5, 9.2, 13, body)
    c.rect(4, 13, 12, 14.6, body, radius=0.5)


def d_terminal_for_list(c):
    list_monitor(c, LIGHT, GREY)


def chip(c, color):
    c.rect(3.5, 3.5, 12.5, 12.5, color, radius=1)
    for i in range(3):
        y = 5.5 + i * 2.5
        c.rect(1.2, y - 0.5, 3.5, y + 0.5, GREY)
        c.rect(12.5, y - 0.5, 14.8, y + 0.5, GREY)
        x = 5.5 + i * 2.5
        c.rect(x - 0.5, 1.2, x + 0.5, 3.5, GREY)
        c.rect(x - 0.5, 12.5, x + 0.5, 14.8, GREY)


def d_x86(c):
    chip(c, BLUE)
    c.rect(5.6, 5.6, 10.4, 10.4, SKY, radius=0.5)


def d_uefi(c):
    chip(c, GREEN)
    c.rect(5.6, 5.6, 10.4, 10.4, (215, 238, 215), radius=0.5)
    c.line([(6.6, 8.2), (7.7, 9.3), (9.6, 6.8)], 1.0, GREEN)


def raspberry(c, body):
    c.polygon([(5, 2), (8, 4.6), (11, 2), (9.6, 5.2), (6.4, 5.2)], LEAF)
    for (x, y) in [(6, 7.2), (10, 7.2), (8, 6.6), (5.6, 10), (8, 9.6), (10.4, 10), (6.8, 12.6), (9.2, 12.6), (8, 14)]:
        c.circle(x, y, 1.75, body)


def d_pi(c):
    raspberry(c, RASPBERRY)


def d_pi_64(c):
    raspberry(c, (140, 20, 60))
    c.rect(9.5, 9.5, 15.8, 15.8, NAVY, radius=1)
    c.rect(11, 12.2, 14.3, 13.1, WHITE)


def d_windows(c):
    c.polygon([(1.5, 3), (7.2, 2.2), (7.2, 7.6), (1.5, 7.6)], BLUE)
    c.polygon([(8.2, 2.1), (14.5, 1.2), (14.5, 7.6), (8.2, 7.6)], BLUE)
    c.polygon([(1.5, 8.6), (7.2, 8.6), (7.2, 14), (1.5, 13.2)], BLUE)
    c.polygon([(8.2, 8.6), (14.5, 8.6), (14.5, 15), (8.2, 14.1)], BLUE)


def d_cdrom(c):
    c.circle(8, 8, 7, GREY)
    c.circle(8, 8, 6.2, LIGHT)
    c.arc(8, 8, 4.6, 200, 260, 1.0, SKY)
    c.circle(8, 8, 2.4, GREY)
    c.circle(8, 8, 1.3, WHITE)


def d_usb(c):
    c.rect(5.5, 0.8, 10.5, 4.6, GREY, radius=0.4)
    c.rect(6.5, 1.8, 7.5, 2.8, WHITE)
    c.rect(8.5, 1.8, 9.5, 2.8, WHITE)
    c.rect(4, 4.4, 12, 15.2, DARK, radius=1.2)
    c.rect(5.6, 6.4, 10.4, 7.2, SKY)


def d_group(c):
    for (x, y) in [(0.5, 1), (8.5, 1), (4.5, 8.5)]:
        c.rect(x, y, x + 7, y + 5.2, DARK, radius=0.6)
        c.rect(x + 0.9, y + 0.9, x + 6.1, y + 4.3, SKY)
        c.rect(x + 2.6, y + 5.2, x + 4.4, y + 6.4, DARK)


def document(c, paper, edge):
    c.polygon([(2.5, 0.8), (10, 0.8), (13.5, 4.3), (13.5, 15.2), (2.5, 15.2)], edge)
    c.polygon([(3.5, 1.8), (9.5, 1.8), (12.5, 4.8), (12.5, 14.2), (3.5, 14.2)], paper)
    c.polygon([(9.5, 1.8), (12.5, 4.8), (9.5, 4.8)], edge)


def d_config(c):
    document(c, WHITE, GREEN)
    for y in (7, 9, 11):
        c.rect(5, y - 0.45, 11, y + 0.45, GREEN)


def d_config_broken(c):
    document(c, WHITE, RED)
    c.line([(5.2, 6.6), (10.8, 12.4)], 1.6, RED)
    c.line([(10.8, 6.6), (5.2, 12.4)], 1.6, RED)


def d_config_none(c):
    for (x0, y0, x1, y1) in [(2.5, 0.8, 4, 4), (2.5, 6, 4, 10), (2.5, 12, 4, 15.2), (5.5, 13.7, 9, 15.2),
                             (11, 13.7, 13.5, 15.2), (12, 7, 13.5, 11), (5.5, 0.8, 9, 2.3), (12, 4.3, 13.5, 5.5)]:
        c.rect(x0, y0, x1, y1, (176, 186, 196))


# command buttons, 16 units, drawn in a button's text colour family
def d_add(c):
    c.rect(7, 2.5, 9, 13.5, GREEN, radius=0.6)
    c.rect(2.5, 7, 13.5, 9, GREEN, radius=0.6)


def d_find(c):
    c.circle(6.8, 6.8, 4.8, DARK, inner=3.2)
    c.line([(10.2, 10.2), (14, 14)], 2.4, DARK)


def d_delete(c):
    c.line([(3.5, 3.5), (12.5, 12.5)], 2.2, RED)
    c.line([(12.5, 3.5), (3.5, 12.5)], 2.2, RED)


def d_save(c):
    c.rect(1.5, 1.5, 14.5, 14.5, BLUE, radius=1)
    c.rect(4, 1.5, 12, 6, WHITE)
    c.rect(9.4, 2.3, 11, 5.2, BLUE)
    c.rect(3.5, 8.8, 12.5, 14.5, LIGHT)


def d_cancel(c):
    c.arc(8.5, 9, 4.6, 200, 400, 2.0, AMBER)
    c.polygon([(1.2, 7.8), (6.2, 5.2), (5.4, 10.4)], AMBER)


def d_close(c):
    c.circle(8, 8, 7, GREY)
    c.line([(5.2, 5.2), (10.8, 10.8)], 1.8, WHITE)
    c.line([(10.8, 5.2), (5.2, 10.8)], 1.8, WHITE)


def d_view(c):
    c.polygon([(1, 8), (4, 4.6), (8, 3.4), (12, 4.6), (15, 8), (12, 11.4), (8, 12.6), (4, 11.4)], DARK)
    c.polygon([(2.6, 8), (5, 5.8), (8, 5), (11, 5.8), (13.4, 8), (11, 10.2), (8, 11), (5, 10.2)], WHITE)
    c.circle(8, 8, 2.5, DARK)


def d_enter(c):
    c.line([(13, 2.5), (13, 9), (4, 9)], 2.0, BLUE)
    c.polygon([(1.5, 9), (6, 5), (6, 13)], BLUE)


def d_play(c):
    c.polygon([(4, 2), (14, 8), (4, 14)], GREEN)


def d_stop(c):
    c.rect(3, 3, 13, 13, RED, radius=1)


def d_restart(c):
    c.arc(8, 8, 5, -60, 230, 2.0, BLUE)
    c.polygon([(10, 1.5), (15, 3.6), (11.5, 7.5)], BLUE)


def d_help(c):
    c.circle(8, 8, 7, BLUE)
    c.arc(8, 6, 2.4, 180, 405, 1.7, WHITE)
    c.line([(9.7, 7.7), (8, 9.4), (8, 10.2)], 1.7, WHITE)
    c.circle(8, 12.6, 1.0, WHITE)


def d_clear(c):
    c.polygon([(2, 11), (8.5, 3), (14, 8), (8.5, 14), (4.5, 14)], GREY)
    c.polygon([(2, 11), (5.5, 7), (10, 11.6), (8, 14), (4.5, 14)], (240, 170, 170))


def d_back(c):
    c.polygon([(2, 8), (8, 2.5), (8, 5.5), (14, 5.5), (14, 10.5), (8, 10.5), (8, 13.5)], BLUE)


def d_next(c):
    c.polygon([(14, 8), (8, 2.5), (8, 5.5), (2, 5.5), (2, 10.5), (8, 10.5), (8, 13.5)], BLUE)


def d_copy_button(c):
    d_copy(c)


def d_check(c):
    c.line([(3, 8.5), (6.5, 12), (13, 4)], 2.2, BLUE)


def d_arrow_down(c):
    c.polygon([(3.5, 6), (12.5, 6), (8, 11)], NAVY)


def d_template(c):
    document(c, WHITE, BLUE)
    c.rect(4.6, 5.8, 11.4, 7.4, BLUE)
    for y in (9.5, 11.5):
        c.rect(4.6, y - 0.4, 11.4, y + 0.4, GREY)


def d_connection(c):
    list_monitor(c, SKY)
    c.line([(4.5, 6.8), (10.5, 6.8)], 1.4, DARK)
    c.polygon([(12, 6.8), (9.4, 4.6), (9.4, 9.0)], DARK)


def d_connections(c):
    c.rect(0.8, 1, 9.6, 7.6, GREY, radius=0.6)
    c.rect(1.8, 2, 8.6, 6.6, LIGHT)
    c.rect(6.4, 7.4, 15.2, 14, DARK, radius=0.6)
    c.rect(7.4, 8.4, 14.2, 13, SKY)
    c.line([(5.2, 9.2), (5.2, 11.4), (6.4, 11.4)], 1.2, BLUE)


def d_arrowright(c):
    c.polygon([(15, 8), (9, 2.5), (9, 5.5), (1, 5.5), (1, 10.5), (9, 10.5), (9, 13.5)], BLUE)


def d_option(c):
    # An SD card beside the formatting tool's "size adjustment" tick.
    c.polygon([(3, 1.5), (10, 1.5), (12.5, 4), (12.5, 14.5), (3, 14.5)], DARK)
    for x in (4.4, 6.2, 8.0, 9.8):
        c.rect(x, 2.4, x + 1.0, 5.0, AMBER)
    c.rect(4.2, 7.5, 11.3, 13.3, SKY, radius=0.6)
    c.line([(5.4, 10.4), (7.2, 12.1), (10.2, 8.6)], 1.2, GREEN)


def d_up(c):
    c.polygon([(8, 2.5), (14, 9), (10.2, 9), (10.2, 13.5), (5.8, 13.5), (5.8, 9), (2, 9)], BLUE)


def d_down(c):
    c.polygon([(8, 13.5), (14, 7), (10.2, 7), (10.2, 2.5), (5.8, 2.5), (5.8, 7), (2, 7)], BLUE)


def d_config_button(c):
    c.circle(8, 8, 5.2, GREY)
    for i in range(8):
        a = math.radians(i * 45)
        c.circle(8 + 5.6 * math.cos(a), 8 + 5.6 * math.sin(a), 1.4, GREY)
    c.circle(8, 8, 2.2, WHITE)


# the marks of a choice's advantage and drawback in the boot-media wizard
def d_note_good(c):
    c.circle(8, 8, 7, GREEN)
    c.line([(4.4, 8.4), (7, 11), (11.8, 5.2)], 1.9, WHITE)


def d_note_bad(c):
    c.polygon([(8, 1.2), (15.2, 14.4), (0.8, 14.4)], AMBER)
    c.rect(7.1, 5.4, 8.9, 10.4, WHITE, radius=0.5)
    c.circle(8, 12.3, 1.0, WHITE)


IMAGES = [
    ("terminals.png", 32, d_terminals),
    ("tools.png", 32, d_tools),
    ("BOOT_USB.png", 32, d_boot_usb),
    ("BOOT_pi.png", 32, d_boot_pi),
    ("edit-undo.png", 16, d_undo),
    ("edit-cut.png", 16, d_cut),
    ("edit-copy.png", 16, d_copy),
    ("edit-paste.png", 16, d_paste),
    ("terminal_for_list.png", 16, d_terminal_for_list),
    ("x86.png", 16, d_x86),
    ("uefi.png", 16, d_uefi),
    ("pi.png", 16, d_pi),
    ("pi_64.png", 16, d_pi_64),
    ("windows.png", 16, d_windows),
    ("cdrom.png", 16, d_cdrom),
    ("usb.png", 16, d_usb),
    ("group.png", 16, d_group),
    ("config.png", 16, d_config),
    ("config_broken.png", 16, d_config_broken),
    ("config_none.png", 16, d_config_none),
    ("btn-add.png", 16, d_add),
    ("btn-find.png", 16, d_find),
    ("btn-delete.png", 16, d_delete),
    ("btn-save.png", 16, d_save),
    ("btn-cancel.png", 16, d_cancel),
    ("btn-close.png", 16, d_close),
    ("btn-copy.png", 16, d_copy_button),
    ("btn-view.png", 16, d_view),
    ("btn-enter.png", 16, d_enter),
    ("btn-play.png", 16, d_play),
    ("btn-start.png", 16, d_play),
    ("btn-stop.png", 16, d_stop),
    ("btn-restart.png", 16, d_restart),
    ("btn-help.png", 16, d_help),
    ("btn-clear.png", 16, d_clear),
    ("btn-back.png", 16, d_back),
    ("btn-next.png", 16, d_next),
    ("btn-up.png", 16, d_up),
    ("btn-down.png", 16, d_down),
    ("btn-config.png", 16, d_config_button),
    ("note-good.png", 16, d_note_good),
    ("note-bad.png", 16, d_note_bad),
    ("check.png", 16, d_check),
    ("arrow-down.png", 16, d_arrow_down),
    ("template.png", 16, d_template),
    ("template_l.png", 16, d_template),
    ("connection.png", 16, d_connection),
    ("connections.png", 16, d_connections),
    ("arrowright.png", 32, d_arrowright),
    ("option.png", 64, d_option),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, size, draw in IMAGES:
        canvas = Canvas(size)
        draw(canvas)
        with open(os.path.join(here, name), "wb") as f:
            f.write(canvas.png())


if __name__ == "__main__":
    main()
