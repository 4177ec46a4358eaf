"""debian/copyright gives every picture the author and licence that
assets/CREDITS.md gives it, names every picture in assets/photos, and has
the text of every licence it names.
   check-debian-copyright.py SOURCE_DIR"""
import fnmatch
import re
import sys
from pathlib import Path

# CREDITS.md's licence names, as debian/copyright spells them.
LICENCES = {
    "GPL-2.0-or-later": "GPL-2+",
    "GPL-3.0-or-later": "GPL-3+",
    "CC0-1.0": "CC0-1.0",
    "CC-BY-SA-4.0": "CC-BY-SA-4.0",
    "Public domain": "public-domain",
}


def paragraphs(text):
    """Each paragraph as a dict of field: value, continuation lines joined."""
    found = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields, key = {}, None
        for line in block.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and key:
                fields[key] += "\n" + line.strip()
            else:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
        found.append(fields)
    return found


def credits(text):
    rows = []
    for line in text.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) == 7 and cells[0].isdigit():
            rows.append({"file": "assets/" + cells[2], "author": cells[3], "licence": cells[4]})
    return rows


def paragraph_for(files_paragraphs, path):
    """The last Files paragraph whose patterns match path, as DEP-5 reads it."""
    chosen = None
    for fields in files_paragraphs:
        if any(fnmatch.fnmatchcase(path, pattern) for pattern in fields["Files"].split()):
            chosen = fields
    return chosen


def main():
    root = Path(sys.argv[1])
    copyright = paragraphs((root / "debian/copyright").read_text())
    files = [p for p in copyright if "Files" in p]
    texts = {p["License"].split("\n")[0] for p in copyright if "Files" not in p and "License" in p
             and "\n" in p["License"]}
    problems = []

    rows = credits((root / "assets/CREDITS.md").read_text())
    listed = {row["file"] for row in rows}
    for photo in sorted((root / "assets/photos").iterdir()):
        if "assets/photos/" + photo.name not in listed:
            problems.append("assets/CREDITS.md does not credit assets/photos/" + photo.name)
    for row in rows:
        fields = paragraph_for(files, row["file"])
        if fields is None:
            problems.append("%s: no Files paragraph" % row["file"])
            continue
        if row["author"] not in fields["Copyright"]:
            problems.append("%s: Copyright %r, not %s" % (row["file"], fields["Copyright"], row["author"]))
        wanted = LICENCES.get(row["licence"])
        if wanted is None:
            problems.append("%s: licence %r has no Debian name here" % (row["file"], row["licence"]))
        elif fields["License"].split("\n")[0] != wanted:
            problems.append("%s: License %s, not %s" % (row["file"], fields["License"], wanted))

    for fields in files:
        name = fields["License"].split("\n")[0]
        if "\n" not in fields["License"] and name not in texts:
            problems.append("License %s has no paragraph with its text" % name)

    for problem in problems:
        print(problem)
    if problems:
        sys.exit(1)
    print("%d pictures credited alike in debian/copyright" % len(rows))


if __name__ == "__main__":
    main()
