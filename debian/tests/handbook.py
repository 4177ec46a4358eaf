"""Starts the installed program on the accessibility bus, presses its
Website menu item through AT-SPI and waits until the browser (the script
that $BROWSER names) is asked to open a page: the installed handbook's
front page, which must be there with what it links to."""
import os
import re
import subprocess
import sys
import time
from pathlib import Path
from urllib.parse import unquote, urlparse

import pyatspi

HANDBOOK = Path("/usr/share/strawmill/handbook/index.html")
PATIENCE = 60


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def wait_for(what, find):
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # the bus or the tree is still coming up
            found = None
        if found:
            return found
        time.sleep(0.3)
    fail("no " + what)


def descendants(node):
    yield node
    for i in range(node.childCount):
        child = node[i]
        if child is not None:
            yield from descendants(child)


def program():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "strawmill":
            return app
    return None


def website_item(app):
    for node in descendants(app):
        if node.getRole() == pyatspi.ROLE_MENU_ITEM and node.name == "Website":
            return node
    return None


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            return action.doAction(i)
    fail("Website has no Press action")


def main():
    opened = Path(os.environ["OPENED"])
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    process = subprocess.Popen(["strawmill"], env=environment)
    try:
        def started():
            if process.poll() is not None:
                fail("the program ended with status %d" % process.returncode)
            return program()

        app = wait_for("strawmill on the accessibility bus", started)
        press(wait_for("Website menu item", lambda: website_item(app)))
        wait_for("page opened by the browser", lambda: opened.exists() and opened.read_text().strip())
    finally:
        process.terminate()
        process.wait(10)

    urls = opened.read_text().split()
    print("opened:", urls)
    if len(urls) != 1:
        fail("the browser was asked to open %r" % urls)
    url = urlparse(urls[0])
    page = Path(unquote(url.path))
    if url.scheme != "file" or page != HANDBOOK:
        fail("opened %s, not the installed handbook %s" % (urls[0], HANDBOOK))
    if not page.is_file() or "<html" not in page.read_text():
        fail("%s is not a page" % page)
    # What the front page links to or shows is installed beside it.
    html = page.read_text()
    for target in sorted(set(re.findall(r'(?:href|src)="([^"#:]+)', html))):
        if not (page.parent / target).is_file():
            fail("%s links to %s, which is not installed" % (page.name, target))
    print("PASS")


if __name__ == "__main__":
    main()
