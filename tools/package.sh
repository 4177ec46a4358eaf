#!/usr/bin/env bash
# Builds the Debian package as a Debian build daemon would, and checks it:
#   1. a clean bookworm chroot, made by debootstrap from Debian's packages;
#   2. the Build-Depends installed there, and `dpkg-buildpackage -us -uc -b`
#      run as an ordinary user without a network (the test suite runs in it);
#   3. `lintian --pedantic` on the binary and the source package: no error
#      and no warning;
#   4. a second clean chroot where `apt-get install ./strawmill_*.deb`
#      installs it as a family would, and the tests in debian/tests run
#      against the installed program.
# Run through `tools/dev package`.
#   tools/package.sh SOURCE_DIR OUTPUT_DIR
# The chroot's base is kept in $STRAWMILL_PACKAGE_CACHE (/var/cache/strawmill-package)
# with the downloaded packages, so a second run only unpacks it; remove the
# folder, or set STRAWMILL_PACKAGE_REFRESH=1, to make it anew.
set -euo pipefail

[ "$(id -u)" -eq 0 ] || exec sudo --preserve-env=STRAWMILL_PACKAGE_CACHE,STRAWMILL_PACKAGE_REFRESH,STRAWMILL_MIRROR "$0" "$@"

source=$(cd "$1" && pwd)
out=$2
suite=bookworm
mirror=${STRAWMILL_MIRROR:-http://deb.debian.org/debian}
security=${STRAWMILL_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
cache=${STRAWMILL_PACKAGE_CACHE:-/var/cache/strawmill-package}
arch=$(dpkg --print-architecture)
base=$cache/$suite-$arch.tar
archives=$cache/archives
# The build user's id; any id that is not root's.
builder=builder

step() { printf '\n==> %s\n' "$*"; }
fail() { printf 'tools/package.sh: %s\n' "$*" >&2; exit 1; }

step "The package lists in tools/dev and debian/control"
python3 "$source/tests/check-package-lists.py" "$source"

version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
package=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Source)

make_base() {
    step "A clean $suite chroot from $mirror (kept in $base)"
    mkdir -p "$cache" "$archives/partial"
    local new
    new=$(mktemp -d "$cache/new.XXXXXX")
    # buildd: the essential packages and build-essential, as on a build daemon.
    debootstrap --variant=buildd --arch="$arch" "$suite" "$new/root" "$mirror"
    cat >"$new/root/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security $suite-security main
EOF
    # Packages installed here start no services (postgresql would).
    printf '#!/bin/sh\nexit 101\n' >"$new/root/usr/sbin/policy-rc.d"
    chmod 755 "$new/root/usr/sbin/policy-rc.d"
    chroot "$new/root" useradd --create-home --shell /bin/bash "$builder"
    mv "$new/root/var/cache/apt/archives/"*.deb "$archives/" 2>/dev/null || true
    tar -C "$new/root" -cf "$new/base.tar" .
    mv "$new/base.tar" "$base"
    rm -rf "$new"
}

# Unpacks the base into a fresh folder.
fresh_chroot() {
    local root=$1
    rm -rf "$root"
    mkdir -p "$root"
    tar -C "$root" -xf "$base"
}

# Runs a command in the chroot, in mount and process namespaces of its own:
# whatever it mounts or leaves running goes with it. NETWORK=no: also in a
# network namespace with nothing but loopback, as on a build daemon.
in_chroot() {
    local root=$1 network=$2
    shift 2
    local net=()
    [ "$network" = yes ] || net=(--net)
    unshare --mount --pid --fork --kill-child --propagation private "${net[@]}" \
        bash -euc '
            root=$1 archives=$2 network=$3
            shift 3
            [ "$network" = yes ] || ip link set lo up
            mount -t proc proc "$root/proc"
            mount -t tmpfs -o mode=755,nosuid tmpfs "$root/dev"
            for node in null zero full random urandom tty; do
                touch "$root/dev/$node"
                mount --bind "/dev/$node" "$root/dev/$node"
            done
            mkdir -p "$root/dev/pts" "$root/dev/shm"
            mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
            ln -s pts/ptmx "$root/dev/ptmx"
            ln -s /proc/self/fd "$root/dev/fd"
            mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
            mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/tmp"
            mount --bind "$archives" "$root/var/cache/apt/archives"
            exec chroot "$root" "$@"
        ' - "$root" "$archives" "$network" "$@"
}

# As the build user, with the small environment a build daemon gives.
as_builder() {
    local root=$1 network=$2
    shift 2
    in_chroot "$root" "$network" setpriv --reuid="$builder" --regid="$builder" --init-groups \
        env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/nonexistent USER="$builder" LOGNAME="$builder" \
        DEB_BUILD_OPTIONS="parallel=$(nproc)" "$@"
}

apt_in() {
    local root=$1
    shift
    in_chroot "$root" yes env DEBIAN_FRONTEND=noninteractive apt-get -q -y -o APT::Install-Recommends=false "$@"
}

if [ ! -f "$base" ] || [ -n "${STRAWMILL_PACKAGE_REFRESH:-}" ]; then
    make_base
fi

rm -rf "$out"
mkdir -p "$out"
chroot_build=$out/build-chroot
chroot_install=$out/install-chroot

step "The build chroot, with the Build-Depends"
fresh_chroot "$chroot_build"
tree=/build/$package-$version
mkdir -p "$chroot_build$tree"
# The files git knows of (committed or not), as a fresh clone has them.
git -C "$source" ls-files -z --cached --others --exclude-standard \
    | (cd "$source" && tar --null --ignore-failed-read -T - -cf -) \
    | tar -C "$chroot_build$tree" -xf -
in_chroot "$chroot_build" yes chown -R "$builder:$builder" /build
apt_in "$chroot_build" update
apt_in "$chroot_build" dist-upgrade
apt_in "$chroot_build" build-dep "$tree"

step "dpkg-buildpackage -us -uc -b, as $builder, without a network"
# The source package too, before the build, so lintian checks debian/ as well.
as_builder "$chroot_build" no sh -c "cd /build && dpkg-source --build $package-$version"
as_builder "$chroot_build" no sh -c "cd $tree && dpkg-buildpackage -us -uc -b" 2>&1 | tee "$out/build.log" \
    || fail "the build failed (see $out/build.log)"
cp "$chroot_build/build/${package}_$version"* "$chroot_build/build/${package}-dbgsym_$version"* "$out/" 2>/dev/null || true
ls -l "$out"/*.deb "$out"/*.changes "$out"/*.dsc

step "lintian --pedantic"
lintian --pedantic --display-info --tag-display-limit 0 --fail-on error,warning \
    "$out/${package}_${version}_$arch.changes" "$out/${package}_$version.dsc" | tee "$out/lintian.log" \
    || fail "lintian reports an error or a warning (see $out/lintian.log)"

step "apt-get install ./${package}_${version}_$arch.deb in a second clean chroot"
fresh_chroot "$chroot_install"
mkdir -p "$chroot_install/srv/debs" "$chroot_install/srv/debian/tests"
cp "$out/${package}_${version}_$arch.deb" "$chroot_install/srv/debs/"
cp -r "$source/debian/tests/." "$chroot_install/srv/debian/tests/"
apt_in "$chroot_install" update
# Recommends too, as apt installs them for a family.
in_chroot "$chroot_install" yes sh -c "cd /srv/debs && DEBIAN_FRONTEND=noninteractive apt-get -q -y install ./${package}_${version}_$arch.deb"

step "The tests in debian/tests, against the installed program"
# Each test's Depends, read from debian/tests/control; @ is the package.
mapfile -t tests < <(python3 - "$source/debian/tests/control" "$package" <<'EOF'
import re, sys
control, package = sys.argv[1], sys.argv[2]
for stanza in re.split(r"\n\s*\n", open(control).read().strip()):
    fields, key = {}, None
    for line in stanza.splitlines():
        if line.startswith("#"):
            continue
        if line[:1].isspace() and key:
            fields[key] += " " + line.strip()
        else:
            key, _, value = line.partition(":")
            fields[key.strip()] = value.strip()
    depends = [d.strip().split()[0] for d in fields.get("Depends", "@").split(",") if d.strip()]
    depends = [package if d == "@" else d for d in depends]
    for test in fields["Tests"].split():
        print(test, " ".join(depends))
EOF
)
status=0
for line in "${tests[@]}"; do
    read -r test depends <<<"$line"
    # shellcheck disable=SC2086
    apt_in "$chroot_install" install $depends
    step "debian/tests/$test"
    if as_builder "$chroot_install" no sh -c "export AUTOPKGTEST_TMP=\$(mktemp -d) && cd /srv && debian/tests/$test" \
        2>&1 | tee "$out/test-$test.log"; then
        echo "debian/tests/$test: PASS"
    else
        echo "debian/tests/$test: FAIL (see $out/test-$test.log)"
        status=1
    fi
done
[ "$status" -eq 0 ] || fail "an installed-program test failed"

# The chroots are large: only the results stay.
rm -rf "$chroot_build" "$chroot_install"
step "Done: $(ls "$out"/*.deb | tr '\n' ' ')"
