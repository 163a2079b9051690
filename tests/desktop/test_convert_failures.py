"""A conversion that fails says why where the user looks: into an output folder on a read-only disk, then (Retry)
onto a full small disk, the row shows the reason under its Retry button and the failure banner carries it. The
disks are tmpfs mounts the test makes over the output folder (it needs root, as CI runs)."""

import os
import subprocess
import sys

from desktop import SOURCE_DIR, Desktop, check, log, run

SKIP = 77


def mount(folder, options):
    subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", str(folder)], check=True)


def unmount(folder):
    subprocess.run(["umount", "-l", str(folder)], check=False)


def test():
    if os.geteuid() != 0:
        print("skipped: mounting the small disks needs root", flush=True)
        sys.exit(SKIP)
    with Desktop("convert_failures") as d:
        clip = d.tmp / "clip.mp4"
        # Noise does not compress: 4 s of it is far more than the 64 KiB disk holds.
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "color=c=gray:s=320x240:r=25:d=4,noise=alls=60:allf=t+u", "-c:v", "libx264",
                        "-preset", "ultrafast", "-pix_fmt", "yuv420p", str(clip)], check=True, timeout=120)
        out_dir = d.home / "Videos" / "Quellix Converter" / "Convert"
        out_dir.mkdir(parents=True, exist_ok=True)
        mount(out_dir, "ro,size=64k")
        try:
            d.start_app("--action=convert", str(clip))
            row_button = d.list_button_finder()

            def failed_banners():
                return [c[4] for c in d.fake_calls("Notify") if "conversion failed" in c[4]]

            def reason_label(text):
                return [n for n in d.find_all(role="label") if text in (n.name or "")]

            cases = [("read-only disk", "Read-only file system", "Convert"),
                     # The estimate does not fit the 64 KiB disk: refused before anything is written.
                     ("full disk", "Not enough free space in", "Retry")]
            for what, reason, button in cases:
                log("case:", what)
                if what == "full disk":
                    unmount(out_dir)
                    mount(out_dir, "size=64k")
                d.wait_until(lambda: row_button(button), 60, f"the row's {button} button")
                before = len(failed_banners())
                d.click(row_button(button))
                d.wait_until(lambda: len(failed_banners()) > before, 120, f"the failure banner on the {what}")
                banner = failed_banners()[-1]
                log("banner:", banner)
                check(reason in banner, f"the banner on the {what} does not say why: {banner!r}")
                d.wait_until(lambda: reason_label(reason), 20, f"the row's reason on the {what}")
                label = reason_label(reason)[0]
                retry = row_button("Retry")
                check(retry is not None and label.rect[1] >= retry.rect[1], "the reason is not under the Retry button")
                d.screenshot(what.replace(" ", "-"))
                check(not [p for p in out_dir.iterdir()], f"a failed conversion left files: {list(out_dir.iterdir())}")
        finally:
            unmount(out_dir)


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
