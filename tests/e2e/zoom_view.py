#!/usr/bin/env python3
"""Zoom with real X input: Ctrl+1, Ctrl+2 and Ctrl+3 lay the game out at 1, 2
and 3 times its size, the course drawn in whole blocks of pixels, the colour
check likewise; the choice is stored as Zoom in [View]. On a screen too small
for zoom 3 the largest zoom that fits is used, and the choice is kept; Ctrl+3
chosen there says so in a box (画面に収まらないため2倍で表示しています). Screenshots of new-series stage 1 and of the colour check at each zoom.
"""
from harness import (check, game, load_stage, read_bmp, read_ini, run_scenario, shot_path, wait_until,
                     x_server)
import os

COLOUR_CHECK_CAPTION = "^色の確認$"
CLIENT = (618, 360)
DIALOG = (311, 215)


def blocks_on_screen(screen, window, pic, zoom):
    """True when the course picture shows at the zoom: each sampled pixel a
    whole zoom x zoom block of its colour."""
    wx, wy, _, h = screen.geometry(window)
    top = wy + h - CLIENT[1] * zoom
    shot = screen.grab((wx, top, 480 * zoom, 360 * zoom))
    return all(shot[zoom * y + dy][zoom * x + dx] == pic[y][x]
               for y in range(5, 355, 37) for x in range(5, 475, 41)
               for dy in range(zoom) for dx in range(zoom))


def show_zoom(screen, args, win, pic, zoom, shots=True):
    screen.xdo("key", f"ctrl+{zoom}")
    wait_until(lambda: screen.geometry(win)[2] == CLIENT[0] * zoom, 10, 0.1, f"the window at zoom {zoom}")
    wait_until(lambda: blocks_on_screen(screen, win, pic, zoom), 10, 0.1, f"the course at zoom {zoom}")
    if not shots:
        return
    screen.shot(shot_path(args, f"zoom-{zoom}-stage.png"))
    screen.xdo("keydown", "F2")
    box = screen.wait_window(COLOUR_CHECK_CAPTION)
    _, _, w, h = screen.geometry(box)
    check((w, h) == (DIALOG[0] * zoom, DIALOG[1] * zoom), f"the colour check at zoom {zoom}: {w} x {h}")
    screen.shot(shot_path(args, f"zoom-{zoom}-colour-check.png"))
    screen.xdo("keyup", "F2")
    screen.wait_gone(COLOUR_CHECK_CAPTION)
    screen.focus(win)
    print(f"zoom {zoom}: the window, the course and the colour check at {zoom} times")


def main(args, folder):
    pic = read_bmp(args.course)
    ini = os.path.join(folder, "Vexil.ini")
    with x_server(1920, 1200) as screen, game(screen, folder) as vexil:
        win = load_stage(screen, "shift+F1", "ステージ1$")
        for zoom in (2, 3, 1):
            show_zoom(screen, args, win, pic, zoom)
            check(read_ini(ini).get(("View", "Zoom")) == str(zoom), f"Zoom={zoom} stored")
        show_zoom(screen, args, win, pic, 3, shots=False)
        check(vexil.alive(), "the game is still running")

    # 1280 x 1024 holds zoom 2, not 3: the game starts at 2, the stored 3 kept.
    with x_server(1280, 1024) as screen, game(screen, folder) as vexil:
        win = load_stage(screen, "shift+F1", "ステージ1$")
        wait_until(lambda: blocks_on_screen(screen, win, pic, 2), 10, 0.1, "the course at zoom 2")
        x, y, w, h = screen.geometry(win)
        check(w == 2 * CLIENT[0] and x + w <= 1280 and y + h <= 1024, f"the window on screen: {(x, y, w, h)}")
        check(read_ini(ini).get(("View", "Zoom")) == "3", "the choice of 3 is kept")
        screen.shot(shot_path(args, "zoom-3-on-1280x1024.png"))
        print("a screen too small for zoom 3 shows zoom 2 and keeps the choice")
        screen.xdo("key", "ctrl+3")
        box = wait_until(lambda: (screen.dialogs(win) or [None])[-1], 10, 0.1, "the box that says zoom 3 does not fit")
        screen.shot(shot_path(args, "zoom-3-does-not-fit.png"))
        screen.focus(box)
        screen.xdo("key", "Return")
        wait_until(lambda: box not in screen.windows("."), 10, 0.05, "the box to close")
        check(screen.geometry(win)[2] == 2 * CLIENT[0], "still at zoom 2")
        print("choosing zoom 3 there says it does not fit")


if __name__ == "__main__":
    run_scenario(main)
