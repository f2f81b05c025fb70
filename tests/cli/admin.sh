#!/usr/bin/env bash
# chabaka-admin run as an operator would: default store, tree commands,
# settings, content round trip, rooms, and the errors.
set -u
ADMIN="$2"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config" HOME="$WORK"
unset CHABAKA_DB CHABAKA_DB_USER CHABAKA_DB_PASSWORD
fails=0

# expect NAME WANTED-EXIT WANTED-STDOUT command...
expect() {
    local name="$1" code="$2" want="$3"
    shift 3
    local got rc
    got="$("$@" 2>"$WORK/err")"
    rc=$?
    if [[ $rc -ne $code || ( -n "$want" && "$got" != "$want" ) ]]; then
        echo "FAIL $name: exit $rc (wanted $code), stdout: $got, stderr: $(cat "$WORK/err")"
        fails=$((fails + 1))
    fi
}
# stderr of the last command holds TEXT
stderr_has() {
    if ! grep -q -- "$2" "$WORK/err"; then
        echo "FAIL $1: stderr lacks '$2': $(cat "$WORK/err")"
        fails=$((fails + 1))
    fi
}

# The default embedded store seeds itself on first use.
expect seeded 0 1 "$ADMIN" tree get Firebase_Controller/Version
[[ -f "$WORK/data/chabaka/cloud.sqlite" ]] || { echo "FAIL default store file missing"; fails=$((fails + 1)); }
expect missing-node 0 null "$ADMIN" tree get Lobby5/nothing
expect set 0 "set Lobby5/Room1/Game" "$ADMIN" tree set Lobby5/Room1/Game '{"roomInfo":{"Name":"Room1","Admin":"sara","MaxPlayers":30,"playersCount":1},"players":[{"Name":"sara","Time":"05/01/2025/09:07","TotalCharacters":4,"TotalCorrectCharacters":0}],"player_Winer":{"onbe_player_finished":false,"WinerName":"","WinerScore":0,"Time":""}}'
expect get-array 0 '[{"Name":"sara","Time":"05/01/2025/09:07","TotalCharacters":4,"TotalCorrectCharacters":0}]' \
    "$ADMIN" tree get Lobby5/Room1/Game/players
expect rooms 0 $'Room1\tplayers=1\tadmin=sara\tfinished=no' "$ADMIN" rooms list
# A room record of the wrong types (a player's writing) is listed, not a crash.
expect set-odd 0 "set Lobby5/Room2/Game" "$ADMIN" tree set Lobby5/Room2/Game '{"roomInfo":{"Admin":7},"player_Winer":{"onbe_player_finished":"yes"}}'
expect rooms-odd 0 $'Room1\tplayers=1\tadmin=sara\tfinished=no\nRoom2\tplayers=0\tadmin=\tfinished=no' "$ADMIN" rooms list
expect remove-odd 0 "removed Lobby5/Room2" "$ADMIN" tree remove Lobby5/Room2
expect bad-key 1 "" "$ADMIN" tree set 'Lobby5/a.b' 1
stderr_has bad-key 'invalid key'
expect bad-json 1 "" "$ADMIN" tree set Lobby5/x '{oops'
stderr_has bad-json 'not valid JSON'
expect nothing-written 0 '["Room1"]' bash -c "\"$ADMIN\" tree get Lobby5 | python3 -c 'import json,sys; print(json.dumps(list(json.load(sys.stdin))))'"
expect remove 0 "removed Lobby5/Room1" "$ADMIN" tree remove Lobby5/Room1
expect remove-absent 0 "nothing at Lobby5/Room1, nothing removed" "$ADMIN" tree remove /Lobby5/Room1/
expect removed 0 null "$ADMIN" tree get Lobby5

# The root and the top-level nodes are only replaced or removed with --force:
# an unset shell variable must not wipe the database.
"$ADMIN" tree set Lobby5/Keep/Game '{"roomInfo":{"Name":"Keep"}}' >/dev/null
whole() { "$ADMIN" tree get "" | sha256sum; }
before="$(whole)"
for path in "" "/" "//" "Lobby5" "/Lobby5/"; do
    expect "refused-remove[$path]" 2 "" "$ADMIN" tree remove "$path"
    stderr_has "refused-remove[$path]" 'add --force'
    expect "refused-set[$path]" 2 "" "$ADMIN" tree set "$path" '{"x":1}'
    stderr_has "refused-set[$path]" 'refusing to replace'
