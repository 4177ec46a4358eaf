"""A screen reader's view of the program, through AT-SPI: it starts the
program, finds the Pictures menu and its commands, chooses two animals in the name list's check boxes, starts a game
with the play button, reads the cards' names, presses cards through their
action until the game ends, reads the report and finds the play button
back.

Run as `strawmill_xsession --accessibility python3 client.py PROGRAM`: the X
server, the session bus, the accessibility bus and its registry all answer
before this starts."""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

PATIENCE = 30


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def wait_for(what, find, patience=PATIENCE):
    deadline = time.monotonic() + patience
    while time.monotonic() < deadline:
        try:
            found = find()
        except SystemExit:
            raise
        except Exception:  # the tree is still being built
            found = None
        if found:
            return found
        time.sleep(0.2)
    fail("no " + what)


def descendants(root):
    """Every node under root, in the order of the tree."""
    found = []

    def visit(node):
        if node is None:
            return
        found.append(node)
        try:
            children = [node[i] for i in range(node.childCount)]
        except Exception:
            return
        for child in children:
            visit(child)

    visit(root)
    return found


def state(node):
    # Read afresh: this client runs no event loop to keep a cache current.
    node.clearCache()
    return node.getState()


def showing(node):
    return state(node).contains(pyatspi.STATE_SHOWING)


def by_role(root, role, name=None):
    return [n for n in descendants(root)
            if n.getRole() == role and (name is None or n.name == name)]


def play_button(app):
    return [b for b in by_role(app, pyatspi.ROLE_PUSH_BUTTON, "Play") if showing(b)]


def cards_shown(app):
    """The cards in the order the program gives them now, each once: the
    client library keeps the order of the children it first read, from
    before the cards moved, and may still hold the ones they replaced."""
    found = [c for c in by_role(app, pyatspi.ROLE_PUSH_BUTTON) if showing(c) and c.name not in ("Play", "Play full screen")]
    return list(dict(sorted((c.getIndexInParent(), c) for c in found)).values())


def do_action(node, name):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            return action.doAction(i)
    fail("%s %r has no %r action" % (node.getRoleName(), node.name, name))


def program(app_name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == app_name:
            return app
    return None


def report_text(app):
    for node in descendants(app):
        try:
            text = node.queryText()
        except NotImplementedError:
            continue
        content = text.getText(0, -1)
        if "REPORT" in content:
            return content
    return None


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


def run(app_name, process):
    def started():
        if process.poll() is not None:
            fail("the program ended with status %d before it was seen" % process.returncode)
        return program(app_name)

    app = wait_for("program on the accessibility bus", started)
    wait_for("menu bar", lambda: by_role(app, pyatspi.ROLE_MENU_BAR))

    # The Pictures menu, as every menu: its caption names the set played,
    # its commands are there, and removing the farm animals is not offered.
    pictures = wait_for("Pictures menu", lambda: [n for n in descendants(app) if n.name == "Pictures : Farm animals"])
    commands = {n.name: n for n in descendants(pictures[0])}
    for name in ("Add pictures from a folder\u2026", "Add pictures from a file\u2026", "Share this set\u2026", "Edit this set\u2026",
                 "Remove this set\u2026"):
        if name not in commands:
            fail("the Pictures menu offers %r, not %r" % (sorted(commands), name))
    if state(commands["Remove this set\u2026"]).contains(pyatspi.STATE_SENSITIVE):
        fail("the farm animals can be removed")
    if state(commands["Share this set\u2026"]).contains(pyatspi.STATE_SENSITIVE):
        fail("the farm animals can be shared")

    # Two animals only: every other entry's check box is turned off.
    do_action(wait_for("Edit list item", lambda: by_role(app, pyatspi.ROLE_MENU_ITEM, "Edit list"))[0], "Press")
    boxes = wait_for("name list entries", lambda: [b for b in by_role(app, pyatspi.ROLE_CHECK_BOX) if showing(b)])
    if len(boxes) != 21:
        fail("the name list shows %d check boxes, not 21" % len(boxes))
    keep = {boxes[4].name, boxes[9].name}
    for box in boxes[1:]:
        if state(box).contains(pyatspi.STATE_CHECKED) != (box.name in keep):
            do_action(box, "Toggle")
    checked = [b.name for b in boxes if state(b).contains(pyatspi.STATE_CHECKED)]
    if sorted(checked) != sorted(keep):
        fail("checked after toggling: %r" % checked)

    # The play button does what Start does.
    do_action(wait_for("play button", lambda: play_button(app))[0], "Press")
    cards = wait_for("cards", lambda: cards_shown(app))
    if play_button(app):
        fail("the play button still shows during the game")
    names = [c.name for c in cards]
    print("cards:", names)
    tops = [c.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y for c in cards]
    if tops != sorted(tops):
        fail("the cards are read in another order than from the top: %r" % tops)
    if len(cards) != 2 or not all(names) or not set(names) & keep:
        fail("the cards are named %r" % names)
    pictures = [p for p in by_role(app, pyatspi.ROLE_IMAGE) if showing(p)]
    if len(pictures) != 1:
        fail("%d pictures shown" % len(pictures))
    said = (pictures[0].name + " " + pictures[0].description).lower()
    if "photograph" not in said or any(n.lower() in said for n in names):
        fail("the picture says %r" % said)

    # Press cards until both animals are named; each press is judged. A name
    # that was wrong is not pressed again while the same cards stay.
    wrong = set()
    for _ in range(12):
        cards = cards_shown(app)
        if not cards:
            break
        before = {c.name for c in cards}
        card = next((c for c in cards if c.name not in wrong), cards[0])
        pressed = card.name
        do_action(card, "Press")
        time.sleep(2.2)  # the answer's animation
        after = {c.name for c in cards_shown(app)}
        wrong = wrong | {pressed} if after == before else set()
    report = wait_for("report", lambda: report_text(app))
    print(report)
    if "Total shots" not in report or "Mistakes" not in report:
        fail("the report reads %r" % report)
    # Once the smile at the end has gone, the play button is back.
    wait_for("play button after the report", lambda: play_button(app))
    print("PASS")


if __name__ == "__main__":
    main()
