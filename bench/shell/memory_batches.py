"""Memory of one session over two batches of conversions: the built program on a private desktop (the desktop
tests' harness) gets a batch of varied files through --action=convert, converts them all (Convert All) and rests;
then the same files again. It prints the resident size at start-up, at the peak and idle after each batch, and the
source files held open while the rows wait. Targets: the second batch's idle size within 10 % of the first's and
within 300 MB of the start-up size.

    scripts/bench memory_batches    (or: QUELLIX_BUILD_DIR=build /usr/bin/python3 bench/shell/memory_batches.py)
"""

import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "desktop"))
from desktop import SOURCE_DIR, Desktop, check, log, run  # noqa: E402

MB = 1024 * 1024


def make_batch(folder):
    """Varied files: sizes from 240p to 1080p, H.264, VP9, MPEG-4 and MJPEG pictures, AAC, Opus, MP3, FLAC and PCM."""
    def ffmpeg(name, *args):
        out = folder / name
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", *args, str(out)],
                       check=True, timeout=300)
        return out
    src = ["-f", "lavfi", "-i"]
    tone = ["-f", "lavfi", "-i", "sine=frequency=330:duration=6"]
    return [
        ffmpeg("hd.mp4", *src, "testsrc2=s=1920x1080:r=30:d=6", *tone, "-c:v", "libx264", "-preset", "ultrafast",
               "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"),
        ffmpeg("mid.mkv", *src, "testsrc=s=1280x720:r=25:d=6", *tone, "-c:v", "libvpx-vp9", "-deadline", "realtime",
               "-cpu-used", "8", "-b:v", "1M", "-c:a", "libopus", "-shortest"),
        ffmpeg("small.avi", *src, "smptebars=s=640x360:r=25:d=6", *tone, "-c:v", "mpeg4", "-c:a", "mp3", "-shortest"),
        ffmpeg("tiny.mov", *src, "rgbtestsrc=s=320x240:r=15:d=6", "-c:v", "mjpeg", "-pix_fmt", "yuvj420p"),
        ffmpeg("song.mp3", "-f", "lavfi", "-i", "sine=frequency=440:duration=20", "-c:a", "libmp3lame"),
        ffmpeg("song.flac", "-f", "lavfi", "-i", "sine=frequency=550:duration=20", "-c:a", "flac"),
        ffmpeg("song.wav", "-f", "lavfi", "-i", "sine=frequency=660:duration=20"),
    ]


def rss(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) * 1024
    return 0


def open_sources(pid, files):
    """The batch's files the process holds open: {name: descriptors}."""
    names = {str(f) for f in files}
    held = {}
    for fd in Path(f"/proc/{pid}/fd").iterdir():
        try:
            target = os.readlink(fd)
        except OSError:
            continue
        if target in names:
            held[Path(target).name] = held.get(Path(target).name, 0) + 1
    return held


def settled(d, pid, what, peak):
    """The resident size once it stops falling (bounded): the samples of 3 s differ by less than 2 MB."""
    samples = []
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        samples.append(rss(pid))
        peak[0] = max(peak[0], samples[-1])
        if len(samples) >= 7 and max(samples[-7:]) - min(samples[-7:]) < 2 * MB:
            break
        time.sleep(0.5)
    log(f"{what}: {samples[-1] / MB:.0f} MB resident")
    return samples[-1]


def test():
    with Desktop("memory_batches") as d:
        batch = make_batch(d.tmp)
        app = d.start_app()
        pid = app.pid
        d.find(name="Download", role="push button", timeout=60)
        peak = [0]
        startup = settled(d, pid, "start-up", peak)
        results = []
        for n in (1, 2):
            d.start_app("--action=convert", *batch, watch=False)
            d.wait_until(lambda: len(d.find_all(name="Convert", role="push button")) >= len(batch) + 1, 120,
                         f"the rows of batch {n}")
            log(f"batch {n}: source files held open by {len(batch)} new rows: {open_sources(pid, batch) or 'none'}")
            d.click(d.find(name="Convert All", role="push button"))
            deadline = time.monotonic() + 600
            # While one row converts the others wait: only the converting one's file is to be open.
            most, widest = 0, {}
            while len(d.find_all(name="Open Folder", role="push button")) < n * len(batch):
                check(time.monotonic() < deadline, f"batch {n} did not finish")
                peak[0] = max(peak[0], rss(pid))
                held = open_sources(pid, batch)
                if len(held) > most:
                    most, widest = len(held), held
                time.sleep(0.5)
            log(f"batch {n}: at most {most} source file(s) open at once while one row converts and the rest wait: {widest}")
            results.append(settled(d, pid, f"idle after batch {n}", peak))
        log(f"peak: {peak[0] / MB:.0f} MB")
        first, second = results
        print(f"start-up {startup / MB:.0f} MB, idle after batch 1 {first / MB:.0f} MB, idle after batch 2 "
              f"{second / MB:.0f} MB, peak {peak[0] / MB:.0f} MB", flush=True)
        check(abs(second - first) <= 0.10 * first, "the second batch's idle size is not within 10 % of the first's")
        check(second - startup <= 300 * MB, "the idle size after two batches is more than 300 MB above start-up")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
