"""A media web site of the download tests' own on 127.0.0.1: direct files with byte ranges (held at an offset until
released, or cut short on every connection), an HLS playlist with its fragments, a DASH manifest with separate
picture and sound, and a page with two videos. The media are made by the ffmpeg program as they are added.

    with MediaSite() as site:
        site.add("/big.mp4", data); site.url("/big.mp4"); site.hold("/big.mp4", 1 << 20); site.release()
        site.cut_after["/cut.mp4"] = 16 * 1024; site.requests  # (command, path, Range) of every request
"""

import http.server
import os
import re
import shutil
import subprocess
import tempfile
import threading
import urllib.parse
from pathlib import Path

# The HLS playlist's name, which yt-dlp takes as the title: 315 characters.
LONG_TITLE = ("A very long title of a lecture recorded in the main hall " * 6)[:315].strip()
LONG_TITLE = LONG_TITLE + "x" * (315 - len(LONG_TITLE))


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *args], check=True,
                   stdin=subprocess.DEVNULL, timeout=120)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    site = None

    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.answer(False)

    def do_GET(self):
        self.answer(True)

    def answer(self, body):
        site = self.site
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        site.requests.append((self.command, path, self.headers.get("Range")))
        entry = site.files.get(path)
        if entry is None:
            self.send_error(404)
            return
        data, ctype = entry
        start, end = 0, len(data) - 1
        match = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range") or "")
        if match and int(match.group(1)) < len(data):
            start = int(match.group(1))
            if match.group(2):
                end = min(end, int(match.group(2)))
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, len(data)))
        else:
            self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(end + 1 - start))
        self.end_headers()
        if not body:
            return
        try:
            self.send_body(path, data, start, end + 1)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def send_body(self, path, data, start, stop):
        site = self.site
        cut = site.cut_after.get(path)
        if cut is not None:
            # Every connection is closed after this many bytes, short of what it promised.
            self.wfile.write(data[start:min(stop, start + cut)])
            self.wfile.flush()
            self.close_connection = True
            return
        at = start
        while at < stop:
            hold = site.holds.get(path)
            if hold is not None and at >= hold:
                if site.released.wait(0.05):
                    continue
                if self.wfile.closed:
                    return
                continue
            step = min(64 * 1024, stop - at)
            if hold is not None and at < hold:
                step = min(step, hold - at)
            self.wfile.write(data[at:at + step])
            self.wfile.flush()
            at += step


class MediaSite:
    def __init__(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="quellix-media-site-"))
        self.files = {}
        self.requests = []
        self.holds = {}
        self.cut_after = {}
        self.released = threading.Event()
        self.server = None

    def __enter__(self):
        handler = type("SiteHandler", (Handler,), {"site": self})
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.released.set()
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.server.server_address[1], urllib.parse.quote(path))

    def add(self, path, data, ctype="video/mp4"):
        self.files[path] = (data, ctype)

    def hold(self, path, offset):
        """Bytes from `offset` on wait until release()."""
        self.released.clear()
        self.holds[path] = offset

    def release(self):
        self.holds.clear()
        self.released.set()

    # --- media made by the ffmpeg program ----------------------------------------------------------------

    def add_hls(self, folder, name, seconds=4):
        """An HLS playlist at /folder/name.m3u8 with one fragment a second."""
        out = self.tmp / "hls"
        out.mkdir(exist_ok=True)
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f", "lavfi", "-i", "sine=frequency=440",
               "-t", str(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-c:a", "aac",
               "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_filename",
               str(out / "seg%d.ts"), str(out / "index.m3u8"))
        for f in out.iterdir():
            data = f.read_bytes()
            if f.suffix == ".m3u8":
                self.add("/%s/%s.m3u8" % (folder, name), data, "application/vnd.apple.mpegurl")
            else:
                self.add("/%s/%s" % (folder, f.name), data, "video/mp2t")

    def add_dash(self, folder, seconds=3):
        """A DASH manifest at /folder/manifest.mpd: an H.264 picture and an AAC sound, separate."""
        out = self.tmp / "dash"
        out.mkdir(exist_ok=True)
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-f", "lavfi", "-i", "sine=frequency=440",
               "-t", str(seconds), "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast",
               "-g", "10", "-c:a", "aac", "-f", "dash", "-seg_duration", "1", "-use_template", "1",
               "-use_timeline", "0", "-adaptation_sets", "id=0,streams=v id=1,streams=a", str(out / "manifest.mpd"))
        for f in out.iterdir():
            ctype = "application/dash+xml" if f.suffix == ".mpd" else "video/mp4"
            self.add("/%s/%s" % (folder, f.name), f.read_bytes(), ctype)

    def add_clip(self, path, seconds=1, size="160x120"):
        out = self.tmp / (path.strip("/").replace("/", "_"))
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=%s:rate=10" % size, "-f", "lavfi", "-i", "sine", "-t",
               str(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-movflags", "+faststart",
               str(out))
        self.add(path, out.read_bytes())

    def add_page(self, path, videos, title):
        body = "".join('<video controls src="%s"></video>\n' % v for v in videos)
        html = "<!DOCTYPE html><html><head><title>%s</title></head><body>%s</body></html>" % (title, body)
        self.add(path, html.encode(), "text/html; charset=utf-8")