done
[[ "$(whole)" == "$before" ]] || { echo "FAIL a refused command changed the tree"; fails=$((fails + 1)); }
FORCED="sqlite:$WORK/forced.sqlite"
expect forced-set-top 0 "set Lobby5" "$ADMIN" --db "$FORCED" --force tree set /Lobby5/ '{"R":{"Game":{"roomInfo":{"Name":"R"}}}}'
expect forced-set-root 0 "set the whole tree" "$ADMIN" --db "$FORCED" tree set // '{"Lobby5":{"R":{"Chat":{"x":1}}}}' --force
expect forced-root-kept 0 '{"Lobby5":{"R":{"Chat":{"x":1}}}}' "$ADMIN" --db "$FORCED" tree get ""
expect forced-remove-root 0 "removed the whole tree" "$ADMIN" --db "$FORCED" --force tree remove ""
expect forced-removed 0 null "$ADMIN" --db "$FORCED" tree get /
"$ADMIN" tree remove Lobby5/Keep >/dev/null

# Settings.
expect settings-set 0 "set Firebase_Controller/Time_To_Delete_winning_Rooms = 15" "$ADMIN" settings set Time_To_Delete_winning_Rooms 15
expect settings-read 0 15 "$ADMIN" tree get Firebase_Controller/Time_To_Delete_winning_Rooms
expect settings-bad-type 2 "" "$ADMIN" settings set Delete_Room_if_One_Player 3
expect settings-unknown 2 "" "$ADMIN" settings set Nope 1
expect settings-show 0 "" "$ADMIN" settings show
grep -q '"Delete_Room_if_One_Player": true' <("$ADMIN" settings show) || { echo "FAIL settings show"; fails=$((fails + 1)); }

# Content round trip into a second store given by --db.
OTHER="sqlite:$WORK/other.sqlite"
expect export 0 "" "$ADMIN" export-content "$WORK/content.json"
expect import 0 "imported 7 levels into chabakaData" "$ADMIN" --db "$OTHER" import-content "$WORK/content.json"
expect same-content 0 "$("$ADMIN" tree get chabakaData)" "$ADMIN" --db "$OTHER" tree get chabakaData
echo '{"level":[{"nochabaka":1}]}' > "$WORK/bad.json"
expect import-bad 1 "" "$ADMIN" --db "$OTHER" import-content "$WORK/bad.json"
expect import-missing 1 "" "$ADMIN" import-content "$WORK/none.json"
# Content files are validated: a grid whose clue has no answer names the grid and the fault.
expect validate 0 "" "$ADMIN" validate-content "$WORK/content.json"
echo '{"level":[{"chabaka":[{"HorizontalCareaux":2,"VerticalCareaux":2,"TypeCareau":["A","L1","D","KK"]}]}]}' > "$WORK/faulty.json"
expect validate-faulty 1 "" "$ADMIN" validate-content "$WORK/faulty.json"
stderr_has validate-faulty "level 0 grid 0: clue 0: no answer"
# The statistics table (a header, a rule and one row per level), then the
# whole content's figures: the shipped sample has no clue cut and no giveaway.
"$ADMIN" content-stats "$WORK/content.json" > "$WORK/stats.md" 2>"$WORK/err" || { echo "FAIL content-stats: $(cat "$WORK/err")"; fails=$((fails + 1)); }
[[ "$(head -n 9 "$WORK/stats.md" | grep -c '^|')" -eq 9 && "$(head -c 9 "$WORK/stats.md")" == "| level |" ]] || { echo "FAIL content-stats table: $(cat "$WORK/stats.md")"; fails=$((fails + 1)); }
grep -q '^clues cut at the default window: 0 ' "$WORK/stats.md" || { echo "FAIL content-stats cut clues: $(cat "$WORK/stats.md")"; fails=$((fails + 1)); }
grep -q '^giveaways (a clue holding another answer of its grid): 0,' "$WORK/stats.md" || { echo "FAIL content-stats giveaways: $(cat "$WORK/stats.md")"; fails=$((fails + 1)); }
grep -q '^| 6 | ' "$WORK/stats.md" || { echo "FAIL content-stats has no level 6"; fails=$((fails + 1)); }
expect stats-missing 1 "" "$ADMIN" content-stats "$WORK/none.json"
stderr_has stats-missing "cannot read"
expect import-faulty 1 "" "$ADMIN" --db "$OTHER" import-content "$WORK/faulty.json"
stderr_has import-faulty "no answer"
expect reseed 0 "" "$ADMIN" --db "$OTHER" seed
expect reseeded-settings 0 60 "$ADMIN" --db "$OTHER" tree get Firebase_Controller/Time_To_Delete_winning_Rooms

