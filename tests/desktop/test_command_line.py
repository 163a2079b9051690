"""The command line as a terminal user meets it: --help and --version print to standard output and end with 0
without the interface (no display is needed) and without reaching the running instance; "--" ends the options, so
a file whose name starts with "-" is taken as a file."""

import os
import shutil
import subprocess

from desktop import BUILD_DIR, SOURCE_DIR, Desktop, check, fixture, log, run

PROGRAM = str(BUILD_DIR / "app" / "quellix-converter")


def test():
    with Desktop("command_line") as d:
        # Without a display: a start of the interface would fail.
        headless = {k: v for k, v in d.app_env().items() if k not in ("DISPLAY", "QT_QPA_PLATFORM")}
        for option, first in (("--help", "Usage: quellix-converter"), ("--version", "quellix-converter ")):
            r = subprocess.run([PROGRAM, option], env=headless, capture_output=True, text=True, timeout=30)
            log(option, "->", r.returncode, repr(r.stdout[:60]))
            check(r.returncode == 0, f"{option} ended with {r.returncode}: {r.stderr}")
            check(r.stdout.startswith(first), f"{option} printed {r.stdout!r}")
        version = subprocess.run([PROGRAM, "--version"], env=headless, capture_output=True, text=True,
                                 timeout=30).stdout.split()
        check(len(version) == 2 and version[1][0].isdigit(), f"the version line: {version}")

        # "-x.mp4" after "--", named relative to the working folder, reaches the conversion list.
        folder = d.tmp / "clips"
        folder.mkdir()
        shutil.copy(fixture("pattern.mp4"), folder / "-x.mp4")
        d.start_app("--action=convert", "--", "-x.mp4", cwd=folder)
        d.find(contains="x-custom-1", role="label", timeout=60)
        d.screenshot("dash-file")
        # --help beside the running instance: answered here, the instance goes on.
        r = subprocess.run([PROGRAM, "--help"], env=d.app_env(), capture_output=True, text=True, timeout=30)
        check(r.returncode == 0 and r.stdout.startswith("Usage:"), f"--help beside the instance: {r.returncode}")
        check(d.app.poll() is None, "the running instance ended")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
