#!/usr/bin/python3
"""Plays Strawmill in a virtual X server and saves the handbook's screenshots.

Run by tools/make-handbook-shots.sh, which starts the X server, the
accessibility bus and the program. Widgets are found through the
accessibility bus (menus by their captions, list entries, cards, the
picture); input goes through xdotool, as a person's would; ImageMagick
crops the window from the screen and shrinks it.
"""

import subprocess
import sys
import time
from pathlib import Path

import pyatspi

WIDTH = 640  # of every saved picture, in pixels
OUT = Path(sys.argv[1])
skipped = []


def note(text):
    print(f"make-handbook-shots: {text}", file=sys.stderr)


def wait_for(find, seconds=10.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.1)
    return None


def children(accessible):
    return [child for child in accessible if child is not None]


def walk(accessible):
    yield accessible
    for child in children(accessible):
        yield from walk(child)


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def extents(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def centre(accessible):
    x, y, width, height = extents(accessible)
    return x + width // 2, y + height // 2


def application():
    for app in children(pyatspi.Registry.getDesktop(0)):
        if app.name == "strawmill":
            return app
    return None


def main_frame(app):
    return next((w for w in children(app) if w.getRoleName() == "frame" and w.name == "Strawmill"), None)


def menu_item(app, caption, prefix=False):
    for accessible in walk(main_frame(app)):
        if accessible.getRoleName() == "menu item":
            name = accessible.name or ""
            if name == caption or (prefix and name.startswith(caption)):
                return accessible
    return None


def choose(app, caption, prefix=False):
    """Runs a menu command with the pointer: its menu first, then the item.
    Clicks rather than accessibility actions, so that a command that opens a
    dialog does not hold this script up."""
    item = menu_item(app, caption, prefix)
    if item is None:
        return False
    holder = item.parent
    if holder.getRoleName() != "menu bar":
        click(centre(holder.parent))
        if not wait_for(lambda: showing(item) and extents(item)[1] > 0, 3):
            xdotool("key", "Escape")
            note(f"the menu of {caption!r} did not open")
            return False
    click(centre(item))
    time.sleep(0.6)
    return True


def xdotool(*arguments):
    subprocess.run(["xdotool", *map(str, arguments)], check=True)


def click(point, button=1, repeat=1):
    xdotool("mousemove", "--sync", point[0], point[1])
    xdotool("click", "--repeat", repeat, "--delay", 80, button)
    time.sleep(0.4)


def drag(start, end, steps=6):
    xdotool("mousemove", "--sync", start[0], start[1])
    xdotool("mousedown", 1)
    for step in range(1, steps + 1):
        xdotool("mousemove", "--sync",
                start[0] + (end[0] - start[0]) * step // steps,
                start[1] + (end[1] - start[1]) * step // steps)
        time.sleep(0.03)
    xdotool("mouseup", 1)


def save(name, box):
    x, y, width, height = box
    subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                    "-resize", f"{WIDTH}x", "-strip", str(OUT / name)], check=True)
    note(f"saved {name}")


def surface_parts(app):
    """The picture and the cards on show, whichever way the build exposes them."""
    frame = main_frame(app)
    visible = [a for a in walk(frame) if a is not frame and showing(a)
               and a.getRoleName() not in ("menu bar", "menu item", "popup menu", "menu")]
    # The play button shows only where no game is on show.
    buttons = [a for a in visible if a.getRoleName() == "push button" and a.name not in ("Play", "Play full screen")]
    pictures = [a for a in visible if a.getRoleName() in ("image", "graphic")]
    if buttons and pictures:
        return pictures[0], buttons
    # Plain widgets: the fillers of the game area; the picture is the largest.
    parts = [a for a in visible if a.getRoleName() == "filler" and extents(a)[2] * extents(a)[3] > 0
             and extents(a)[3] < extents(frame)[3] - 40]
    if not parts:
        return None, []
    parts.sort(key=lambda a: extents(a)[2] * extents(a)[3], reverse=True)
    return parts[0], parts[1:]


def background_point(app):
    x, y, width, height = extents(main_frame(app))
    return x + 12, y + height - 12


def play_until_report(app, attempts=60):
    """Drags cards onto the picture until the report shows: a real game's counts."""
    for attempt in range(attempts):
        picture, cards = surface_parts(app)
        if picture is None or not cards:
            return True
        card = cards[attempt % len(cards)]
        click(centre(card))
        drag(background_point(app), centre(picture))
        time.sleep(2.4)  # the swell or the sad face
    return False


def start_shot(app):
    """The window as it opens: the play buttons and the whole menu bar."""
    frame = main_frame(app)
    if not wait_for(lambda: [a for a in walk(frame) if a.name == "Play" and showing(a)]):
        skipped.append("start.png: no play button")
        return
    xdotool("mousemove", 1, 1)
    time.sleep(0.5)
    save("start.png", extents(frame))


def game_shot(app):
    if not choose(app, "Start"):
        return
    picture, cards = surface_parts(app)
    if picture is None or not cards:
        skipped.append("game.png: no cards after Start")
        return
    click(centre(cards[0]))
    xdotool("mousemove", 1, 1)
    time.sleep(0.5)
    save("game.png", extents(main_frame(app)))


def list_entries(app):
    frame = main_frame(app)
    # Plain list items, or check boxes where the list describes itself so.
    return [a for a in walk(frame) if a.getRoleName() in ("list item", "check box")
            and a.parent.getRoleName() == "list" and showing(a)]


