"""A file handed over with --action=convert gets a row whose own buttons answer real clicks: "Convert" starts the
task and shows its "Cancel"; "Cancel" stops it, leaves no output behind and offers "Convert" again (the task does not
start again by itself); "Format" opens the settings pop-over."""

import os
import subprocess
import time

from desktop import SOURCE_DIR, Desktop, check, run


def test():
    with Desktop("convert_row") as d:
        # Noise does not compress: 40 s of it at 720p takes the converter several seconds even on a fast machine,
        # long enough to be stopped while it runs.
        clip = d.tmp / "noise.mp4"
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "color=c=gray:s=1280x720:r=30:d=40,noise=alls=60:allf=t+u", "-c:v", "libx264",
                        "-preset", "ultrafast", "-crf", "30", "-pix_fmt", "yuv420p", str(clip)],
                       check=True, timeout=180)
        out_dir = d.home / "Videos" / "Quellix Converter" / "Convert"
        d.start_app("--action=convert", str(clip))
        row_button = d.list_button_finder()

        def outputs():
            return sorted(p.name for p in out_dir.iterdir()) if out_dir.is_dir() else []

        d.wait_until(lambda: row_button("Convert"), 60, "the row's Convert button")
        d.screenshot("row")
        d.click(row_button("Convert"))
        d.wait_until(lambda: row_button("Cancel"), 30, "the row's Cancel button while it converts")
        d.screenshot("converting")
        # The row ignores a second press within half a second of the first.
        time.sleep(1)
        cancel = row_button("Cancel")
        check(cancel is not None, "the conversion ended before Cancel could be pressed: the clip is too short")
        d.click(cancel)
        d.wait_until(lambda: row_button("Convert"), 30, "the row's Convert button after Cancel")
        d.screenshot("cancelled")
        # A cancelled task stays stopped and its partial output is removed.
        d.wait_until(lambda: not outputs(), 20, "the cancelled conversion's partial file to be removed")
        time.sleep(3)
        check(row_button("Convert") is not None and row_button("Cancel") is None and row_button("Open Folder") is None,
              "the cancelled task started again by itself")
        check(not outputs(), f"a cancelled conversion left files behind: {outputs()}")

        # "Format": the pop-over with its pages.
        check(not d.find_all(name="Recent", role="page tab"), "a settings page is showing before Format is pressed")
        d.click(d.find(name="Format", role="push button"))
        d.find(name="Recent", role="page tab", timeout=20)
        d.screenshot("format-pop-over")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
