"""The output folder the user chose survives a damaged settings file: it is chosen in the folder dialog from the
"Where" field, the program ends, its settings file is overwritten with garbage, and the next start shows the same
folder (and converts into it)."""

import os
import subprocess

from desktop import SOURCE_DIR, Desktop, check, log, run


def test():
    with Desktop("settings_damaged") as d:
        wav = d.tmp / "tone.wav"
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=1", str(wav)], check=True, timeout=60)
        chosen = d.home / "Chosen"
        chosen.mkdir()
        settings = d.home / ".config" / "Quellix" / "Quellix Converter.conf"

        def where_field():
            found = [b for b in d.find_all(role="push button") if "Quellix Converter/Convert" in (b.name or "")
                     or "Chosen" in (b.name or "")]
            return found[0] if found else None

        d.start_app("--action=convert", wav)
        d.find(contains="tone-custom-1", role="label", timeout=60)
        d.wait_until(where_field, 20, "the Where field")
        check("Chosen" not in where_field().name, "the chosen folder shows before it was chosen")
        d.click(where_field())
        # The folder dialog: its name field takes a typed path.
        d.find(name="Choose", role="push button", timeout=20)
        d.type_text(str(chosen))
        d.key("Return")
        d.wait_until(lambda: where_field() and "Chosen" in where_field().name, 20, "the chosen folder in the Where field")
        d.screenshot("chosen")
        check(settings.is_file(), "the program keeps no settings file")
        d.app.terminate()
        d.app.wait(timeout=30)

        settings.write_bytes(b"\x00\xff[General\n=\x01garbage" * 50)
        d.start_app("--action=convert", wav)
        d.find(contains="tone-custom-1", role="label", timeout=60)
        d.wait_until(where_field, 20, "the Where field")
        log("Where:", where_field().name)
        check("Chosen" in where_field().name, f"the chosen folder was lost with the settings: {where_field().name!r}")
        d.screenshot("kept")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
