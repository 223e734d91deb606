#!/usr/bin/env python3
"""The board end to end, over loopback, with the real programs.

The real game (under a private Xvfb, real X input) clears new-series stage 1
twice, slowly and then faster; each clear leaves its best-run file in
Replays/. zorvakboard starts on its embedded default (an SQLite file under
$XDG_DATA_HOME). Alice registers and sends the fast run: rank 1. Bob sends the
slow one: rank 2. Bob's forgery of the fast run, its track moved straight
through the walls, is refused 422 with the verifier's reason. A player named
<img src=x onerror=alert(1)> sends a run played through the game model. Then
Debian's chromium, headless and driven by selenium, opens the course's page at
a phone's width: Alice's name comes before Bob's, the hostile name shows as
text (no such picture in the page, no alert), the course picture is shown and
nothing is wider than the screen. SIGTERM ends the board with 0.
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from board_harness import Failed, board, check, course_of, forge, get_json, make_runs, register, request, \
    run_test, upload, wait_until
from harness import answer_clear_messages, answer_dialogs_until, copy_program, find_course, follow, game, load_stage, read_bmp, route, \
    x_server
from rival_run import FAST, SLOW, STAGE, best_time, replays_of, start_go

HOSTILE = "<img src=x onerror=alert(1)>"


def kept_run(folder):
    names = replays_of(folder)
    return open(os.path.join(folder, "Replays", names[0]), "rb").read() if len(names) == 1 else None


def hundredths(run):
    return int.from_bytes(run[40:44], "little")


def clear(screen, folder, pic, points, pace):
    """Loads stage 1 and clears it at the pace, answering the clear's messages;
    a new best time is stored."""
    before = best_time(folder)
    win = load_stage(screen, "shift+F1", STAGE + "$")
    origin = find_course(screen, pic, win)
    start_go(screen, origin, points[0])
    follow(screen, origin, points, **pace)
    answer_clear_messages(screen, win)
    if best_time(folder) in (None, before):
        raise Failed(f"no new best time stored (before: {before})")
    screen.xdo("mouseup", 1)
    answer_dialogs_until(screen, win, lambda: not screen.dialogs(win))


def play_two_clears(args, work):
    """The game clears stage 1 slowly, then faster: the two files it kept."""
    folder = os.path.join(work, "programs")
    os.makedirs(folder)
    copy_program(args.vexil, folder)
    pic = read_bmp(args.course)
    points = route(pic)
    with x_server() as screen:
        with game(screen, folder):
            clear(screen, folder, pic, points, SLOW)
            slow = wait_until(lambda: kept_run(folder), 10, 0.1, "the slow clear's best-run file")
            clear(screen, folder, pic, points, FAST)
            fast = wait_until(lambda: (lambda r: r if r and r != slow else None)(kept_run(folder)), 10, 0.1,
                              "the fast clear's best-run file")
    print("the game kept", hundredths(slow), "then", hundredths(fast), "hundredths")
    check(hundredths(fast) < hundredths(slow), "the second clear was not faster")
    return slow, fast


def look_in_browser(args, work, port, course):
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By

    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
              "--window-size=412,915", f"--user-data-dir={work}/chromium"):
        options.add_argument(a)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver", log_path=os.path.join(work, "chromedriver.log")),
                              options=options)
    try:
        driver.set_page_load_timeout(30)
        driver.get(f"http://127.0.0.1:{port}/courses/{course}")
        names = [e.text for e in driver.find_elements(By.CSS_SELECTOR, "td.name")]
        print("names on the page:", names)
        check("Alice" in names and "Bob" in names, f"both names on the page: {names}")
        check(names.index("Alice") < names.index("Bob"), f"Alice before Bob: {names}")
        check(HOSTILE in names, f"the hostile name shown as text: {names}")
        check(not driver.find_elements(By.CSS_SELECTOR, "img[src='x']"), "the hostile name became a picture")
        try:
            driver.switch_to.alert
            raise Failed("an alert came up")
        except NoAlertPresentException:
            pass
        ranks = [e.text for e in driver.find_elements(By.CSS_SELECTOR, "td.rank")]
        check(ranks == [str(i + 1) for i in range(len(names))], f"ranks {ranks}")
        picture = driver.find_element(By.CSS_SELECTOR, "img.course")
        check(driver.execute_script("return arguments[0].complete && arguments[0].naturalWidth", picture) == 480,
              "the course picture is shown")
        wide = driver.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
        check(wide[0] <= wide[1], f"the page is wider than a phone's screen: {wide}")
        if args.shots:
            driver.save_screenshot(os.path.join(args.shots, "board-course-phone.png"))
        driver.get(f"http://127.0.0.1:{port}/")
        listed = [e.text for e in driver.find_elements(By.CSS_SELECTOR, "ul.courses .name")]
        check(len(listed) == 11 and listed[5] == "ステージ1", f"the courses listed: {listed}")
        if args.shots:
            driver.set_window_size(1280, 900)
            driver.save_screenshot(os.path.join(args.shots, "board-index.png"))
    finally:
        driver.quit()


def play_and_rank(args, work):
    slow, fast = play_two_clears(args, work)
    data = os.path.join(work, "data")
    with board(args.board, work, "board", [], env={"XDG_DATA_HOME": data}) as b:
        check(os.path.isfile(os.path.join(data, "Zorvak", "board.sqlite")), "the embedded default database")
        course = course_of(fast)
        alice, bob, evil = register(b.port, "Alice"), register(b.port, "Bob"), register(b.port, HOSTILE)

        status, placed = upload(b.port, alice, fast)
        print("Alice's run:", status, placed)
        check(status == 201 and placed["rank"] == 1 and placed["hundredths"] == hundredths(fast),
              f"Alice's run: {status} {placed}")
        status, placed = upload(b.port, bob, slow)
        print("Bob's run:", status, placed)
        check(status == 201 and placed["rank"] == 2 and placed["players"] == 2, f"Bob's run: {status} {placed}")

        with open(os.path.join(work, "fast.vxr"), "wb") as f:
            f.write(fast)
        forged = forge(args.runs, os.path.join(work, "fast.vxr"), os.path.join(work, "forged.vxr"))
        status, refused = upload(b.port, bob, forged)
        print("the forgery:", status, refused)
        check(status == 422 and refused["code"] == "wall" and "壁に触れています" in refused["reason"],
              f"the forgery: {status} {refused}")

        third = make_runs(args.runs, os.path.join(work, "model"), 1, 1)[0]
        status, placed = upload(b.port, evil, third)
        check(status == 201, f"the hostile player's run: {status} {placed}")

        table = get_json(b.port, f"/api/courses/{course}/runs")
        print("the table:", json.dumps(table, ensure_ascii=False))
        names = [e["name"] for e in table]
        check(names.index("Alice") < names.index("Bob") and HOSTILE in names, f"the table: {names}")
        status, _, body = request(b.port, "GET", f"/api/runs/{table[0]['run']}")
        check(status == 200 and body == fast, "Alice's run downloads byte for byte")

        look_in_browser(args, work, b.port, course)
        check(b.terminate() == 0, "zorvakboard did not exit with 0 on SIGTERM")
        check("SIGTERM" in b.log() and "stopped" in b.log(), "the log tells the stop")
        requests = [l for l in b.log().splitlines() if '"POST /api/runs"' in l]
        check(len(requests) == 4, f"one log line a request: {requests}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexil", required=True)
    parser.add_argument("--course", required=True, help="new-series stage 1's picture")
    parser.add_argument("--board", required=True, help="zorvakboard")
    parser.add_argument("--runs", required=True, help="board_runs")
    parser.add_argument("--shots")
    args = parser.parse_args()
    run_test(lambda work: play_and_rank(args, work), "zorvak-board-")


if __name__ == "__main__":
    main()
