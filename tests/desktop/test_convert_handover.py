"""Files handed over with --action=convert: a WAV becomes a row; a later hand-over of a folder, a FIFO, a damaged
file whose name is not UTF-8 and a WAV whose name is not UTF-8 gives one message naming the refused three with
their reasons, and the last one becomes a row shown with a replacement character that converts into a file."""

import os
import subprocess

from desktop import SOURCE_DIR, Desktop, check, log, run

REPLACEMENT = "\ufffd"


def test():
    with Desktop("convert_handover") as d:
        wav = d.tmp / "tone.wav"
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=2", str(wav)], check=True, timeout=60)
        folder = d.tmp / "clips.mp4"
        folder.mkdir()
        fifo = d.tmp / "pipe.wav"
        os.mkfifo(fifo)
        # Names of bytes that are not UTF-8, as Python hands them to the program: surrogate escapes.
        damaged = d.tmp / os.fsdecode(b"bad\xff.mp3")
        damaged.write_bytes(bytes((i * 7919 + 13) % 251 for i in range(64 * 1024)))
        odd_wav = d.tmp / os.fsdecode(b"caf\xe9.wav")
        odd_wav.write_bytes(wav.read_bytes())
        out_dir = d.home / "Videos" / "Quellix Converter" / "Convert"

        d.start_app("--action=convert", wav)
        d.find(contains="tone-custom-1", role="label", timeout=60)
        d.screenshot("wav-row")

        # A later launch hands its files to the running program.
        d.start_app("--action=convert", folder, fifo, damaged, odd_wav, watch=False)
        d.find(name="These files were not added:", role="label", timeout=60)
        details = d.find(contains="clips.mp4", role="label", timeout=10).name
        log("message:", details)
        for line in ("clips.mp4: It is a folder.", "pipe.wav: It is a pipe, a socket or a device, not a file.",
                     f"bad{REPLACEMENT}.mp3: The file is damaged: it holds no picture or sound that can be decoded."):
            check(line in details, f"the message lacks {line!r}: {details!r}")
        check("caf" not in details, "the WAV whose name is not UTF-8 was refused")
        d.screenshot("refused")
        d.click(d.find(name="OK", role="push button"))

        name = d.find(contains=f"caf{REPLACEMENT}-custom-1", role="label", timeout=60)
        convert = [b for b in d.find_all(name="Convert", role="push button") if abs(b.center[1] - name.center[1]) < 120]
        check(convert, "no Convert button on the row of the name that is not UTF-8")
        d.click(convert[0])
        made = lambda: [p for p in (os.listdir(out_dir) if out_dir.is_dir() else []) if p.startswith(f"caf{REPLACEMENT}-custom-1.")]
        d.wait_until(lambda: made() and d.find_all(name="Open Folder", role="push button"), 120,
                     "the conversion of the file whose name is not UTF-8")
        log("converted into", made())
        d.screenshot("converted")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
