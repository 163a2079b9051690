"""A link download that lasts through a restart and a delete, driven through the rows' buttons: the installed
yt-dlp downloads from a media site of the test's own (127.0.0.1, byte ranges, held at an offset). A download
paused at about 1 MB, the program ended by SIGTERM and started again comes back paused, and its Continue asks
for the rest with a Range request from the partial file's size, under the same name, to a byte-identical file.
A running download deleted from its row leaves no partial file."""

import os
import signal

from desktop import SOURCE_DIR, Desktop, check, log, run
from download_steps import chooser_rows, download_folder, look_up, open_downloads, press_chooser_download, \
    wait_row_button
from media_site import MediaSite

MB = 1 << 20


def partials(folder):
    return sorted(f for f in os.listdir(folder) if f.endswith((".part", ".ytdl")) or "-Frag" in f) \
        if os.path.isdir(folder) else []


def size(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


def add_download(d, site, path):
    look_up(d, site.url(path))
    rows = chooser_rows(d)
    check(len(rows) == 1, f"a direct link offers its one stream: {rows}")
    press_chooser_download(d, rows)


def test():
    with MediaSite() as site, Desktop("download_restart") as d:
        big = os.urandom(3 * MB + 12345)
        site.add("/big.mp4", big)
        site.add("/gone.mp4", os.urandom(2 * MB))
        folder = download_folder(d)
        target = os.path.join(folder, "big.mp4")

        # A download held at 1 MB by the server, paused from its row.
        site.hold("/big.mp4", MB)
        d.start_app()
        open_downloads(d)
        add_download(d, site, "/big.mp4")
        d.wait_until(lambda: size(target + ".part") >= MB - 64 * 1024, 60, "about 1 MB in the partial file")
        d.click(wait_row_button(d, "big", "Pause"))
        wait_row_button(d, "big", "Continue")
        # The paused program has ended once the row's button can resume; what it wrote stays.
        d.wait_until(lambda: not any("big.mp4" in c for c in d.child_commands()), 20, "the paused program to end")
        site.release()
        d.screenshot("paused")

        # The program ends by SIGTERM and starts again: the row is paused on the same partial file.
        d.app.send_signal(signal.SIGTERM)
        d.wait_until(lambda: d.app.poll() is not None, 20, "the application to end")
        partial = size(target + ".part")
        check(MB - 256 * 1024 <= partial <= MB, f"the partial file of about 1 MB stays: {partial}")
        d.start_app()
        open_downloads(d)
        button = wait_row_button(d, "big", "Continue", 60)
        d.find(name="Paused", role="label", timeout=10)
        d.screenshot("restarted")
        before = len(site.requests)
        d.click(button)

        def landed():
            if not os.path.isfile(target):
                return False
            with open(target, "rb") as f:
                return f.read() == big
        d.wait_until(landed, 60, "the resumed file, byte-identical to the served one")
        ranges = [r for (c, p, r) in site.requests[before:] if p == "/big.mp4" and c == "GET"]
        check(("bytes=%d-" % partial) in ranges, f"the resume asks for the rest from the partial's size: {ranges}")
        check(partials(folder) == [], f"no partial file is left: {partials(folder)}")
        check(sorted(os.listdir(folder)) == ["big.mp4"], f"one file under the same name: {os.listdir(folder)}")

        # A running download deleted from its row: its partial file goes.
        site.hold("/gone.mp4", 512 * 1024)
        add_download(d, site, "/gone.mp4")
        gone = os.path.join(folder, "gone.mp4.part")
        d.wait_until(lambda: size(gone) > 0, 60, "the second download's partial file")
        row = d.find(name="gone", role="list item", timeout=20)
        x, y, w, h = row.rect
        d.move_to(x + w // 2, y + h // 2)
        delete = d.find(name="Delete", role="push button", root=row, timeout=10)
        check(delete.rect[2] >= 16 and delete.rect[3] >= 16, f"the delete control is a button to press: {delete.rect}")
        d.screenshot("delete-control")
        d.click(delete)
        d.click(d.find(name="Yes", timeout=10))
        d.wait_until(lambda: not d.find_all(name="gone", role="list item"), 10, "the row to go")
        d.wait_until(lambda: partials(folder) == [], 5, "no partial file 5 s after the delete")
        site.release()
        log("requests", [(c, p, r) for (c, p, r) in site.requests if c == "GET"])


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
