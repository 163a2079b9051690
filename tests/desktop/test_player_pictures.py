"""Pictures, a clip shorter than a second and a sound file, each opened in a player window from the program's
start: by screenshot, each shows its own picture (its colour in the middle of the window, the window at the
picture's aspect) or the audio icon, and none is called damaged."""

import os
import subprocess

from desktop import SOURCE_DIR, Desktop, check, fixture, log, run
from player_steps import player_window


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *map(str, args)], check=True, timeout=120)


def brightness(rgb):
    return sum(rgb)


def test():
    with Desktop("player_pictures") as d:
        folder = d.home / "Pictures"
        folder.mkdir(parents=True, exist_ok=True)
        png, jpeg, clip = folder / "wide.png", folder / "tall.jpg", folder / "half.mp4"
        ffmpeg("-f", "lavfi", "-i", "color=c=red:size=480x240", "-frames:v", "1", png)
        ffmpeg("-f", "lavfi", "-i", "color=c=0x20C020:size=240x400", "-frames:v", "1", "-q:v", "2", jpeg)
        ffmpeg("-f", "lavfi", "-i", "color=c=blue:size=320x240:rate=25:duration=0.5", "-c:v", "libx264",
               "-pix_fmt", "yuv420p", clip)
        sound = folder / "tone.m4a"
        sound.write_bytes(open(fixture("tone.m4a"), "rb").read())
        # name, expected colour (None: the audio icon), aspect (None: any)
        cases = [
            ("wide.png", (255, 0, 0), 480 / 240),
            ("tall.jpg", (0x20, 0xC0, 0x20), 240 / 400),
            ("half.mp4", (0, 0, 255), 320 / 240),
            ("tone.m4a", None, None),
        ]
        # One file at a time, each handed to the running program: its window alone on the screen.
        d.start_app()
        d.wait_until(lambda: d.windows("Quellix Converter"), 60, "the main window")
        for (name, colour, aspect), path in zip(cases, (png, jpeg, clip, sound)):
            handed = d.start_app(path, watch=False)
            wid = player_window(d, name)
            handed.wait(30)
            x, y, w, h = d.window_geometry(wid)
            # The window's chrome hides once the pointer has left it: over it, then away.
            d.move_to(x + w // 2, y + h // 2)
            d.move_to(5, d.height - 5)
            log(name, "window", (x, y, w, h))

            def shows():
                shot = d.screenshot(name.replace(".", "-"))
                if colour is None:
                    # The audio icon: light pixels in the middle of the dark picture area.
                    rows = d.pixels(x + w // 2 - 40, y + h // 2 - 60, 80, 80, shot)
                    light = sum(1 for row in rows for p in row if brightness(p) > 600)
                    return light > 20
                near = lambda p: all(abs(a - b) < 60 for a, b in zip(p, colour))
                if not near(d.pixel(x + w // 2, y + h // 2, shot)):
                    return False
                # The picture's extent through the window's middle, across and down: its aspect is the file's
                # (the window may be wider than the picture).
                across = sum(1 for p in d.pixels(x, y + h // 2, w, 1, shot)[0] if near(p))
                # Down a column clear of the controls' buttons and labels, which lie over the picture's foot as
                # a half-dark strip.
                dimmed = lambda p: all(abs(a - b / 2) < 40 for a, b in zip(p, colour))
                down = sum(1 for row in d.pixels(x + w * 3 // 8, y, 1, h, shot) if near(row[0]) or dimmed(row[0]))
                measured[name] = (across, down)
                return abs(across / down - aspect) / aspect < 0.04

            measured = {}
            d.wait_until(shows, 30, f"the picture of {name} at its aspect (measured {measured})")
            log(name, "picture", measured.get(name))
            check(not d.find_all(contains="damaged"), f"{name} was called damaged")
            d.xdotool("windowactivate", "--sync", wid)
            d.key("alt+F4")
            d.wait_until(lambda: not d.windows(name), 20, f"the window of {name} to close")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
