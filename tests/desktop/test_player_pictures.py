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
        d.start_app(png, jpeg, clip, sound)
        for name, colour, aspect in cases:
            wid = player_window(d, name)
            # The window's chrome hides with the pointer away from it: the middle is the picture's.
            d.move_to(5, d.height - 5)
            x, y, w, h = d.window_geometry(wid)
            log(name, "window", (x, y, w, h))
            d.xdotool("windowraise", wid)

            def shows():
                shot = d.screenshot(name.replace(".", "-"))
                middle = d.pixel(x + w // 2, y + h // 2, shot)
                if colour is None:
                    # The audio icon: light pixels in the middle of a dark picture area.
                    rows = d.pixels(x + w // 2 - 32, y + h // 2 - 32, 64, 64, shot)
                    light = sum(1 for row in rows for p in row if brightness(p) > 300)
                    return light > 20
                return all(abs(a - b) < 60 for a, b in zip(middle, colour))

            d.wait_until(shows, 30, f"the picture of {name}")
            if aspect is not None:
                check(abs(w / h - aspect) / aspect < 0.05,
                      f"{name}: the window is {w} x {h}, not at the picture's aspect {aspect:.3f}")
        check(not d.find_all(contains="damaged"), "a file was called damaged")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
