#!/usr/bin/env bash
# Runs the commands of docs/servidor-do-escritorio.md that a test can run,
# as the guide gives them, on a private Firebird server of this test's own
# (its SYSDBA password changes): the folders become temporary ones,
# "servidor" becomes localhost and "sudo" is dropped.  Installing packages,
# restarting services, the firewall and the schedulers are left out.
#   office_server_guide_test.sh SOURCE_DIR ZEMREG_CLI
set -euo pipefail
source_dir=$1
cli=$2
guide=$source_dir/docs/servidor-do-escritorio.md
# The blocks marked for the test, in the order they run.
# The guide's ordinary user is created with the service stopped: the
# private server has one of its own (ZEMREG_TEST_OWNER), which stands in.
blocks=(senha-sysdba pasta ini criar escutar backup-config backup-script backup)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || { echo "skipped: the guide's commands run as root"; exit 77; }

marked=$(sed -n 's/^<!-- teste: \(.*\) -->$/\1/p' "$guide" | tr '\n' ' ')
[ "$marked" = "${blocks[*]} " ] || fail "the guide marks '$marked', the test runs '${blocks[*]}'"

T=$(mktemp -d "${TMPDIR:-/tmp}/zemreg-guide.XXXXXX")
server=$T/fb
# The server opens databases only in its own folder: the guide's database
# folder lies there.  It runs as the guide's service user, who owns that
# folder.
srv=$server/srv/zemreg
cleanup() {
  "$source_dir/scripts/fbserver" stop "$server" >/dev/null 2>&1 || true
  rm -rf "$T"
}
trap cleanup EXIT
initial=guia-inicial
new=NovaSenha2026
FBSERVER_USER=firebird "$source_dir/scripts/fbserver" start "$server" "$initial" >/dev/null
# shellcheck source=/dev/null
source "$server/env"

# An installed workstation: the tool outside any portable folder, the
# user's folders under a temporary home.
mkdir -p "$T/usr/bin" "$T/home" "$T/sbin"
cp "$cli" "$T/usr/bin/zemreg-cli"
export HOME=$T/home PATH=$T/usr/bin:$PATH
unset XDG_CONFIG_HOME XDG_DATA_HOME ZEMREG_USER ZEMREG_PASSWORD
[ -f /etc/firebird/3.0/firebird.conf ] || fail "no /etc/firebird/3.0/firebird.conf"
cp /etc/firebird/3.0/firebird.conf "$T/firebird.conf"

# The text of one marked block, with the test's places.
block() {
  awk -v name="$1" '
    $0 == "<!-- teste: " name " -->" { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$guide" |
    sed -e 's/^sudo //' \
      -e "s#servidor:#localhost:#g; s#/srv/zemreg#$srv#g" \
      -e "s#/var/backups/zemreg#$T/backups#g; s#/etc/zemreg#$T/etc/zemreg#g" \
      -e "s#XDG_CONFIG_HOME=/etc\$#XDG_CONFIG_HOME=$T/etc#; s#/usr/local/sbin#$T/sbin#g" \
      -e "s#/etc/firebird/3.0/firebird.conf#$T/firebird.conf#g" \
      -e "s#SenhaAtual#$initial#g; s#SenhaDoSYSDBA#$new#g; s#SenhaDoMESTRE#Z#g" \
      -e "s#^USUARIO=ZEMREG\$#USUARIO=$ZEMREG_TEST_OWNER#; s#SenhaDoZEMREG#$ZEMREG_TEST_OWNER_PASSWORD#g"
}

run() {
  local text
  text=$(block "$1")
  [ -n "$text" ] || fail "block $1 is empty"
  ! grep -q 'sudo' <<<"$text" || fail "block $1 keeps a sudo: $text"
  echo "== $1"
  (cd "$T" && bash -euo pipefail -c "$text") >"$T/$1.out" 2>&1
}

sql() { isql-fb -q -user SYSDBA -password "$new" "localhost:$srv/ZEMREG.GDB" 2>&1; }

run senha-sysdba || fail "$(cat "$T/senha-sysdba.out")"
run pasta || fail "$(cat "$T/pasta.out")"
[ "$(stat -c %a:%U "$srv")" = 750:firebird ] || fail "database folder $(stat -c %a:%U "$srv")"
run ini || fail "$(cat "$T/ini.out")"
[ "$(stat -c %a "$HOME/.config/zemreg/ZEMREG.ini")" = 600 ] || fail "ZEMREG.ini is not 0600"
run criar || fail "$(cat "$T/criar.out")"
grep -q "Banco criado: localhost:$srv/ZEMREG.GDB" "$T/criar.out" || fail "$(cat "$T/criar.out")"
grep -q "Estado do banco: 0105" "$T/criar.out" || fail "$(cat "$T/criar.out")"
# The new SYSDBA password is the one that opens the database.
# (Each answer is read whole before it is searched: a "grep -q" that stops
# reading early can kill isql with SIGPIPE, which pipefail reports.)
state=$(echo "select ctr_tab from s_ctr;" | sql || true)
grep -q 0105 <<<"$state" || fail "SYSDBA with the new password: $state"
# The database is the ordinary user's, not the administrator's.
owner=$(echo "select mon\$owner from mon\$database;" | sql || true)
grep -q "$ZEMREG_TEST_OWNER" <<<"$owner" || fail "the database is not the ordinary user's: $owner"
if echo "select 1 from rdb\$database;" |
  isql-fb -q -user SYSDBA -password "$initial" "localhost:$srv/ZEMREG.GDB" >/dev/null 2>&1; then
  fail "the old SYSDBA password still works"
fi

run escutar || fail "$(cat "$T/escutar.out")"
grep -qx 'RemoteBindAddress =' "$T/firebird.conf" || fail "RemoteBindAddress not opened"
! grep -q '^RemoteBindAddress = localhost' "$T/firebird.conf" || fail "RemoteBindAddress still localhost"

run backup-config || fail "$(cat "$T/backup-config.out")"
run backup-script || fail "$(cat "$T/backup-script.out")"
[ "$(stat -c %a "$T/etc/zemreg/backup.env")" = 600 ] || fail "backup.env is not 0600"
# With no production the backup is refused, as the screen's button is.
if run backup; then fail "a backup of an empty production was taken"; fi
grep -q "Backup indisponível" "$T/backup.out" || fail "$(cat "$T/backup.out")"
printf "insert into s_prd (prd_org, prd_uid, prd_cmp, prd_flh, prd_seq) values ('ZEM', '1234567', '202612', '001', '01');\ncommit;\n" | sql
run backup || fail "$(cat "$T/backup.out")"
copies=("$T"/backups/ZEMREG-[1-7].GDK)
[ -s "${copies[0]}" ] || fail "no backup file in $T/backups"
echo "office server guide: ${#blocks[@]} blocks run"
