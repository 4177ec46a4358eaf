#!/usr/bin/env python3
"""Checks the HTML handbook as a reader without a network gets it.

    check-handbook.py FOLDER...

For every folder: each page is well-formed HTML5 with its charset, viewport
and title; every local link, image and stylesheet resolves, down to the
#fragment; images carry alt text and their true size; nothing is loaded or
linked from the network, and there are no scripts or web fonts; every page
can be reached from index.html. Exits 1 and names each fault.
"""

import html.parser
import re
import struct
import sys
import urllib.parse
from pathlib import Path

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
        "meta", "source", "track", "wbr"}
URL_ATTRIBUTES = {"href", "src", "srcset", "action", "formaction", "data",
                  "poster", "cite", "background", "longdesc", "manifest"}
# Elements that run or embed outside content.
FORBIDDEN = {"script", "iframe", "object", "embed", "applet", "frame",
             "frameset", "base"}
CSS_URL = re.compile(r"url\(\s*(['\"]?)(.*?)\1\s*\)", re.IGNORECASE)


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.faults = []
        self.open = []
        self.ids = set()
        self.links = []  # (tag, attribute, value, line)
        self.images = []  # (src, width, height, line)
        self.doctype = False
        self.first_tag = None
        self.lang = None
        self.charset = False
        self.viewport = False
        self.title = ""
        self.in_title = False
        self.stylesheets = 0

    def fault(self, text):
        self.faults.append(f"line {self.getpos()[0]}: {text}")

    def handle_decl(self, decl):
        if decl.lower() == "doctype html" and self.first_tag is None:
            self.doctype = True

    def handle_starttag(self, tag, attrs):
        self.check_start(tag, attrs)
        if tag not in VOID:
            self.open.append((tag, self.getpos()[0]))

    def handle_startendtag(self, tag, attrs):
        self.check_start(tag, attrs)
        if tag not in VOID:
            self.fault(f"<{tag}/> is not a void element")

    def check_start(self, tag, attrs):
        if self.first_tag is None:
            self.first_tag = tag
        values = dict(attrs)
        if tag in FORBIDDEN:
            self.fault(f"<{tag}> is not allowed")
        for name, value in attrs:
            if name.startswith("on"):
                self.fault(f"script attribute {name} on <{tag}>")
            if value is None:
                continue
            if name == "id":
                if value in self.ids:
                    self.fault(f"id {value!r} used twice")
                self.ids.add(value)
            if name in URL_ATTRIBUTES:
                for part in value.split(",") if name == "srcset" else [value]:
                    self.links.append((tag, name, part.strip().split(" ")[0], self.getpos()[0]))
            if name == "style":
                for match in CSS_URL.finditer(value):
                    self.links.append((tag, "style", match.group(2), self.getpos()[0]))
        if tag == "html":
            self.lang = values.get("lang")
        if tag == "meta":
            if (values.get("charset") or "").lower() == "utf-8":
                self.charset = True
            if values.get("name") == "viewport" and "width=device-width" in (values.get("content") or ""):
                self.viewport = True
        if tag == "title":
            self.in_title = True
        if tag == "link" and "stylesheet" in (values.get("rel") or "").split():
            self.stylesheets += 1
        if tag == "img":
            if not (values.get("alt") or "").strip():
                self.fault(f"image {values.get('src')!r} has no alt text")
            self.images.append((values.get("src"), values.get("width"), values.get("height"), self.getpos()[0]))

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_title = False
        if tag in VOID:
            return
        if not self.open:
            self.fault(f"</{tag}> closes nothing")
            return
        expected, line = self.open[-1]
        if expected != tag:
            self.fault(f"</{tag}> closes <{expected}> of line {line}")
            # Recover when the tag is open further down, so one slip is one fault.
            if any(t == tag for t, _ in self.open):
                while self.open and self.open[-1][0] != tag:
                    self.open.pop()
                self.open.pop()
            return
        self.open.pop()

    def handle_data(self, data):
        if self.in_title:
            self.title += data

    def finish(self):
        self.close()
        for tag, line in self.open:
            self.faults.append(f"line {line}: <{tag}> is never closed")
        if not self.doctype:
            self.faults.append("no <!DOCTYPE html> at the top")
        if not self.lang:
            self.faults.append("<html> has no lang")
        if not self.charset:
            self.faults.append('no <meta charset="utf-8">')
        if not self.viewport:
            self.faults.append("no viewport for phones")
        if not self.title.strip():
            self.faults.append("no title")
        if self.stylesheets != 1:
            self.faults.append(f"{self.stylesheets} stylesheets, not one")


