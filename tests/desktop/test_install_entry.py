"""What the desktop reads of an install: `cmake --install` into a fresh prefix, then the desktop's own checkers on
the installed entry and metainfo, and the entry's icon in the hicolor theme at every size the desktop asks for."""

import os
import re
import subprocess
import tempfile
from pathlib import Path

from desktop import BUILD_DIR, SOURCE_DIR, check, run


def tool(*args):
    result = subprocess.run(list(args), capture_output=True, text=True, timeout=120)
    return result.returncode, result.stdout + result.stderr


def test():
    with tempfile.TemporaryDirectory(prefix="quellix-install-") as prefix:
        code, out = tool("cmake", "--install", str(BUILD_DIR), "--prefix", prefix)
        check(code == 0, f"cmake --install failed: {out[-2000:]}")
        share = Path(prefix) / "share"
        entry = share / "applications" / "quellix-converter.desktop"
        metainfo = share / "metainfo" / "quellix-converter.metainfo.xml"
        check(entry.is_file() and metainfo.is_file(), f"entry or metainfo not installed under {share}")

        code, out = tool("desktop-file-validate", str(entry))
        check(code == 0 and "error" not in out, f"desktop-file-validate: {out}")
        code, out = tool("appstreamcli", "validate", "--no-net", str(metainfo))
        check(code == 0, f"appstreamcli validate: {out}")

        text = entry.read_text()
        icon = re.search(r"^Icon=(.+)$", text, re.M).group(1)
        hicolor = share / "icons" / "hicolor"
        for size in (16, 22, 24, 32, 48, 64, 128, 256, 512):
            png = hicolor / f"{size}x{size}" / "apps" / f"{icon}.png"
            check(png.is_file(), f"no {png}")
            code, out = tool("identify", "-format", "%w %h", str(png))
            check(code == 0 and out.split()[:2] == [str(size), str(size)], f"{png} is {out}")
        check((hicolor / "scalable" / "apps" / f"{icon}.svg").is_file(), "no scalable icon")

        # Every extension the import reads has a type in the entry; the files come as paths (%F).
        check(re.search(r"^Exec=quellix-converter %F$", text, re.M) is not None, "Exec does not take paths (%F)")
        types = set(re.search(r"^MimeType=(.+)$", text, re.M).group(1).strip(";").split(";"))
        for mime in ("video/mp2t", "audio/x-ms-wma", "audio/x-aiff", "audio/AMR", "audio/x-wavpack", "audio/basic",
                     "audio/mp2", "application/vnd.rn-realmedia", "application/vnd.ms-asf",
                     "application/vnd.adobe.flash.movie", "audio/flac", "video/mp4"):
            check(mime in types, f"{mime} missing from MimeType")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
