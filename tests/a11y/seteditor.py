"""A screen reader's view of the set editor, through AT-SPI: it opens "Edit
this set…" from the Pictures menu, finds a Record button named for every
row's picture, records the first name through its button (the microphone is
the test's own sound server, whose input plays a tone), keeps it with OK and
finds the recording on the disk.

Run as `strawmill_xsession --accessibility python3 seteditor.py PROGRAM`,
with PULSE_SERVER naming a server whose default input gives sound and
XDG_DATA_HOME a home of the test's own."""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client import by_role, descendants, do_action, fail, program, state, wait_for  # noqa: E402

FARM_ANIMALS = 20


def name_of(node):
    node.clearCache()
    return node.name


def buttons(app, starting):
    return [b for b in by_role(app, pyatspi.ROLE_PUSH_BUTTON) if name_of(b).startswith(starting)]


def sensitive(node):
    return state(node).contains(pyatspi.STATE_SENSITIVE)


def recordings(folder):
    found = []
    for root, _, files in os.walk(folder):
        found += [os.path.join(root, f) for f in files if f.endswith(".wav")]
    return found


def run(app_name, process):
    def started():
        if process.poll() is not None:
            fail("the program ended with status %d before it was seen" % process.returncode)
        return program(app_name)

    app = wait_for("program on the accessibility bus", started)
    pictures = wait_for("Pictures menu", lambda: [n for n in descendants(app) if n.name == "Pictures : Farm animals"])
    edit = [n for n in descendants(pictures[0]) if n.name == "Edit this set\u2026"]
    if not edit:
        fail("no Edit this set\u2026 in the Pictures menu")
    do_action(edit[0], "Press")

    # One Record button per row, each saying which picture and language.
    records = wait_for("Record buttons", lambda: len(buttons(app, "Record ")) == FARM_ANIMALS and buttons(app, "Record "))
    names = [name_of(b) for b in records]
    if len(set(names)) != FARM_ANIMALS or not all(n.endswith(" in English") for n in names):
        fail("the Record buttons are named %r" % names)
    for what in ("Play the recorded ", "Erase the recorded "):
        if len(buttons(app, what)) != FARM_ANIMALS:
            fail("not every row has a %r button" % what)
    # The row's group, then the editor's window.
    editor = records[0].parent.parent
    if editor is None or editor.getRole() != pyatspi.ROLE_DIALOG:
        fail("the Record buttons are not in the editor's window")
    bare = [name_of(b) for b in by_role(editor, pyatspi.ROLE_PUSH_BUTTON)
            if name_of(b) in ("Remove", "Record", "Play", "Erase")]
    if bare:
        fail("buttons that do not say what they act on: %r" % bare)

    first = records[0]
    word = name_of(first)[len("Record "):]
    wait_for("a microphone", lambda: sensitive(first))
    do_action(first, "Press")
    stop = wait_for("Stop button", lambda: buttons(app, "Stop recording " + word))
    time.sleep(3)  # the tone comes in blocks of two seconds
    do_action(stop[0], "Press")
    play = wait_for("Play button", lambda: [b for b in buttons(app, "Play the recorded " + word) if sensitive(b)])
    if not play:
        fail("nothing recorded")

    home = os.environ["XDG_DATA_HOME"]
    before = recordings(home)
    ok = wait_for("OK button", lambda: [b for b in by_role(app, pyatspi.ROLE_PUSH_BUTTON) if name_of(b) == "OK"])
    do_action(ok[0], "Press")
    kept = wait_for("the recording on the disk", lambda: [f for f in recordings(home) if f not in before])
    print("kept", kept)
    print("PASS")


def main():
    executable = sys.argv[1]
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    with tempfile.TemporaryDirectory() as folder:
        process = subprocess.Popen([executable], env=environment, cwd=folder)
        try:
            run(os.path.basename(executable), process)
        finally:
            process.terminate()
            process.wait(10)


if __name__ == "__main__":
    main()
