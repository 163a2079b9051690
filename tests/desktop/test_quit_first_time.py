"""The first Quit of a fresh home: Ctrl+Q shows the one-time notice "The file list will be empty...", and its OK
(five times by key, five times by the pointer) ends the program within 3 s every time, although the main window
only hides when it is closed."""

import os
import subprocess
import time

from desktop import SOURCE_DIR, Desktop, check, log, run

NOTICE = "The file list will be empty after quitting Quellix Converter."


def fresh_home(d, n):
    """Private XDG folders of a new user for the n-th start (the desktop's buses and display stay)."""
    home = d.tmp / f"home-{n}"
    for sub in ("Videos", ".config", ".cache", ".local/share", "Desktop", "runtime"):
        (home / sub).mkdir(parents=True, exist_ok=True)
    os.chmod(home / "runtime", 0o700)
    (home / ".config/user-dirs.dirs").write_text('XDG_VIDEOS_DIR="$HOME/Videos"\nXDG_DESKTOP_DIR="$HOME/Desktop"\n')
    return {"HOME": home, "XDG_CONFIG_HOME": home / ".config", "XDG_CACHE_HOME": home / ".cache",
            "XDG_DATA_HOME": home / ".local/share", "XDG_RUNTIME_DIR": home / "runtime"}


def test():
    with Desktop("quit_first_time") as d:
        lingered = []
        for n in range(10):
            by_key = n < 5
            app = d.start_app(env=fresh_home(d, n))
            d.wait_until(lambda: d.windows("Quellix Converter"), 60, "the main window")
            d.find(name="Convert", timeout=30)
            wid = d.windows("Quellix Converter")[0]
            d.xdotool("windowactivate", "--sync", wid)
            d.key("ctrl+q")
            d.find(name=NOTICE, timeout=20)
            ok = d.find(name="OK", role="push button", timeout=20)
            if by_key:
                d.wait_until(lambda: "focused" in ok.states(), 10, "the notice's OK to have the focus")
                d.key("Return")
            else:
                d.click(ok)
            start = time.monotonic()
            try:
                app.wait(3)
                log(f"start {n} ({'key' if by_key else 'pointer'}): ended after {time.monotonic() - start:.2f} s, "
                    f"status {app.returncode}")
            except subprocess.TimeoutExpired:
                lingered.append(n)
                log(f"start {n} ({'key' if by_key else 'pointer'}): still running 3 s after OK")
                d.screenshot(f"lingering-{n}")
                app.kill()
                app.wait(10)
            d.app = None
        check(not lingered, f"the first Quit left the program running in starts {lingered} of 10")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
