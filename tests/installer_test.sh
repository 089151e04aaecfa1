#!/usr/bin/env bash
# usage: installer_test.sh SETUP.EXE PAYLOAD_DIR ARCHIVE RUN_COMMAND_LINE.EXE
#
# Runs the Windows installer as a user would, under Wine, in a Wine prefix
# of its own made for the run (a fresh "C:" and registry): a silent
# install, what it put on disk and in the registry, the archive's
# association run as Explorer runs it on an archive whose path has spaces
# and non-ASCII letters, an install over the existing one, a silent
# uninstall, and both ways another program can own .cfsi. PAYLOAD_DIR holds
# the files the installer is to install; ARCHIVE is any cfsi archive;
# RUN_COMMAND_LINE.EXE starts a command line as Explorer does
# (tests/support/run_command_line_win32.cpp), since Wine's own ShellExecute
# does not read the user's file types.
set -euo pipefail
setup=$(realpath "$1")
payload=$(realpath "$2")
archive=$(realpath "$3")
runner=$(realpath "$4")

work=$(mktemp -d)
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
# No .NET or Gecko installer; no menu entries written into the build
# machine's own desktop for the Start-menu shortcut; no browser started
# for the page (the viewer then only warns).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winebrowser.exe=d"
# Wine takes the command line's non-ASCII letters in the locale's encoding.
export LC_ALL=C.UTF-8
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "installer_test: $*" >&2
  failures=$((failures + 1))
}

# One wineserver for the run, and Wine's services started once: otherwise
# each `wine reg` would start them again, for seconds each.
mkdir -p "$WINEPREFIX"  # wineserver will not start for a missing prefix
wineserver --persistent
wineboot --init >/dev/null 2>&1
wine cmd /c exit >/dev/null 2>&1
user=$(wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')
home="$WINEPREFIX/drive_c/users/$user"
folder="$home/AppData/Local/Programs/cfsi"
shortcut="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/cfsi viewer.lnk"
classes='HKEY_CURRENT_USER\Software\Classes'
uninstall_key='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\cfsi'
installed=(cfsi.exe extractGameFile.exe README.md LICENSE uninstall.exe)

# The registry keys the installer writes, read at once into $snapshot
# (`wine reg query /s`): a query per value would start a program each.
snapshot=$work/registry.txt
take_snapshot() {
  : >"$snapshot"
  local root
  for root in "$classes" "$uninstall_key" 'HKCU\Environment'; do
    wine reg query "$root" /s 2>/dev/null | tr -d '\r' >>"$snapshot" || true
  done
}
# The data of value $2 (the default one when empty) of key $1 in the
# snapshot, or nothing with status 1 when there is no such key or value.
reg_value() {
  awk -v key="$1" -v name="${2:-(Default)}" '
    $0 == key { inside = 1; next }
    /^HKEY_/ { inside = 0 }
    inside && /^    / {
      line = substr($0, 5)
      at = index(line, "    REG_")
      if (substr(line, 1, at - 1) != name) next
      rest = substr(line, at + 4)
      sub(/^REG_[A-Z_]+(    )?/, "", rest)
      print rest
      found = 1
      exit
    }
    END { exit !found }' "$snapshot"
}
reg_key_exists() { grep -qxF "$1" "$snapshot"; }
expect_value() {  # key value expected
  local got
  got=$(reg_value "$1" "$2") || {
    fail "no value '${2:-(default)}' in $1"
    return
  }
  [ "$got" = "$3" ] || fail "$1 '${2:-(default)}' is '$got', expected '$3'"
}
expect_no_key() { ! reg_key_exists "$1" || fail "$1 is left"; }

install_silently() {
  wine "$setup" /S "$@" || fail "the silent install exited with $?"
  take_snapshot
}
uninstall_silently() {
  [ -f "$folder/uninstall.exe" ] || {
    fail "no uninstall.exe in $folder"
    return
  }
  wine "$folder/uninstall.exe" /S || fail "the silent uninstall exited with $?"
  # The uninstaller runs on from a copy of itself after the one started
  # has returned; its last step removes its Apps entry.
  local tries=0
  while wine reg query "$uninstall_key" >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -le 120 ] || {
      fail "the uninstaller did not finish"
      return
    }
    sleep 0.5
  done
  take_snapshot
}

windows_folder=$(winepath -w "$folder" | tr -d '\r')
version=$(sed -n 's/^.*cfsi-\(.*\)-setup\.exe$/\1/p' <<<"$setup")

# ---- A silent install into a prefix that never had cfsi.
install_silently
for file in "${installed[@]}"; do
  [ -f "$folder/$file" ] || fail "the install put no $file in $folder"
done
for file in cfsi.exe extractGameFile.exe README.md LICENSE; do
  cmp -s "$payload/$file" "$folder/$file" || fail "the installed $file differs from $payload/$file"
done
[ -f "$shortcut" ] || fail "no Start-menu shortcut at $shortcut"
command_line="\"$windows_folder\\cfsi.exe\" view \"%1\""
expect_value "$classes\\cfsi.archive\\shell\\open\\command" "" "$command_line"
expect_value "$classes\\cfsi.archive\\DefaultIcon" "" "\"$windows_folder\\cfsi.exe\",0"
expect_value "$classes\\cfsi.archive" "" "cfsi archive"
reg_value "$classes\\.cfsi\\OpenWithProgids" cfsi.archive >/dev/null ||
  fail "cfsi.archive is not among .cfsi's OpenWithProgids"
