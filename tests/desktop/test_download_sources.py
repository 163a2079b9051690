"""Link downloads of the kinds a media site serves, through the link window, the stream chooser and the rows, with
the installed yt-dlp and a media site of the test's own on 127.0.0.1 (media made by the ffmpeg program): a
connection closed mid-transfer shows yt-dlp's "Got error" reason in its row; an HLS link whose title has 315
characters downloads; a DASH manifest of separate picture and sound gives, by default, one file of H.264 and AAC;
a page with two videos offers both; and a look-up is cancelled with its program."""

import json
import os
import subprocess

from desktop import SOURCE_DIR, Desktop, check, log, run
from download_steps import chooser_rows, download_folder, look_up, open_downloads, press_chooser_download
from media_site import LONG_TITLE, MediaSite


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", path], capture_output=True,
                         text=True, timeout=30, check=True).stdout
    return json.loads(out)["streams"]


def test():
    with MediaSite() as site, Desktop("download_sources") as d:
        site.add_hls("hls", LONG_TITLE)
        site.add_dash("dash")
        site.add_clip("/a.mp4")
        site.add_clip("/b.mp4", size="320x240")
        site.add_page("/page.html", ["/a.mp4", "/b.mp4"], "Two clips")
        site.add("/slow.html", b"<html><body>slow</body></html>", "text/html")
        site.add("/cut.mp4", os.urandom(1 << 20))
        site.cut_after["/cut.mp4"] = 16 * 1024
        folder = download_folder(d)
        d.start_app()
        open_downloads(d)

        # A look-up the server does not answer is cancelled from above its overlay; its program ends.
        site.hold("/slow.html", 0)
        slow = site.url("/slow.html")
        look_up(d, slow)
        d.find(name="Loading", timeout=20)
        d.wait_until(lambda: any(slow in c for c in d.child_commands()), 30, "the look-up's program")
        window = d.find(name="Copy and paste URL", role="text", timeout=10)
        cancel = [b for b in d.find_all(name="Cancel", role="push button") if b.rect[1] > window.rect[1]]
        check(len(cancel) == 1, f"the link window's Cancel: {cancel}")
        d.click(cancel[0])
        d.wait_until(lambda: not any(slow in c for c in d.child_commands()), 10, "the look-up's program to end")
        d.wait_until(lambda: not d.find_all(name="Loading"), 10, "the overlay to go")
        site.release()

        # The DASH manifest: the first row, chosen at the start, is the best picture with the best sound.
        look_up(d, site.url("/dash/manifest.mpd"))
        rows = chooser_rows(d)
        d.screenshot("dash-chooser")
        names = [r.name for r in rows]
        check(len(rows) == 3, f"the default row and the two formats: {names}")
        check("Best picture with best sound" in names[0], f"the first row is the default selection: {names}")
        check(any("Picture only" in n for n in names) and any("Sound only" in n for n in names),
              f"every row says what it gives: {names}")
        check(all("avc1" in n or "mp4a" in n for n in names), f"every row names its codec: {names}")
        press_chooser_download(d, rows)
        manifest = os.path.join(folder, "manifest.mp4")
        d.wait_until(lambda: os.path.isfile(manifest) and not [f for f in os.listdir(folder) if "manifest." in f
                                                                 and f != "manifest.mp4"], 90,
                     "one merged file of the manifest")
        codecs = sorted(s["codec_name"] for s in probe(manifest))
        check(codecs == ["aac", "h264"], f"the file holds picture and sound: {codecs}")

        # The HLS link whose title has 315 characters: its fragments' names fit, and it downloads.
        look_up(d, site.url("/hls/%s.m3u8" % LONG_TITLE))
        rows = chooser_rows(d)
        press_chooser_download(d, rows)

        def hls_done():
            done = [f for f in os.listdir(folder) if f.startswith(LONG_TITLE[:40]) and f.endswith(".mp4")]
            return done and not [f for f in os.listdir(folder) if f.startswith(LONG_TITLE[:40]) and f not in done]
        d.wait_until(hls_done, 90, "the HLS download's file")
        hls = [f for f in os.listdir(folder) if f.startswith(LONG_TITLE[:40])][0]
        check(len(hls.encode()) <= 255, f"a file name the system takes: {len(hls.encode())}")
        check(any(s["codec_type"] == "video" for s in probe(os.path.join(folder, hls))), "the HLS file has its picture")

        # A page with two videos offers both.
        look_up(d, site.url("/page.html"))
        d.wait_until(lambda: d.find_all(name="Two clips (1)") and d.find_all(name="Two clips (2)"), 90,
                     "the page's two entries in the chooser")
        rows = chooser_rows(d)
        check(len(rows) == 2, f"one row for each entry: {[r.name for r in rows]}")
        d.screenshot("two-entries")
        d.click(rows[1])
        press_chooser_download(d, chooser_rows(d))
        second = os.path.join(folder, "Two clips (2).mp4")
        d.wait_until(lambda: os.path.isfile(second), 60, "the second entry's file")
        width = [s["width"] for s in probe(second) if s["codec_type"] == "video"]
        check(width == [320], f"the chosen entry is the second video: {width}")

        # A connection closed mid-transfer: the row says yt-dlp's reason.
        look_up(d, site.url("/cut.mp4"))
        press_chooser_download(d, chooser_rows(d))
        reason = []

        def failed():
            reason[:] = [n.name for n in d.find_all(role="label") if "Got error" in n.name]
            return reason
        d.wait_until(failed, 120, "the row's failure reason")
        d.screenshot("cut")
        log("reason", reason)


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
