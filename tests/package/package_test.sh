#!/usr/bin/env bash
# Builds the Debian package from this build folder, checks it with lintian
# (errors fail), unpacks it into a temporary root and runs the tool from
# there with the user's folders in a temporary home; validates the desktop
# entry and the AppStream metainfo, and checks that the manual page and the
# completion know every command and option of the tool.
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

T=$(mktemp -d "${TMPDIR:-/tmp}/zemreg-package.XXXXXX")
trap 'rm -rf "$T"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$T/out" >"$T/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$T/cpack.log")"
deb=$T/out/zemreg_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb: $(ls "$T/out")"

depends=$(dpkg-deb -f "$deb" Depends)
for dep in firebird3.0-server-core qt6-qpa-plugins libqt6core6 libfbclient2 libsodium23 zlib1g; do
  grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

lintian --fail-on error "$deb" >"$T/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$T/lintian.log")"

root=$T/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/zemreg usr/bin/zemreg-cli usr/share/zemreg/ZEMREG.NEW usr/share/zemreg/ZEM_LEIAME.txt \
  usr/share/man/man1/zemreg.1.gz usr/share/man/man1/zemreg-cli.1.gz \
  usr/share/bash-completion/completions/zemreg-cli usr/share/doc/zemreg/copyright \
  usr/share/applications/org.zemreg.Zemreg.desktop usr/share/metainfo/org.zemreg.Zemreg.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/zemreg.svg usr/share/icons/hicolor/48x48/apps/zemreg.png \
  usr/share/icons/hicolor/256x256/apps/zemreg.png; do
  [ -s "$root/$f" ] || fail "the package lacks $f"
done

desktop-file-validate "$root/usr/share/applications/org.zemreg.Zemreg.desktop" ||
  fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.zemreg.Zemreg.metainfo.xml" ||
  fail "metainfo"

# The unpacked tool, as a user with nothing yet in the home folder.
home=$T/home
mkdir -p "$home"
user_env=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u ZEMREG_USER -u ZEMREG_PASSWORD
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data")
cli=$root/usr/bin/zemreg-cli
[ "$("${user_env[@]}" "$cli" --version)" = "zemreg-cli $version" ] || fail "zemreg-cli --version"
[ "$("${user_env[@]}" "$root/usr/bin/zemreg" --version)" = "zemreg $version" ] ||
  fail "zemreg --version"
"${user_env[@]}" "$cli" create >"$T/create.log" 2>&1 || fail "create: $(cat "$T/create.log")"
db=$home/data/zemreg/ZEMREG.GDB
[ -f "$db" ] || fail "create made no $db: $(cat "$T/create.log")"
[ "$(stat -c %a "$home/data/zemreg")" = 700 ] || fail "the data folder is not 0700"
"${user_env[@]}" ZEMREG_USER=MESTRE ZEMREG_PASSWORD=Z "$cli" status >"$T/status.log" 2>&1 ||
  fail "status: $(cat "$T/status.log")"
grep -q "Estado do banco: 0105" "$T/status.log" || fail "status: $(cat "$T/status.log")"

# Every command and option the tool lists is in its manual page and
# reached by the completion.
usage=$("$cli" --help 2>&1 || true)
commands=$(awk '/^comandos:/ { listed = 1; next } listed && /^  [a-z]/ { print $1 }' <<<"$usage")
[ -n "$commands" ] || fail "no commands in --help"
man=$(zcat "$root/usr/share/man/man1/zemreg-cli.1.gz" | sed 's/\\-/-/g')
for word in $commands $(grep -o -- '--[a-z-]*' <<<"$usage" | sort -u); do
  grep -q -- "$word" <<<"$man" || fail "zemreg-cli(1) does not mention $word"
done
completion=$root/usr/share/bash-completion/completions/zemreg-cli
complete_words() {
  # shellcheck source=/dev/null
  source "$completion"
  COMP_WORDS=("$cli" "$@")
  COMP_CWORD=$#
  _zemreg_cli
  echo "${COMPREPLY[*]}"
}
[ "$(complete_words "")" = "$(echo $commands)" ] || fail "completion of commands: $(complete_words "")"
[ "$(complete_words report --e)" = "--errors-only --estb" ] || fail "completion of report options"
echo "package: $(basename "$deb") checked"
