"""A web link typed into the link window and Download pressed with the pointer: the installed yt-dlp looks the
direct link up on a media server of the test's own (127.0.0.1, byte ranges), the stream is chosen, the file is
downloaded byte-identical and shown in the finished list, and its Play opens a player window."""

import http.server
import os
import re
import threading

from desktop import SOURCE_DIR, Desktop, check, fixture, log, run


class MediaHandler(http.server.BaseHTTPRequestHandler):
    """Serves one file at /clip.mp4 as a web server of video files does, byte ranges included."""

    data = b""
    requests = []

    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.answer(False)

    def do_GET(self):
        self.answer(True)

    def answer(self, body):
        MediaHandler.requests.append((self.command, self.path, self.headers.get("Range")))
        if self.path != "/clip.mp4":
            self.send_error(404)
            return
        data, start = MediaHandler.data, 0
        match = re.fullmatch(r"bytes=(\d+)-", self.headers.get("Range") or "")
        if match and int(match.group(1)) < len(data):
            start = int(match.group(1))
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
        else:
            self.send_response(200)
        self.send_header("Content-Type", "video/mp4")
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(len(data) - start))
        self.end_headers()
        if body:
            try:
                self.wfile.write(data[start:])
            except (BrokenPipeError, ConnectionResetError):
                pass  # the look-up reads only the start of the file


def test():
    with open(fixture("pattern.mp4"), "rb") as f:
        MediaHandler.data = f.read()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), MediaHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    link = "http://127.0.0.1:%d/clip.mp4" % server.server_address[1]
    try:
        with Desktop("link_download") as d:
            d.start_app()
            d.click(d.find(name="Download", role="label", timeout=60))
            d.click(d.find(contains="Download Video", role="push button", timeout=20))

            # The link window: the link typed into its field, then its Download button.
            field = d.find(name="Copy and paste URL", role="text", timeout=20)
            d.click(field)
            d.type_text(link)
            d.wait_until(lambda: d.find(name="Copy and paste URL", role="text").text() == link, 10, "the link in the field")
            d.screenshot("link-typed")
            # The link window's own Download, below its field (the main window's tab of that name is above it).
            below = [b for b in d.find_all(name="Download", role="push button") if b.rect[1] > field.rect[1]]
            check(len(below) == 1, f"one Download button below the link field: {below}")
            d.click(below[0])

            # The stream chooser offers the link's one stream; it is chosen and downloaded.
            stream = d.find(contains="mp4", role="list item", timeout=90)
            d.screenshot("chooser")
            stream_top = stream.rect[1]
            d.click(stream)
            buttons = [b for b in d.find_all(name="Download", role="push button") if b.rect[1] > stream_top]
            check(len(buttons) == 1, f"one Download button below the streams (the chooser's): {buttons}")
            d.click(buttons[0])

            videos = os.path.join(d.videos, "Quellix Converter", "Download")
            target = os.path.join(videos, "clip.mp4")

            def landed():
                if not os.path.isfile(target):
                    return False
                with open(target, "rb") as f:
                    return f.read() == MediaHandler.data

            d.wait_until(landed, 120, "the downloaded file, byte-identical to the served one")
            check(not os.path.exists(target + ".part"), "the partial file is gone")

            # The finished list shows it; its Play opens a player window.
            d.click(d.find(name="Complete", timeout=20))
            row = d.find(name="clip", timeout=30)
            d.screenshot("finished")
            play = d.find(name="Play", root=row, timeout=20)
            check(not d.windows(name="clip.mp4"), "no player window before Play")
            d.click(play)
            d.wait_until(lambda: d.windows(name="clip.mp4"), 60, "a player window of the downloaded file")
            d.screenshot("player")
            log("requests", MediaHandler.requests)
    finally:
        server.shutdown()


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
