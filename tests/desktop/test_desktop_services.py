"""The desktop's own folders and services: with user-dirs naming another Videos folder, a conversion lands there;
its banner reaches the notification server with a summary, the entry's icon and the desktop-entry hint; the queue
keeps the desktop from going idle while it converts and a playing player window does the same, each released
after."""

import os
import shutil

from desktop import SOURCE_DIR, Desktop, check, fixture, log, run
from player_steps import player_window


def inhibitions(d, reason):
    """Cookies of the Inhibit calls with that reason (the fake answers each call with the next number, in order)
    and the cookies released."""
    calls = d._calls()
    cookies, number = [], 41
    for c in calls:
        if c["member"] in ("Notify", "Inhibit"):
            if c["member"] == "Inhibit" and c["args"][1] == reason:
                cookies.append(number)
            number += 1
    released = [c["args"][0] for c in calls if c["member"] == "UnInhibit"]
    return cookies, released


def test():
    with Desktop("desktop_services") as d:
        (d.home / ".config/user-dirs.dirs").write_text(
            'XDG_VIDEOS_DIR="$HOME/Films"\nXDG_MUSIC_DIR="$HOME/Music"\nXDG_DESKTOP_DIR="$HOME/Desktop"\n')
        clip = d.home / "Music" / "pattern.mp4"
        clip.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(fixture("pattern.mp4"), clip)
        out_dir = d.home / "Films" / "Quellix Converter" / "Convert"

        d.start_app("--action=convert", clip)
        row_button = d.list_button_finder()

        d.wait_until(lambda: row_button("Convert"), 60, "the row's Convert button")
        d.click(row_button("Convert"))
        d.wait_until(lambda: out_dir.is_dir() and any(p.suffix == ".mp4" for p in out_dir.iterdir())
                     and row_button("Open Folder"), 120, f"the converted file in {out_dir}")
        check(not (d.home / "Videos" / "Quellix Converter" / "Convert").exists(),
              "the conversion went to ~/Videos although user-dirs names ~/Films")

        cookies, released = inhibitions(d, "Converting")
        check(cookies, f"no Inhibit while the queue converted: {d._calls()}")
        d.wait_until(lambda: set(inhibitions(d, "Converting")[0]) <= set(inhibitions(d, "Converting")[1]), 20,
                     "the queue's inhibition to be released after the conversion")

        def finished_banner():
            found = [a for a in d.fake_calls("Notify") if "conversion finished" in a[4]]
            return found[0] if found else None

        d.wait_until(finished_banner, 30, "the finished conversion's banner")
        app_name, _, icon, summary, body, _, hints, _ = finished_banner()
        log("banner:", app_name, icon, summary, body, hints)
        check(summary.strip() != "", "the banner has an empty summary")
        check(hints.get("desktop-entry") == "quellix-converter", f"no desktop-entry hint: {hints}")
        check(icon != "", "the banner names no icon")

        # A player window that plays holds the display awake; closing it releases the hold.
        d.start_app(clip, watch=False)
        wid = player_window(d, "pattern.mp4")
        d.wait_until(lambda: inhibitions(d, "Play Video")[0], 30, "an Inhibit while the player plays")
        d.screenshot("playing")
        d.xdotool("windowactivate", "--sync", wid)
        d.key("alt+F4")
        d.wait_until(lambda: not d.windows("pattern.mp4"), 20, "the player window to close")
        d.wait_until(lambda: set(inhibitions(d, "Play Video")[0]) <= set(inhibitions(d, "Play Video")[1]), 20,
                     "the player's inhibition to be released after its window closed")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
