"""SIGTERM while two player windows are open and one of them writes a GIF: the program ends in under a second,
and no partial file is left beside the GIF's destination (nor the GIF itself)."""

import os
import signal
import subprocess
import time

from desktop import SOURCE_DIR, Desktop, check, log, run
from player_steps import accept_save_panel, copy_fixture, player_window, save_as


def test():
    with Desktop("player_sigterm") as d:
        clip = d.home / "Videos" / "long.mp4"
        # 10 s at 1280 x 720: its GIF takes long enough to be cut short.
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=10",
                        "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", str(clip)],
                       check=True, timeout=120)
        wav = copy_fixture(d, "tone48.wav", as_name="tone.wav")
        app = d.start_app(clip, wav)
        player_window(d, "long.mp4")
        player_window(d, "tone.wav")
        save_as(d, "GIF", "long.mp4")
        accept_save_panel(d, "Export to GIF")
        desktop = d.home / "Desktop"
        d.wait_until(lambda: any(p.name.endswith(".part") for p in desktop.iterdir()), 60, "the GIF being written")
        log("writing:", [p.name for p in desktop.iterdir()])
        d.screenshot("exporting")
        start = time.monotonic()
        app.send_signal(signal.SIGTERM)
        try:
            app.wait(5)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program was still running 5 s after SIGTERM")
        took = time.monotonic() - start
        log(f"ended {took:.3f} s after SIGTERM, status {app.returncode}")
        check(took < 1.0, f"the program took {took:.3f} s to end after SIGTERM")
        check(app.returncode == 0, f"the program ended with status {app.returncode}")
        left = [p.name for p in desktop.iterdir()]
        check(not left, f"files left in the Desktop folder: {left}")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
