"""One instance per user's data. While the first instance converts a 40 s file, a second start with the same home
but another runtime folder (a terminal of another session) cannot reach it: it says so in a window, changes nothing
(the temporary export files, partial outputs and project store stay) and ends, and the first conversion finishes
with its full length. A start in the first's own runtime folder hands its launch over and ends at once, and of two
starts at the same moment exactly one stays up."""

import os
import signal
import subprocess
import time

from desktop import SOURCE_DIR, Desktop, check, fixture, log, run
from player_steps import probe

REASON_TITLE = "Quellix Converter Is Already Running"


def test():
    with Desktop("second_instance") as d:
        clip = fixture("noise40.mp4")
        out_dir = d.home / "Videos" / "Quellix Converter" / "Convert"
        d.start_app("--action=convert", clip)
        row_button = d.list_button_finder()

        def outputs():
            return sorted(p for p in out_dir.iterdir() if not p.name.startswith(".")) if out_dir.is_dir() else []

        d.wait_until(lambda: row_button("Convert"), 60, "the row's Convert button")
        d.click(row_button("Convert"))
        d.wait_until(lambda: row_button("Cancel"), 30, "the row's Cancel button while it converts")
        started = time.monotonic()

        # What a clean-up at start would take for an earlier run's leftovers, standing for the running instance's
        # own files: its export's temporary file, its partial output, a project of the store.
        planted = [d.home / ".cache/quellix-converter/tmp/ExportTempFile/1734480000.123456_1.mp4",
                   out_dir / ".planted.partial-0123abcd.mp4",
                   d.home / ".local/share/quellix-converter/video/planted.qvproj"]
        for path in planted:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(b"in use")

        other_runtime = d.tmp / "runtime-2"
        other_runtime.mkdir(mode=0o700)
        second = d.start_app("--action=convert", clip, env={"XDG_RUNTIME_DIR": other_runtime}, watch=False)
        d.wait_until(lambda: d.windows(REASON_TITLE), 30, "the second start's reason window")
        d.find(contains=str(other_runtime), timeout=20)
        d.screenshot("reason")
        check(second.poll() is None, "the second start ended before its reason was read")
        log("still converting while the second start shows its reason:", row_button("Cancel") is not None)
        d.xdotool("windowactivate", "--sync", d.windows(REASON_TITLE)[0])
        d.click(d.find(name="OK", role="push button", timeout=20))
        try:
            second.wait(10)
        except subprocess.TimeoutExpired:
            raise AssertionError("the second start still runs after its reason window was closed")
        check(second.returncode == 1, f"the second start ended with status {second.returncode}")
        log(f"the second start ended {time.monotonic() - started:.1f} s into the conversion")
        gone = [str(p) for p in planted if not p.exists()]
        check(not gone, f"the second start removed the running instance's files: {gone}")

        # A start in the owner's own runtime folder hands its launch over and ends; the owner ends the launch's
        # startup notification (a "remove" message to the root window, which xev sees).
        root_events = d.tmp / "root-events.txt"
        d._spawn(["xev", "-root", "-event", "property"], stdout=open(root_events, "w"), stderr=subprocess.DEVNULL)


        def xev_listens():
            # A property of our own on the root window: xev reports it once it selects the root's events.
            subprocess.run(["xprop", "-root", "-f", "_QUELLIX_TEST", "8s", "-set", "_QUELLIX_TEST", "x"],
                           env=d.env, check=True, timeout=10)
            return "PropertyNotify" in root_events.read_text()

        d.wait_until(xev_listens, 20, "xev to listen on the root window")
        check("_NET_STARTUP_INFO" not in root_events.read_text(), "a startup message before the hand-over")
        third = d.start_app(watch=False, env={"DESKTOP_STARTUP_ID": "quellix-test-launch_TIME1000",
                                              "XDG_ACTIVATION_TOKEN": "quellix-test-token"})
        try:
            third.wait(15)
        except subprocess.TimeoutExpired:
            raise AssertionError("a start beside the running instance did not hand over")
        check(third.returncode == 0, f"the handed-over start ended with status {third.returncode}")
        check(not d.windows(REASON_TITLE), "a start that could hand over showed the reason window")
        d.wait_until(lambda: "_NET_STARTUP_INFO_BEGIN" in root_events.read_text(), 10,
                     "the owner to end the handed-over launch's startup notification")

        d.wait_until(lambda: outputs(), 240, "the first conversion's output")
        d.wait_until(lambda: row_button("Cancel") is None, 30, "the row to leave converting")
        made = outputs()
        log(f"the conversion took {time.monotonic() - started:.1f} s")
        check(len(made) == 1, f"outputs: {made}")
        length = float(probe(made[0])["format"]["duration"])
        log(f"{made[0].name}: {length:.2f} s")
        check(length > 39.5, f"the first conversion's output lasts {length:.2f} s of 40")
        check(d.app.poll() is None, "the first instance ended")

        # SIGTERM during a normal run: the program ends within 3 s, with 0.
        begin = time.monotonic()
        d.app.send_signal(signal.SIGTERM)
        try:
            d.app.wait(3)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program was still running 3 s after SIGTERM")
        log(f"ended {time.monotonic() - begin:.2f} s after SIGTERM, status {d.app.returncode}")
        check(d.app.returncode == 0, f"the program ended with status {d.app.returncode} after SIGTERM")

        # Two starts at the same moment: one owns the data, the other hands over to it and ends.
        d.app = None
        pair = [d.start_app(watch=False), d.start_app(watch=False)]
        d.wait_until(lambda: any(p.poll() is not None for p in pair), 30, "one of two starts at once to end")
        ended = [p for p in pair if p.poll() is not None]
        check(len(ended) == 1, "both starts at the same moment ended")
        check(ended[0].returncode == 0, f"the start that handed over ended with status {ended[0].returncode}")
        survivor = next(p for p in pair if p.poll() is None)
        d.app = survivor
        d.wait_until(lambda: d.windows("Quellix Converter"), 60, "the owner's main window")
        check(survivor.poll() is None, "the owner of two starts at once ended")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