def animals_shot(app):
    """The list with a short choice of animals, and its pop-up menu open."""
    if not choose(app, "Edit list"):
        skipped.append("animals.png: no Edit list")
        return False
    entries = wait_for(lambda: list_entries(app))
    if not entries:
        skipped.append("animals.png: the list did not show")
        return False
    # Keep three animals, near the top where no scrolling is needed: a short
    # game for the report. Invert first unchecks the twenty of a first start.
    keep = {"Duck", "Hen", "Pig"}
    click(centre(entries[1]))
    # The pop-up is not on the accessibility bus: its third item by keyboard.
    xdotool("click", 3)
    time.sleep(0.6)
    xdotool("key", "--delay", 150, "Down", "Down", "Down", "Return")
    time.sleep(0.6)
    for entry in list_entries(app):
        checked = entry.getState().contains(pyatspi.STATE_CHECKED)
        if entry.name.strip() and checked != (entry.name in keep):
            x, y, width, height = extents(entry)
            click((x + height // 2, y + height // 2))
    wrong = [e.name for e in list_entries(app)
             if e.name.strip() and e.getState().contains(pyatspi.STATE_CHECKED) != (e.name in keep)]
    if wrong:
        note(f"check boxes that did not follow a click: {wrong}")
    hen = next(e for e in list_entries(app) if e.name == "Hen")
    x, y, width, height = extents(hen)
    click((x + width // 2, y + height // 2))
    # The pop-up stays open while its picture is taken.
    xdotool("mousemove", "--sync", x + width // 3, y + height // 2)
    xdotool("click", 3)
    time.sleep(0.8)
    save("animals.png", extents(main_frame(app)))
    xdotool("key", "Escape")
    time.sleep(0.4)
    return not wrong


def report_shot(app):
    if not choose(app, "Start"):
        return
    if not play_until_report(app):
        skipped.append("report.png: the game did not end")
        return
    time.sleep(0.5)
    # The smile over the animals named stands a few seconds, then the report.
    save("end.png", extents(main_frame(app)))
    time.sleep(4.5)
    save("report.png", extents(main_frame(app)))


def voice_shot(app):
    voice = menu_item(app, "Voice", prefix=True)
    if voice is None:
        skipped.append("voice.png: this build has no Voice menu")
        return
    click(centre(voice))
    time.sleep(0.6)
    x, y, width, height = extents(main_frame(app))
    save("voice.png", (x, y, width, height))
    # The first Escape closes the menu, the second leaves the menu bar, which
    # would otherwise keep the keys of the next screen.
    xdotool("key", "Escape")
    time.sleep(0.3)
    xdotool("key", "Escape")
    time.sleep(0.4)


def keyboard_shot(app):
    """Focus on a card from the keyboard, with its outline."""
    if not choose(app, "Start"):
        return
    picture, cards = surface_parts(app)
    if not any(c.getRoleName() == "push button" for c in cards):
        skipped.append("keyboard.png: cards are not keyboard buttons in this build")
        return
    xdotool("key", "Tab")
    time.sleep(0.6)
    focused = [c for c in cards if c.getState().contains(pyatspi.STATE_FOCUSED)]
    if not focused:
        xdotool("key", "Tab")
        time.sleep(0.6)
    save("keyboard.png", extents(main_frame(app)))


def progress_shot(app):
    if menu_item(app, "Show progress", prefix=True) is None:
        skipped.append("progress.png: this build has no Show progress")
        return
    # A few more games, so that the table and the chart have something to show.
    for _ in range(3):
        if choose(app, "Start"):
            play_until_report(app)
    if not choose(app, "Show progress", prefix=True):
        skipped.append("progress.png: this build has no Show progress")
        return
    # Any other top-level window of the program, whatever role it gives itself.
    window = wait_for(lambda: next((w for w in children(app) if w.name != "Strawmill" and showing(w)
                                    and extents(w)[2] > 0), None))
    if window is None:
        skipped.append("progress.png: no progress window opened")
        return
    time.sleep(1.0)
    save("progress.png", extents(window))
    xdotool("key", "--clearmodifiers", "Escape")


def set_editor_shot(app):
    if menu_item(app, "Edit this set", prefix=True) is None:
        skipped.append("seteditor.png: this build has no set editor")
        return
    if not choose(app, "Edit this set", prefix=True):
        skipped.append("seteditor.png: the Pictures menu did not open")
        return
    window = wait_for(lambda: next((w for w in children(app) if w.name.startswith("Edit this set") and showing(w)
                                    and extents(w)[2] > 0), None))
    if window is None:
        skipped.append("seteditor.png: no set editor opened")
        return
    time.sleep(1.5)  # the thumbnails come in
    save("seteditor.png", extents(window))
    xdotool("key", "--clearmodifiers", "Escape")
    time.sleep(0.5)


def credits_shot(app):
    if choose(app, "Credits"):
        save("credits.png", extents(main_frame(app)))


def main():
    app = wait_for(lambda: application() if application() and main_frame(application()) else None, 60)
    if app is None:
        note("the program did not show its window on the accessibility bus")
        return 1
    time.sleep(1.0)
    start_shot(app)
    game_shot(app)
    voice_shot(app)
    keyboard_shot(app)
    if animals_shot(app):
        report_shot(app)
    else:
        skipped.append("report.png: the list could not be set")
    credits_shot(app)
    set_editor_shot(app)
    progress_shot(app)
    for text in skipped:
        note(f"skipped {text}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
