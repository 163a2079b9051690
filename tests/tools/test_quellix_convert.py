"""quellix-convert converts a file without a window: no display, no widget library, the output checked by ffprobe."""
import json
import os
import subprocess
import sys
import tempfile

driver = sys.argv[1]
fixtures = os.environ.get("QUELLIX_FIXTURES", "")
source = os.path.join(fixtures, "pattern.mp4")
if not os.path.isfile(source):
    sys.exit("fixture pattern.mp4 missing (run scripts/fixtures)")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(*args):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    return subprocess.run([driver, "--quiet", *args], capture_output=True, text=True, timeout=150, env=env)


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height:format=duration",
                          "-of", "json", path], capture_output=True, text=True, timeout=30)
    return json.loads(out.stdout) if out.returncode == 0 else None


libraries = subprocess.run(["ldd", driver], capture_output=True, text=True).stdout
check("libQt6Widgets" not in libraries, "the driver links the widget library")

with tempfile.TemporaryDirectory() as folder:
    output = os.path.join(folder, "sub", "out.mp4")
    done = run(source, output, "--format", "MP4", "--size", "160x120", "--fps", "25", "--video-bitrate", "500")
    check(done.returncode == 0, f"conversion failed ({done.returncode}): {done.stderr}")
    check(done.stdout.strip() == output, f"printed {done.stdout.strip()!r}, not the output path")
    facts = probe(output)
    check(facts is not None, "ffprobe cannot read the output")
    if facts:
        streams = {s["codec_type"]: s for s in facts["streams"]}
        check(streams.get("video", {}).get("codec_name") == "h264", f"picture: {streams.get('video')}")
        check((streams.get("video", {}).get("width"), streams.get("video", {}).get("height")) == (160, 120),
              f"size: {streams.get('video')}")
        check(streams.get("audio", {}).get("codec_name") == "aac", f"sound: {streams.get('audio')}")
        duration = float(facts["format"].get("duration", 0))
        check(abs(duration - 4.0) < 0.3, f"duration {duration}, not about 4 s")
    check(sorted(os.listdir(os.path.dirname(output))) == ["out.mp4"], "a partial file was left")

    # A second run beside the first keeps it and takes the next free name.
    again = run(source, output)
    check(again.returncode == 0 and again.stdout.strip() == os.path.join(folder, "sub", "out-1.mp4"),
          f"second run: {again.returncode} {again.stdout!r} {again.stderr!r}")

    missing = run(os.path.join(folder, "gone.mp4"), os.path.join(folder, "x.mp4"))
    check(missing.returncode == 1 and missing.stderr.strip(), f"missing input: {missing.returncode} {missing.stderr!r}")
    check(not os.path.exists(os.path.join(folder, "x.mp4")), "a failed conversion left an output")
    bad = run(source)
    check(bad.returncode == 2, f"one argument: exit {bad.returncode}")
    unknown = run(source, os.path.join(folder, "y.xyz"), "--format", "XYZ")
    check(unknown.returncode == 2, f"unknown format: exit {unknown.returncode}")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
