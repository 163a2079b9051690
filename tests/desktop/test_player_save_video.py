"""A video (Matroska) opened in its player window and saved with the pointer as MP4 and then as GIF: the MP4 is a
real MP4 of the video's length (ffprobe), the GIF an animated GIF of the video's picture size, and the file
manager is asked to show each file."""

import os

from desktop import SOURCE_DIR, Desktop, check, run
from player_steps import accept_save_panel, copy_fixture, player_window, probe, revealed, save_as


def test():
    with Desktop("player_save_video") as d:
        video = copy_fixture(d, "pattern.mkv", folder="Videos", as_name="pattern.mkv")  # 4 s, 320 x 240
        d.start_app(video)
        player_window(d, "pattern.mkv")

        save_as(d, "MP4", "pattern.mkv")
        accept_save_panel(d, "Export to MP4")
        mp4 = d.home / "Desktop" / "pattern.mp4"
        d.wait_until(lambda: revealed(d, mp4), 60, "the saved MP4 shown in the file manager")
        info = probe(mp4)
        check("mp4" in info["format"]["format_name"], f"not an MP4: {info['format']['format_name']}")
        check(sorted(s["codec_type"] for s in info["streams"]) == ["audio", "video"], f"streams: {info['streams']}")
        check(abs(float(info["format"]["duration"]) - 4.0) < 0.15, f"the MP4 lasts {info['format']['duration']} s")

        save_as(d, "GIF", "pattern.mkv")
        accept_save_panel(d, "Export to GIF")
        gif = d.home / "Desktop" / "pattern.gif"
        d.wait_until(lambda: revealed(d, gif), 120, "the saved GIF shown in the file manager")
        info = probe(gif)
        check(info["format"]["format_name"] == "gif", f"not a GIF: {info['format']['format_name']}")
        stream = info["streams"][0]
        check((stream["width"], stream["height"]) == (320, 240), f"the GIF is {stream['width']}x{stream['height']}")
        d.screenshot("saved")
        names = sorted(p.name for p in (d.home / "Desktop").iterdir())
        check(names == ["pattern.gif", "pattern.mp4"], f"the Desktop folder holds {names}")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
