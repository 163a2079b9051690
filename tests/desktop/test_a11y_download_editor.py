"""What a screen reader reads in the link window, the stream chooser, both download lists and the editor: every
showing interactive node has a name; the link window and the chooser are dialogs named by their titles that Escape
closes, the chooser's streams are list items with the chosen one selected (Return takes its Download), the Downloading
and Complete switch is page tabs with the shown one selected, a finished download is a list item of its list, and the
editor's tool bars name every button."""

import http.server
import os
import threading

from a11y_steps import check_all_named, only_selected, page_tabs, selected
from desktop import SOURCE_DIR, Desktop, check, fixture, log, run
from test_link_download import MediaHandler

LINK_TITLE = "Copy and paste URL"


def dialog(d, name):
    found = d.find_all(name=name, role="dialog")
    return found[0] if found else None


def open_link_window(d):
    d.click(d.find(contains="Download Video", role="push button", timeout=20))
    d.wait_until(lambda: dialog(d, LINK_TITLE), 20, "the link window as a dialog named by its title")
    return dialog(d, LINK_TITLE)


def downloads(d, link):
    d.click(d.find(name="Download", role="page tab", timeout=60))
    lists = page_tabs(d, ["Downloading", "Complete"])
    check(only_selected(lists, "Downloading"), f"the Downloading list is not the one selected: {lists}")
    check_all_named(d, "the Download tab")

    window = open_link_window(d)
    check_all_named(d, "the link window")
    d.key("Escape")
    d.wait_until(lambda: not dialog(d, LINK_TITLE), 10, "Escape to close the link window")

    window = open_link_window(d)
    field = d.find(name=LINK_TITLE, role="text", root=window)
    d.click(field)
    d.type_text(link)
    d.wait_until(lambda: field.text() == link, 10, "the link in the field")
    # Return in the field takes the window's Download.
    d.key("Return")
    d.wait_until(lambda: dialog(d, "clip"), 90, "the stream chooser, a dialog named by the video's title")
    chooser = dialog(d, "clip")
    check_all_named(d, "the stream chooser")
    streams = d.find_all(role="list item", root=chooser)
    check(len(streams) == 1 and "mp4" in streams[0].name, f"the chooser's streams: {streams}")
    d.click(streams[0])
    d.wait_until(lambda: any(selected(s) for s in d.find_all(role="list item", root=dialog(d, "clip"))), 10,
                 "the chosen stream to be selected")
    # Return takes the chooser's default, its Download.
    d.key("Return")
    d.wait_until(lambda: not dialog(d, "clip"), 20, "Return to download and close the chooser")

    target = os.path.join(d.videos, "Quellix Converter", "Download", "clip.mp4")
    d.wait_until(lambda: os.path.isfile(target) and os.path.getsize(target) == len(MediaHandler.data), 120,
                 "the downloaded file")
    d.click(page_tabs(d, ["Downloading", "Complete"])[1])
    d.wait_until(lambda: only_selected(page_tabs(d, ["Downloading", "Complete"]), "Complete"), 10,
                 "the Complete list to be selected")
    row = d.find(name="clip", role="list item", timeout=30)
    check(d.find_all(name="Play", role="push button", root=row), f"the finished row has no Play button: {row}")
    check_all_named(d, "the finished list")
    d.screenshot("finished")


def editor(d):
    # The editor runs in a process of its own beside the converter.
    folder = d.home / "Projects" / "Named"
    d.start_app("--edit", folder, fixture("pattern.mp4"), fixture("numbered.mp4"), watch=False)
    d.wait_until(lambda: d.find_all(name="pattern.mp4"), 60, "the editor with its clips")
    check_all_named(d, "the editor")
    for name in ("Play", "Previous Frame", "Next Frame", "Screenshot", "Split", "Zoom In", "Zoom Out"):
        d.find(name=name, role="push button", timeout=10)
    d.screenshot("editor")


def test():
    with open(fixture("pattern.mp4"), "rb") as f:
        MediaHandler.data = f.read()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), MediaHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    link = "http://127.0.0.1:%d/clip.mp4" % server.server_address[1]
    try:
        with Desktop("a11y_download_editor") as d:
            d.start_app()
            downloads(d, link)
            editor(d)
    finally:
        server.shutdown()


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