def png_size(path):
    with open(path, "rb") as file:
        head = file.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def is_outside(url):
    parts = urllib.parse.urlsplit(url)
    return bool(parts.scheme or parts.netloc or url.startswith("//"))


class Handbook:
    def __init__(self, folder):
        self.folder = folder.resolve()
        self.faults = []
        self.pages = {}

    def fault(self, where, text):
        self.faults.append(f"{where}: {text}")

    def target(self, page, url):
        """The file a relative URL names, or None for the page itself."""
        path = urllib.parse.unquote(urllib.parse.urlsplit(url).path)
        if not path:
            return None
        return (page.parent / path).resolve()

    def check(self):
        files = sorted(self.folder.glob("*.html"))
        if not (self.folder / "index.html").is_file():
            self.fault(self.folder, "no index.html")
        for file in files:
            page = Page()
            try:
                page.feed(file.read_text(encoding="utf-8"))
            except UnicodeDecodeError as error:
                self.fault(file.name, f"not UTF-8: {error}")
                continue
            page.finish()
            for fault in page.faults:
                self.fault(file.name, fault)
            self.pages[file.resolve()] = page
        for css in sorted(self.folder.rglob("*.css")):
            self.check_css(css)
        for file, page in self.pages.items():
            self.check_links(file, page)
        self.check_reachable()
        return self.faults

    def check_css(self, css):
        text = css.read_text(encoding="utf-8")
        if re.search(r"@import", text, re.IGNORECASE):
            self.fault(css.name, "@import loads another sheet")
        if re.search(r"@font-face", text, re.IGNORECASE):
            self.fault(css.name, "@font-face: no web fonts")
        for match in CSS_URL.finditer(text):
            url = match.group(2)
            if is_outside(url):
                self.fault(css.name, f"refers to the network: {url}")
            elif url and not self.target(css, url).exists():
                self.fault(css.name, f"missing: {url}")

    def check_links(self, file, page):
        name = file.name
        for tag, attribute, url, line in page.links:
            where = f"{name} line {line}"
            if is_outside(url):
                self.fault(where, f"refers outside the handbook: {url}")
                continue
            target = self.target(file, url)
            fragment = urllib.parse.urlsplit(url).fragment
            if target is None:
                target = file
            elif not target.exists():
                self.fault(where, f"<{tag} {attribute}> names a missing file: {url}")
                continue
            if fragment and target.suffix == ".html":
                other = self.pages.get(target)
                if other is None:
                    self.fault(where, f"{url}: not a handbook page")
                elif fragment not in other.ids:
                    self.fault(where, f"{url}: no id {fragment!r} there")
        for src, width, height, line in page.images:
            where = f"{name} line {line}"
            target = self.target(file, src or "")
            if target is None or not target.is_file():
                continue  # already named above
            size = png_size(target) if target.suffix == ".png" else None
            if size is None:
                self.fault(where, f"{src}: not a PNG")
            elif (width, height) != (str(size[0]), str(size[1])):
                self.fault(where, f"{src} is {size[0]}x{size[1]}, the page says {width}x{height}")

    def check_reachable(self):
        start = (self.folder / "index.html").resolve()
        seen, queue = set(), [start]
        while queue:
            file = queue.pop()
            if file in seen or file not in self.pages:
                continue
            seen.add(file)
            for tag, _, url, _ in self.pages[file].links:
                if tag == "a" and not is_outside(url):
                    target = self.target(file, url)
                    if target is not None:
                        queue.append(target)
        for file in self.pages:
            if file not in seen:
                self.fault(file.name, "no link leads here from index.html")


def main(folders):
    if not folders:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    faults = []
    for folder in folders:
        faults += [f"{folder}/{fault}" for fault in Handbook(Path(folder)).check()]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
