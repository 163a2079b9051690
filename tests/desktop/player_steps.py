"""Steps the player windows' desktop tests share: opening a file in its player window, choosing an export of the
Save As pop-over with the pointer, accepting the save panel, and reading what was saved with ffprobe."""

import json
import shutil
import subprocess

from desktop import check, fixture


def copy_fixture(d, name, folder="Music", as_name=None):
    """A fixture copied into the private home (the player shows the file's name as its title)."""
    target = d.home / folder / (as_name or name)
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copy(fixture(name), target)
    return target


def player_window(d, title, timeout=60):
    # The list that answered, not a second search: under load a window may be found once and then missed.
    found = []
    d.wait_until(lambda: found.extend(d.windows(title)) or found, timeout, f"the player window {title!r}")
    return found[0]


def save_as(d, row, window_title, timeout=30):
    """Brings the player window to the front, presses its Save As button, then the row of the pop-over ("MP3",
    "MP4", "GIF", "Others")."""
    wid = player_window(d, window_title)
    d.xdotool("windowactivate", "--sync", wid)
    d.xdotool("windowraise", wid)
    # The application's windows are frameless: their top-level node is a filler named by the title.
    window = d.find(name=window_title, role="filler", timeout=timeout)
    d.wait_until(lambda: d.find_all(name="Save As", role="push button", root=window)[0].enabled, timeout,
                 f"the Save As button of {window_title!r}")
    d.click(d.find_all(name="Save As", role="push button", root=window)[0])
    d.click(d.find(name=row, role="label", root=window, timeout=timeout))


def accept_save_panel(d, title, timeout=30):
    """Waits for the save panel and accepts the name it proposes (in the Desktop folder) with Return, typed into
    its focused file name field."""
    d.wait_until(lambda: d.windows(title), timeout, f"the save panel {title!r}")
    d.wait_until(lambda: any("focused" in n.states() for n in d.find_all(role="text")), timeout,
                 "the save panel's file name field to have the focus")
    d.key("Return")


def probe(path):
    """ffprobe's format and streams of a file, as JSON."""
    r = subprocess.run(["ffprobe", "-v", "error", "-show_format", "-show_streams", "-of", "json", str(path)],
                       capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, f"ffprobe cannot read {path}: {r.stderr}")
    return json.loads(r.stdout)


def revealed(d, path):
    """The fake file manager was asked to show this file."""
    uri = path.resolve().as_uri()
    return any(uri in call[0] for call in d.fake_calls("ShowItems"))
