"""tools/dev's list of packages and debian/control's Build-Depends name the
same packages, so that a package added to one cannot be missing from the
other; and debian/changelog's version is the one CMakeLists.txt gives.
   check-package-lists.py SOURCE_DIR"""
import re
import sys
from pathlib import Path

# In tools/dev's list but not among the Build-Depends, and why.
DEV_ONLY = {
    "g++": "build-essential, which every Debian build has",
    "make": "build-essential, which every Debian build has",
    "imagemagick": "only the handbook's screenshots (tools/make-handbook-shots.sh)",
}
# Among the Build-Depends but not in tools/dev's list, and why.
PACKAGING_ONLY = {
    "debhelper-compat": "the Debian package's own build",
}


def dev_packages(text):
    """The words of the bash array `packages=( ... )`, comments left out."""
    found = re.search(r"^packages=\((.*?)^\)", text, re.S | re.M)
    if not found:
        sys.exit("tools/dev: no packages=( ... ) list")
    words = []
    for line in found.group(1).splitlines():
        words += line.split("#", 1)[0].split()
    return words


def build_depends(text):
    """The package names of the source paragraph's Build-Depends, without
    versions, architectures or build profiles."""
    source = re.split(r"\n\s*\n", text, maxsplit=1)[0]
    lines = [line for line in source.splitlines() if not line.startswith("#")]
    value, taking = [], False
    for line in lines:
        if taking and line[:1] in (" ", "\t"):
            value.append(line)
            continue
        taking = line.startswith("Build-Depends:")
        if taking:
            value.append(line.partition(":")[2])
    names = []
    for relation in " ".join(value).split(","):
        relation = relation.strip()
        if not relation:
            continue
        if "|" in relation:
            sys.exit("debian/control: alternatives are not expected here: " + relation)
        names.append(re.match(r"[a-z0-9][a-z0-9+.-]*", relation).group(0))
    return names


def main():
    root = Path(sys.argv[1])
    dev = dev_packages((root / "tools/dev").read_text())
    control = build_depends((root / "debian/control").read_text())
    problems = []
    for name, where in ((dev, "tools/dev"), (control, "debian/control")):
        twice = sorted({n for n in name if name.count(n) > 1})
        if twice:
            problems.append("%s names %s more than once" % (where, ", ".join(twice)))
    for name in sorted(set(dev) - set(control) - set(DEV_ONLY)):
        problems.append("%s is in tools/dev's packages but not in debian/control's Build-Depends" % name)
    for name in sorted(set(control) - set(dev) - set(PACKAGING_ONLY)):
        problems.append("%s is in debian/control's Build-Depends but not in tools/dev's packages" % name)
    for name in sorted(set(DEV_ONLY) & set(control)):
        problems.append("%s is marked as for tools/dev only but is a Build-Depends" % name)

    changelog = (root / "debian/changelog").read_text().splitlines()[0]
    version = re.match(r"\S+ \(([^)]+)\)", changelog).group(1)
    project = re.search(r"project\(\w+\s+VERSION\s+(\S+)", (root / "CMakeLists.txt").read_text()).group(1)
    if version != project:
        problems.append("debian/changelog's version %s is not the project's %s" % (version, project))

    for problem in problems:
        print(problem)
    if problems:
        sys.exit(1)
    print("%d Build-Depends, all in tools/dev; version %s" % (len(control), version))


if __name__ == "__main__":
    main()
