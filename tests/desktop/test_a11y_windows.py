"""What a screen reader reads in the main window with two rows, every page of the settings pop-over, the three preset
editors and both player windows: every showing interactive node has a name, and the controls have their roles and
states (the main tabs and the pop-over's titles are page tabs with the shown one selected, the rows and the pop-over's
formats and presets are list items of lists, the Merge check box carries its caption, the quality choice is three
radio buttons with one checked, the time bar and the volume are sliders with values)."""

import os

from a11y_steps import check_all_named, checked, only_selected, page_tabs, selected, value
from desktop import SOURCE_DIR, Desktop, check, fixture, log, run
from player_steps import copy_fixture, player_window

MAIN_TITLE = "Quellix Converter"
PAGES = ["Recent", "Video", "Audio", "Device", "Other"]


def main_window(d):
    frame = d.find(name=MAIN_TITLE, role="filler", timeout=60)
    tabs = page_tabs(d, ["Convert", "Download", "Toolbox"], root=frame)
    check(only_selected(tabs, "Convert"), f"the Convert tab is not the one selected: {tabs}")
    rows = d.find(name="Conversions", role="list", root=frame, timeout=30)
    d.wait_until(lambda: len(d.find_all(role="list item", root=rows)) == 2, 30, "the two rows as list items")
    names = sorted(n.name for n in d.find_all(role="list item", root=rows))
    check(names[0].startswith("pattern") and names[1].startswith("short"), f"the rows' names: {names}")
    d.find(name="Merge All Videos/Audios", role="check box", root=frame)
    check_all_named(d, "the main window")
    d.click(tabs[1])
    d.wait_until(lambda: only_selected(page_tabs(d, ["Convert", "Download", "Toolbox"], root=frame), "Download"), 10,
                 "the Download tab to be the selected one")
    check_all_named(d, "the Download tab")
    d.click(tabs[0])
    d.wait_until(lambda: only_selected(page_tabs(d, ["Convert", "Download", "Toolbox"], root=frame), "Convert"), 10,
                 "the Convert tab to be the selected one again")
    return frame


def open_pop_over(d, frame):
    d.click(d.find_all(name="Format", role="push button", root=frame)[0])
    d.find(name="Recent", role="page tab", timeout=20)


def check_editor(d, page, button_name):
    """The first preset's editor of a page: a dialog named by its title, every control named, the quality choice as
    radio buttons (where the page's editor has one) whose checked one follows a click."""
    d.click(d.find_all(name=button_name, role="push button")[0])
    d.wait_until(lambda: d.find_all(role="dialog"), 20, f"the {page} page's preset editor")
    dialog = d.find_all(role="dialog")[0]
    check(dialog.name, f"the {page} editor's dialog has no name")
    check_all_named(d, f"the {page} page's preset editor")
    check(d.find_all(role="combo box", root=dialog), f"the {page} editor shows no drop-down as a combo box")
    radios = d.find_all(role="radio button", root=dialog)
    if radios:
        check([r.name for r in radios] == ["High", "Medium", "Low"], f"the quality choice: {radios}")
        check(sum(checked(r) for r in radios) == 1, f"not one quality checked: {[(r, r.states()) for r in radios]}")
        target = next(r for r in radios if not checked(r))
        d.click(target)
        d.wait_until(lambda: [r.name for r in d.find_all(role="radio button", root=dialog) if checked(r)] ==
                     [target.name], 10, f"{target.name} to be the checked quality")
    d.click(d.find(name="Cancel", role="push button", root=dialog))
    d.wait_until(lambda: not d.find_all(role="dialog"), 20, f"the {page} editor to close")
    return bool(radios)


def pop_over(d, frame):
    open_pop_over(d, frame)
    radios_seen = False
    for page in PAGES:
        tab = d.find(name=page, role="page tab")
        d.click(tab)
        d.wait_until(lambda: only_selected(page_tabs(d, PAGES), page), 10, f"the {page} page to be selected")
        check_all_named(d, f"the pop-over's {page} page")
        if page in ("Video", "Audio", "Device"):
            groups = d.find(role="list", name="Formats", timeout=10)
            items = d.find_all(role="list item", root=groups)
            check(len(items) >= 3, f"the {page} page's formats are not list items: {items}")
            check(sum(selected(i) for i in items) == 1, f"not one format selected on {page}: {items}")
            presets = d.find(role="list", name="Presets", timeout=10)
            check(d.find_all(role="list item", root=presets), f"the {page} page's presets are not list items")
            radios_seen |= check_editor(d, page, "Edit")
            d.find(name=page, role="page tab", timeout=10)
        log("page", page, "read right")
    check(radios_seen, "no preset editor showed the quality choice")
    d.key("Escape")
    d.wait_until(lambda: not d.find_all(name="Recent", role="page tab"), 10, "Escape to close the pop-over")


def player(d, path, title):
    # Handed over to the running instance, whose window shows it.
    d.start_app(path, watch=False)
    player_window(d, title)
    window = d.find(name=title, role="filler", timeout=30)
    check_all_named(d, f"the player window of {title}")
    bar = d.find(name="Position", role="slider", root=window, timeout=20)
    low, _, high = value(bar)
    check(low == 0 and high >= 0, f"the time bar's range: {value(bar)}")
    d.click(d.find(name="Volume", root=window))
    volume = d.find(name="Volume", role="slider", timeout=10)
    check(value(volume) == (0, 1, 1), f"the volume slider's value: {value(volume)}")
    check_all_named(d, f"the player window of {title} with its volume open")
    return window


def test():
    with Desktop("a11y_windows") as d:
        d.start_app("--action=convert", fixture("pattern.mp4"), fixture("short.mp4"))
        frame = main_window(d)
        pop_over(d, frame)
        d.screenshot("main-window")

        video = copy_fixture(d, "pattern.mp4", folder="Videos", as_name="system.mp4")
        player(d, video, "system.mp4")
        d.screenshot("system-player")
        picture = copy_fixture(d, "picture.png", folder="Pictures", as_name="engine.png")
        player(d, picture, "engine.png")
        d.screenshot("engine-player")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
