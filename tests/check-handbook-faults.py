#!/usr/bin/env python3
"""The handbook check must notice each fault a page can slip in.

Each row builds a tiny handbook in a temporary folder, spoils it one way,
and expects the check to fail and name the fault; the unspoiled handbook
must pass, so a row cannot fail for a reason of its own.
"""

import importlib.util
import struct
import tempfile
import unittest
import zlib
from pathlib import Path

loader_spec = importlib.util.spec_from_file_location("check_handbook", Path(__file__).with_name("check-handbook.py"))
check = importlib.util.module_from_spec(loader_spec)
loader_spec.loader.exec_module(check)


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\0\0\0" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


HEAD = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Page</title>
<link rel="stylesheet" href="style.css">
</head>
"""

INDEX = HEAD + """<body>
<p>See <a href="keys.html#tab">the keys</a>.</p>
<img src="images/shot.png" width="4" height="3" alt="A shot">
</body>
</html>
"""

KEYS = HEAD + """<body>
<h2 id="tab">Tab</h2>
<p><a href="index.html">Back</a> <a href="#tab">here</a> <a href="../LICENSE">licence</a></p>
</body>
</html>
"""

CSS = "body { color: black; }\n"

# name, file to change, text to replace, replacement, fault expected in the report
ROWS = [
    ("unclosed element", "keys.html", "<h2 id=\"tab\">Tab</h2>", "<h2 id=\"tab\">Tab", "closes <h2>"),
    ("crossed elements", "keys.html", "<h2 id=\"tab\">Tab</h2>", "<h2 id=\"tab\"><b>Tab</h2></b>", "closes <b>"),
    ("stray end tag", "index.html", "</body>", "</div></body>", "closes"),
    ("no doctype", "index.html", "<!DOCTYPE html>\n", "", "DOCTYPE"),
    ("no language", "index.html", "<html lang=\"en\">", "<html>", "no lang"),
    ("no viewport", "index.html", "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">", "",
     "viewport"),
    ("missing page", "index.html", "keys.html#tab", "key.html#tab", "missing file"),
    ("missing fragment", "index.html", "keys.html#tab", "keys.html#enter", "no id 'enter'"),
    ("missing fragment on the same page", "keys.html", "href=\"#tab\"", "href=\"#top\"", "no id 'top'"),
    ("missing image", "index.html", "images/shot.png", "images/shot2.png", "missing file"),
    ("image of another size", "index.html", "width=\"4\" height=\"3\"", "width=\"4\" height=\"4\"", "is 4x3"),
    ("image without alt", "index.html", " alt=\"A shot\"", "", "no alt"),
    ("web image", "index.html", "images/shot.png", "https://example.org/shot.png", "outside"),
    ("web link", "keys.html", "index.html", "http://example.org/", "outside"),
    ("address without scheme", "keys.html", "index.html", "//example.org/index.html", "outside"),
    ("mail link", "keys.html", "index.html", "mailto:someone@example.org", "outside"),
    ("web stylesheet", "index.html", "href=\"style.css\"", "href=\"https://fonts.example.org/a.css\"", "outside"),
    ("script", "keys.html", "</body>", "<script>alert(1)</script></body>", "<script>"),
    ("script attribute", "keys.html", "<h2 id", "<h2 onclick=\"x()\" id", "onclick"),
    ("import in the stylesheet", "style.css", "body", "@import url(other.css);\nbody", "@import"),
    ("web font", "style.css", "body", "@font-face { font-family: F; src: url(f.woff2); }\nbody", "@font-face"),
    ("web picture in the stylesheet", "style.css", "color: black;",
     "background: url('https://example.org/bg.png');", "network"),
    ("web picture in a style attribute", "keys.html", "<h2 id",
     "<h2 style=\"background: url(https://example.org/a.png)\" id", "outside"),
    ("two ids alike", "keys.html", "<p>", "<p id=\"tab\">", "used twice"),
    ("page that nothing links to", "index.html", "keys.html#tab", "#top\" id=\"top", "no link leads here"),
]


def make_handbook(root):
    folder = root / "handbook"
    (folder / "images").mkdir(parents=True)
    (folder / "index.html").write_text(INDEX, encoding="utf-8")
    (folder / "keys.html").write_text(KEYS, encoding="utf-8")
    (folder / "style.css").write_text(CSS, encoding="utf-8")
    (folder / "images" / "shot.png").write_bytes(png(4, 3))
    (root / "LICENSE").write_text("licence\n", encoding="utf-8")
    return folder


class HandbookCheckFaults(unittest.TestCase):
    def test_sound_handbook_passes(self):
        with tempfile.TemporaryDirectory() as root:
            self.assertEqual(check.Handbook(make_handbook(Path(root))).check(), [])

    def test_each_fault_is_named(self):
        for name, file, old, new, expected in ROWS:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                folder = make_handbook(Path(root))
                path = folder / file
                text = path.read_text(encoding="utf-8")
                self.assertIn(old, text, "the row no longer matches the fixture")
                path.write_text(text.replace(old, new, 1), encoding="utf-8")
                faults = check.Handbook(folder).check()
                self.assertTrue(any(expected in fault for fault in faults), f"{expected!r} not in {faults}")


if __name__ == "__main__":
    unittest.main()
