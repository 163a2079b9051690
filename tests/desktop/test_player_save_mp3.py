"""A WAV opened in its player window and saved as MP3 with the pointer: the file is a real MP3 (ffprobe) of the
WAV's length, and the file manager is asked to show it."""

import os

from desktop import SOURCE_DIR, Desktop, check, run
from player_steps import accept_save_panel, copy_fixture, player_window, probe, revealed, save_as


def test():
    with Desktop("player_save_mp3") as d:
        wav = copy_fixture(d, "tone48.wav", as_name="tone.wav")  # 4 s
        d.start_app(wav)
        player_window(d, "tone.wav")
        d.screenshot("opened")
        save_as(d, "MP3", "tone.wav")
        accept_save_panel(d, "Export to MP3")
        target = d.home / "Desktop" / "tone.mp3"
        d.wait_until(lambda: revealed(d, target), 60, "the saved MP3 shown in the file manager")
        info = probe(target)
        check(info["format"]["format_name"] == "mp3", f"not an MP3: {info['format']['format_name']}")
        check([s["codec_type"] for s in info["streams"]] == ["audio"], f"streams: {info['streams']}")
        duration = float(info["format"]["duration"])
        check(abs(duration - 4.0) < 0.1, f"the MP3 lasts {duration} s, the WAV 4 s")
        leftovers = [p.name for p in (d.home / "Desktop").iterdir() if p.name != "tone.mp3"]
        check(not leftovers, f"files left beside the MP3: {leftovers}")
        d.screenshot("saved")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