expect_value "$classes\\.cfsi" "" cfsi.archive
expect_value "$uninstall_key" DisplayVersion "$version"
expect_value "$uninstall_key" Publisher "the extractGameFile developers"
expect_value "$uninstall_key" UninstallString "\"$windows_folder\\uninstall.exe\""
expect_value "$uninstall_key" InstallLocation "$windows_folder"
path_value=$(reg_value 'HKEY_CURRENT_USER\Environment' Path || true)
case ";$path_value;" in
  *";$windows_folder;"*) fail "the PATH was changed without being asked: $path_value" ;;
esac

# ---- The association's command line, as Explorer runs it on a file: %1
# becomes the file's path, quoted as the command quotes it.
place="$work/my archives/Spielstände été"
mkdir -p "$place"
cp "$archive" "$place/Größe 2.cfsi"
windows_archive=$(winepath -w "$place/Größe 2.cfsi" | tr -d '\r')
registered=$(reg_value "$classes\\cfsi.archive\\shell\\open\\command" "" || true)
run_line=${registered//%1/$windows_archive}
python3 - "$runner" "$run_line" "Größe 2.cfsi" <<'EOF' || fail "the association did not serve the archive"
import http.client, json, re, subprocess, sys
runner, line, name = sys.argv[1], sys.argv[2], sys.argv[3]
server = subprocess.Popen(["wine", runner, line],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
address = re.compile(rb"http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})")
match = None
for output in server.stdout:
    match = address.search(output)
    if match:
        break
if not match:
    server.kill()
    sys.exit("no address from %r: %r" % (line, server.stderr.read()))
port, token = int(match.group(1)), match.group(2).decode()
def get(path):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    connection.request("GET", path + "?token=" + token)
    response = connection.getresponse()
    body = response.read()
    connection.close()
    if response.status != 200:
        sys.exit("%s: %d %r" % (path, response.status, body))
    return body
page = get("/")
if b"<html" not in page:
    sys.exit("the page is not HTML: %r" % page[:200])
entries = json.loads(get("/api/entries"))
if not entries:
    sys.exit("/api/entries lists nothing")
archive = json.loads(get("/api/archive"))
if archive.get("name") != name:
    sys.exit("/api/archive names %r, not %r" % (archive, name))
print("installer_test: the association served %d entries of %s" %
      (len(entries), name))
EOF
# The server runs until its window is closed; here it is ended as Task
# Manager would end it.
wine taskkill /f /im cfsi.exe >/dev/null 2>&1 || fail "cfsi.exe could not be ended"

# ---- A cfsi.exe whose standard error goes to a file or a pipe was started
# by a script, which reads what it says: in a console of its own or not,
# given nothing, it prints its usage and ends with status 2, as ever. (The
# start from Explorer, with the console's own handles, asks for an archive;
# Wine here has no desktop to show that dialog on.)
status=0
timeout 120 env -u DISPLAY wine start /wait "$windows_folder\\cfsi.exe" \
  >/dev/null 2>&1 || status=$?
[ $status -eq 2 ] || fail "cfsi.exe in a console of its own, its standard error redirected, given nothing, exited with $status, not 2"
status=0
wine "$folder/cfsi.exe" >/dev/null 2>&1 || status=$?
[ $status -eq 2 ] || fail "cfsi.exe from a console, given nothing, exited with $status, not 2"

# ---- An install over the existing one replaces its files and keys.
printf 'an older cfsi.exe\n' >"$folder/cfsi.exe"
wine reg add "$classes\\cfsi.archive\\shell\\open\\command" /ve /d 'old.exe "%1"' /f >/dev/null
install_silently
cmp -s "$payload/cfsi.exe" "$folder/cfsi.exe" || fail "an install over an older one left its cfsi.exe"
expect_value "$classes\\cfsi.archive\\shell\\open\\command" "" "$command_line"

# ---- A silent uninstall leaves nothing it made.
uninstall_silently
[ ! -e "$folder" ] || fail "the uninstall left $folder: $(ls -A "$folder" | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the uninstall left the Start-menu shortcut"
expect_no_key "$classes\\cfsi.archive"
expect_no_key "$classes\\.cfsi"
expect_no_key "$uninstall_key"

# ---- Another program that owned .cfsi before keeps it, through an install
# and an uninstall. This install also adds the folder to a PATH the user
# had, and the uninstall takes back that item alone.
wine reg add "$classes\\.cfsi" /ve /d other.archive /f >/dev/null
wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d 'C:\before;D:\after' /f >/dev/null
install_silently /ADDTOPATH
expect_value 'HKEY_CURRENT_USER\Environment' Path "C:\\before;D:\\after;$windows_folder"
expect_value "$classes\\.cfsi" "" other.archive
reg_value "$classes\\.cfsi\\OpenWithProgids" cfsi.archive >/dev/null ||
  fail "with another owner, cfsi.archive is not among .cfsi's OpenWithProgids"
uninstall_silently
expect_value 'HKEY_CURRENT_USER\Environment' Path 'C:\before;D:\after'
expect_value "$classes\\.cfsi" "" other.archive
expect_no_key "$classes\\.cfsi\\OpenWithProgids"
expect_no_key "$classes\\cfsi.archive"

# ---- One that takes .cfsi after the install keeps it through the uninstall.
wine reg delete "$classes\\.cfsi" /f >/dev/null
install_silently
expect_value "$classes\\.cfsi" "" cfsi.archive
wine reg add "$classes\\.cfsi" /ve /d later.archive /f >/dev/null
uninstall_silently
expect_value "$classes\\.cfsi" "" later.archive
expect_no_key "$classes\\cfsi.archive"

if [ "$failures" -ne 0 ]; then
  echo "installer_test: $failures failures" >&2
  exit 1
fi
echo "installer_test: install, association, upgrade and uninstall as expected"