# Errors: corrupt file, unknown scheme, a login on the command line, usage.
head -c 4096 /dev/urandom > "$WORK/corrupt.sqlite"
expect corrupt 1 "" "$ADMIN" --db "sqlite:$WORK/corrupt.sqlite" tree get x
stderr_has corrupt 'not a database'
expect scheme 2 "" "$ADMIN" --db "ftp://host/x" tree get x
stderr_has scheme 'not a database address'
expect bogus-address 2 "" "$ADMIN" --db bogus:x tree get x
expect login 2 "" "$ADMIN" --db "http://user:secret@127.0.0.1:5984/chabaka" tree get x
if grep -q secret "$WORK/err"; then echo "FAIL login: the password was echoed"; fails=$((fails + 1)); fi
# The configuration file encryption, with the test's own key material from the
# environment. The cipher text must match an independent computation: key and
# IV from python3's PBKDF2-HMAC-SHA1, the file encrypted by `openssl enc`.
export CHABAKA_CRYPTO_PASSWORD=24680 CHABAKA_CRYPTO_SALT='sel-de-test-àé§' CHABAKA_CRYPTO_FALLBACK_SALT=fallback-16bytes
# independent FILE SALT OUT: what the tool should write for FILE
independent() {
    local keyiv
    keyiv=$(python3 -c 'import hashlib,sys; print(hashlib.pbkdf2_hmac("sha1", sys.argv[1].encode(), sys.argv[2].encode(), 2000, 48).hex())' \
        "$CHABAKA_CRYPTO_PASSWORD" "$2")
    openssl enc -aes-256-cbc -K "${keyiv:0:64}" -iv "${keyiv:64:32}" -in "$1" -out "$3"
}
same() { # NAME FILE-A FILE-B
    cmp -s "$2" "$3" || { echo "FAIL $1: $2 and $3 differ"; fails=$((fails + 1)); }
}
printf '{\n  "project_info": {"project_id": "chabaka"}\n}\n' > "$WORK/services.json"
cp "$WORK/services.json" "$WORK/plain.json"
independent "$WORK/plain.json" "$CHABAKA_CRYPTO_SALT" "$WORK/expected.bin"
expect crypt-encrypt 0 "file is crypted!!!!" "$ADMIN" crypt encrypt "$WORK/services.json"
same crypt-matches-openssl "$WORK/services.json" "$WORK/expected.bin"
CHABAKA_CRYPTO_PASSWORD=13579 expect crypt-wrong-password 1 "" "$ADMIN" crypt decrypt "$WORK/services.json"
stderr_has crypt-wrong-password 'password not correct!!!'
same crypt-wrong-password-untouched "$WORK/services.json" "$WORK/expected.bin"
expect crypt-decrypt 0 "file is Decrypted!!!!" "$ADMIN" crypt decrypt "$WORK/services.json"
same crypt-round-trip "$WORK/services.json" "$WORK/plain.json"
# An empty salt text: the fallback salt.
: > "$WORK/empty.json"
independent "$WORK/empty.json" "$CHABAKA_CRYPTO_FALLBACK_SALT" "$WORK/expected-empty.bin"
CHABAKA_CRYPTO_SALT= expect crypt-empty-fallback 0 "file is crypted!!!!" "$ADMIN" crypt encrypt "$WORK/empty.json"
same crypt-fallback-matches-openssl "$WORK/empty.json" "$WORK/expected-empty.bin"
[[ $(stat -c %s "$WORK/empty.json") -eq 16 ]] || { echo "FAIL crypt-empty: not 16 bytes"; fails=$((fails + 1)); }
if grep -rqs -e 24680 -e sel-de-test "$WORK/err" "$WORK/data"; then
    echo "FAIL crypt: the key material reached the output or a log"; fails=$((fails + 1))
fi
expect crypt-missing 1 "" "$ADMIN" crypt encrypt "$WORK/none.json"
stderr_has crypt-missing 'cannot read'
expect crypt-usage 2 "" "$ADMIN" crypt scramble "$WORK/plain.json"
unset CHABAKA_CRYPTO_PASSWORD CHABAKA_CRYPTO_SALT CHABAKA_CRYPTO_FALLBACK_SALT
expect usage 2 "" "$ADMIN" tree
expect unknown 2 "" "$ADMIN" frobnicate

if [[ $fails -ne 0 ]]; then
    echo "$fails admin checks failed"
    exit 1
fi
echo "admin checks passed"
