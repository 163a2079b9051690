"""Steps the link downloads' desktop tests share: the Download tab, a link typed into the link window and looked
up, the stream chooser's rows and its Download, and a running download's row and its buttons."""

import os

from desktop import check


def download_folder(d):
    return os.path.join(d.videos, "Quellix Converter", "Download")


def open_downloads(d):
    d.click(d.find(name="Download", role="label", timeout=60))
    d.find(contains="Download Video", role="push button", timeout=20)


def look_up(d, link):
    """Opens the link window, types the link and presses the window's own Download; returns the window's field."""
    d.click(d.find(contains="Download Video", role="push button", timeout=20))
    field = d.find(name="Copy and paste URL", role="text", timeout=20)
    d.click(field)
    d.key("ctrl+a")
    d.type_text(link)
    d.wait_until(lambda: d.find(name="Copy and paste URL", role="text").text() == link, 10, "the link in the field")
    # The link window's own Download, below its field (the main window's tab of that name is above it).
    below = [b for b in d.find_all(name="Download", role="push button") if b.rect[1] > field.rect[1]]
    check(len(below) == 1, f"one Download button below the link field: {below}")
    d.click(below[0])
    return field


EXTENSIONS = ("mp4", "m4a", "webm", "mkv", "mov", "ts", "flv")


def chooser_rows(d, timeout=90):
    """The stream chooser's rows (list items named "<extension> <what it gives> <size>"), top to bottom."""
    def rows():
        found = [n for n in d.find_all(role="list item")
                 if n.name.split(" ")[0] in EXTENSIONS and (n.name.endswith("size unknown") or n.name.endswith("B"))]
        return sorted(found, key=lambda n: n.rect[1])
    d.wait_until(rows, timeout, "the stream chooser's rows")
    return rows()


def press_chooser_download(d, rows):
    top = min(r.rect[1] for r in rows)
    buttons = [b for b in d.find_all(name="Download", role="push button") if b.rect[1] > top]
    check(len(buttons) == 1, f"one Download button below the streams (the chooser's): {buttons}")
    d.click(buttons[0])


def row_button(d, title, timeout=30):
    """The start / pause / resume button of the running download titled `title` (named by what it does)."""
    row = d.find(name=title, role="list item", timeout=timeout)
    names = ("Pause", "Continue", "Retry", "Download", "Waiting...")
    found = []

    def look():
        found[:] = [b for b in d.find_all(role="push button", root=row) if b.name in names]
        return found
    d.wait_until(look, timeout, f"the button of the row {title!r}")
    return found[0]


def wait_row_button(d, title, name, timeout=30):
    d.wait_until(lambda: row_button(d, title).name == name, timeout, f"the row {title!r} showing {name!r}")
    return row_button(d, title)
