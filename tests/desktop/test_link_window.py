"""On the Download tab the add button shows its full caption; the link window's "Cancel" closes it and "Download" on a
text that is no link shows the toast."""

import os

from desktop import SOURCE_DIR, Desktop, check, run

INVALID = "Invalid URL, please copy a right URL."


def link_window(d):
    # Its title names the window; its tip label and its field carry the same words.
    frames = [n for n in d.find_all(name="Copy and paste URL") if n.role not in ("label", "text")]
    return frames[0] if frames else None


def test():
    with Desktop("link_window") as d:
        d.start_app()
        d.click(d.find(name="Download", role="page tab", timeout=60))
        add = d.find(name="Download Video", role="push button", timeout=20)
        d.screenshot("download-tab")

        d.click(add)
        d.wait_until(lambda: link_window(d), 20, "the link window")
        window = link_window(d)
        d.screenshot("link-window")
        d.click(d.find(name="Cancel", role="push button", root=window))
        d.wait_until(lambda: not link_window(d), 20, "the link window to close")

        d.click(add)
        d.wait_until(lambda: link_window(d), 20, "the link window again")
        window = link_window(d)
        field = d.find(name="Copy and paste URL", role="text", root=window)
        d.click(field)
        d.key("ctrl+a")
        d.type_text("not a link")
        check(not d.find_all(name=INVALID), "the toast shows before Download is pressed")
        d.click(d.find(name="Download", role="push button", root=window))
        toast = d.find(name=INVALID, timeout=10)
        d.screenshot("invalid-link-toast")
        check(toast.rect[2] > 0 and toast.rect[3] > 0, f"the toast has no size: {toast}")
        check(link_window(d), "the link window closed on an invalid link")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
