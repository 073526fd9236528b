#!/usr/bin/env bash
# ambrix-ir serve over HTTP, with the simulated hub preloaded: who may call
# it, the page and its headers, the command line in-process giving the
# bytes the command line gives, a body nested too deep and small hostile
# requests, apply reaching the hub and the bus log, a taken port, --listen
# with --allow-host, --open without the token on a command line, and
# SIGTERM.
#
#   serve_test.sh WORKDIR TOOL [TOOL ARGUMENTS...]
#
# Needs AMBRIX_SIM_PRELOAD (the simulated hub) and curl.
. "$(dirname "$0")/../../../tests/shell/helpers.sh"
begin_test work -- "$@"
need_simulated_hub
command -v curl >/dev/null || skip "no curl"
# Serve's state folder, under the test's own folder.
export XDG_CACHE_HOME=$PWD/cache
state=$XDG_CACHE_HOME/ambrix-ir/serve

# Ceilings of the waits, each a hundred times and more what it takes
# sanitized on two cores shared with a busy loop each (medians of ten runs,
# the worst seen in brackets): the server's start to its URL, 0.14 s (0.15
# s); one answer, 2 ms (20 ms, encode); the end after SIGTERM, 0.07 s (0.08
# s). A test that meets every ceiling ends in under two minutes.
START_SECONDS=30
ANSWER_SECONDS=10
END_SECONDS=30

# serve ARGS...: a server in the background, its pid in $server, its
# address in $base and token in $token once it printed its URL.
printed_url() { grep -qE '^http://.*#token=[0-9a-f]{64}$' url; }
ended() { ! kill -0 "$server" 2>/dev/null; }
serve() {
    LD_PRELOAD=$AMBRIX_SIM_PRELOAD "${program[@]}" serve "$@" >url 2>serve.err </dev/null &
    server=$!
    # It prints its URL once it listens; a server that ended instead is
    # told by what it printed.
    await "$START_SECONDS" "serve printed its URL or ended" eval 'printed_url || ended'
    url=$(head -1 url)
    [[ $url =~ ^(http://127\.0\.0\.1:[0-9]+)/#token=([0-9a-f]{64})$ ]] ||
        die "serve printed no URL: $(cat url serve.err)"
    base=${BASH_REMATCH[1]} token=${BASH_REMATCH[2]}
}
trap '[ -n "${server:-}" ] && kill "$server" 2>/dev/null' EXIT

# call NAME WANT CURL-ARGS...: the answer's body in `body`, its headers in
# `headers`; WANT is the HTTP status expected. ANSWER_SECONDS is the ceiling
# of each answer.
call() {
    local name=$1 want=$2 asked
    shift 2
    code=$(curl -s --max-time "$ANSWER_SECONDS" -o body -D headers -w '%{http_code}' "$@")
    asked=$?
    # A server that does not answer one call answers none after it. Another
    # error of curl's is told by the status: a refusal that closes the
    # connection while curl still sends may give one and still be answered.
    [ "$asked" -eq 28 ] && die "$name: no answer within $ANSWER_SECONDS s"
    [ "$code" = "$want" ] || fail "$name: HTTP $code (curl's exit status $asked), expected $want: $(head -c 300 body)"
}
api() { call "$1" "$2" -H "X-Ambrix-Token: $token" "${@:3}"; }
# run NAME ARGS-JSON: POST /api/run, 200 expected.
run_api() { api "$1" 200 -H 'Content-Type: application/json' -d "{\"args\": $2}" "$base/api/run"; }
upload() {
    api "upload $1" 200 -H 'Content-Type: application/json' \
        -d "{\"name\": \"$1\", \"base64\": \"$(base64 -w0 "$1")\"}" "$base/api/files"
}

echo '{"format": "ambrix-ir-tuning", "formatVersion": 1, "tuningVersion": 7, "mSwipeCount": 9}' >swipe.json
serve --port 0 --tuning swipe.json

# The page: no token needed, its security headers on.
call "the page" 200 "$base/"
expect_text "the page" body "<html"
expect_text "the page's policy" headers \
    "Content-Security-Policy: default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; connect-src 'self'; object-src 'none'; frame-ancestors 'none'; base-uri 'none'"
expect_text "the page's headers" headers "X-Content-Type-Options: nosniff"
expect_text "the page's headers" headers "Referrer-Policy: no-referrer"
call "uPlot" 200 "$base/app/vendor/uPlot.esm.js"
expect_text "uPlot's type" headers "Content-Type: text/javascript"

# Who may call it.
call "no token" 403 "$base/api/session"
api "a foreign Host" 403 -H "Host: evil.example" "$base/api/session"
expect_text "a foreign Host" body '"the Host header names \"evil.example\", not this server"'
api "a foreign Origin on GET" 403 -H "Origin: http://evil.example" "$base/api/session"
api "a foreign Origin on POST" 403 -H "Origin: http://evil.example" -d '{"args": ["versions"]}' "$base/api/run"
api "a cross-site fetch" 403 -H "Sec-Fetch-Site: cross-site" "$base/api/session"
head -c $((4 * 1024 * 1024 + 1)) /dev/zero >big.json
api "a body over the limit" 413 -H "Expect: 100-continue" --data-binary @big.json "$base/api/run"
api "the same, sent whole" 413 -H "Expect:" --data-binary @big.json "$base/api/run"
api "with the token" 200 -H "Origin: ${base}" "$base/api/session"
expect_text "the session" body '"hub":"kovish"'
expect_text "the session's start file" body '{"kind":"tuning","name":"swipe.json","size":'
grep -qi "access-control-allow" headers && fail "a CORS header was answered: $(cat headers)"

# encode in-process writes exactly what encode writes at a terminal.
run_api "encode" '["encode", "swipe.json", "--hub", "kovish", "-o", "block.bin"]'
expect_text "encode" body '"exitStatus":0'
expect_text "encode" body '"written":[{"kind":"block","name":"block.bin","size":255}]'
api "the written block" 200 "$base/api/files/block.bin"
"${program[@]}" encode swipe.json --hub kovish -o wanted.bin 2>/dev/null || fail "encode at the command line"
cmp -s body wanted.bin || fail "the block written through the API differs from encode's"

# Files that are not the session's are neither read nor written.
run_api "a path outside" '["decode", "/etc/passwd"]'
expect_text "a path outside" body '"exitStatus":2'
expect_text "a path outside" body "/etc/passwd: no such file in this session"
run_api "an output outside" '["encode", "swipe.json", "--hub", "kovish", "-o", "/tmp/serve-test.bin"]'
expect_text "an output outside" body "not a session file's name"
[ -e /tmp/serve-test.bin ] && fail "an output outside the session was written"
api "watch is not run" 400 -d '{"args": ["watch"]}' "$base/api/run"
expect_text "watch is not run" body '"exitStatus":2'
api "apply --watch is not run" 400 -d '{"args": ["apply", "--watch", "swipe.json"]}' "$base/api/run"
api "an upload under a path" 400 -d '{"name": "../x", "base64": ""}' "$base/api/files"
api "an upload under a path, replacing" 400 -d '{"name": "../x", "base64": "", "replace": true}' "$base/api/files"

# A name taken gets a suffix, unless the upload replaces the file.
api "a taken name" 200 -d '{"name": "swipe.json", "base64": "e30="}' "$base/api/files"
expect_text "a taken name" body '"name":"swipe-2.json"'
api "a replacing upload" 200 -d '{"name": "swipe-2.json", "base64": "e30K", "replace": true}' "$base/api/files"
expect_text "a replacing upload" body '"name":"swipe-2.json","size":3'

# A body nested 100,000 deep, well under the size limit, is refused before
# anything recurses over it; the server and its session stay.
{ printf '{"args":'; head -c 100000 /dev/zero | tr '\0' '['; head -c 100000 /dev/zero | tr '\0' ']'; printf '}'; } >deep.json
api "a body nested 100,000 deep" 400 -H 'Content-Type: application/json' --data-binary @deep.json "$base/api/run"
expect_text "a body nested 100,000 deep" body "nests arrays and objects deeper than the 64 levels"
api "the session after the deep body" 200 "$base/api/session"
expect_text "the session after the deep body" body '"name":"swipe-2.json","size":3'

# Small hostile requests, one a row: what each is answered, and what the
# answer says, whole. A raw request is sent as it is, which curl would not.
cp "$(dirname "$0")/../../../tests/trace/golden/scenario-x86_64.jsonl" scenario.jsonl
upload scenario.jsonl
api "a trace to open" 200 -d '{"file": "scenario.jsonl"}' "$base/api/traces/open"
expect_text "a trace to open" body '"id":1,'
raw() {
    local port=${base##*:}
    timeout "$ANSWER_SECONDS" bash -c 'exec 3<>/dev/tcp/127.0.0.1/$0; printf "%b" "$1" >&3; cat <&3' "$port" "$1" >raw.out
    code=$(head -1 raw.out | cut -d' ' -f2)
    [ "$code" = "$2" ] || fail "$3: HTTP $code, expected $2: $(head -c 300 raw.out)"
    sed '1,/^\r$/d' raw.out >body
}
nul_name='{"name": "a\u0000b.bin", "base64": ""}'
while IFS='|' read -r name want words path curl_args; do
    if [ "$path" = raw ]; then
        raw "$curl_args" "$want" "$name"
    else
        eval "extra=($curl_args)"
        api "$name" "$want" "${extra[@]}" "$base$path"
    fi
    expect_text "$name" body "$words"
done <<EOF
two Host headers|400|"the request has 2 Host headers; one names the server"|raw|GET /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\nX-Ambrix-Token: $token\r\nConnection: close\r\n\r\n
a NUL in an upload's name|400|"a\\\\x00b.bin: not a session file's name: a name may not hold a control character"|/api/files|-d '$nul_name'
a NUL in a file's path|404|"a\\\\x00b.bin: no such file in this session"|/api/files/a%00b.bin|
a trace id past the largest|404|"trace 99999999999999999999 is not open"|/api/traces/99999999999999999999/events|
a trace id of 2^32 + 1|404|"trace 4294967297 is not open"|/api/traces/4294967297/events|
a diff's trace id of 2^32 + 1|404|"trace 4294967297 is not open"|/api/traces/diff?a=1&b=4294967297|
EOF

# apply reaches the hub: read sees it, the bus log has the exchanges.
run_api "read before" '["read"]'
expect_text "read before" body "mSwipeCount                                        00"
run_api "apply" '["apply", "swipe.json"]'
expect_text "apply" body '"exitStatus":0'
run_api "read after" '["read"]'
expect_text "read after" body "mSwipeCount                                        09"
api "the bus log" 200 "$base/api/hub/log?after=0"
expect_text "the bus log" body '"node":"/dev/kovish","request":"IR_CONFIG_SET","result":0'
expect_text "the bus log" body '"bytes":255'
api "the apply marks" 200 "$base/api/hub/applied"
expect_text "the apply marks" body '"name":"swipe.json"'
api "the readings" 200 "$base/api/hub/readings"
expect_text "the readings" body '"mAmbientMinRead":0'
# The server samples from its start: the ring has its first sample already.
api "the readings' ring" 200 "$base/api/hub/readings/ring?after=-1"
expect_text "the readings' ring" body '"intervalMs":1000'
expect_text "the readings' ring" body '"mAmbientMinRead":0'
api "the ring after no time" 400 "$base/api/hub/readings/ring?after=soon"
expect_text "the ring after no time" body '"after=soon: not a time in ms"'
api "the bus log's polls" 200 "$base/api/hub/log?after=0"
expect_text "the bus log's polls" body '"poll":true'

# The working set is kept in the state folder, private, and the running
# server's address with it for a page that lost its token.
api "no bench yet" 200 "$base/api/bench"
expect_text "no bench yet" body '{"bench":null,"kept":true}'
api "a bench kept" 200 -X PUT -d '{"tuning": {"mSwipeCount": 7}}' "$base/api/bench"
api "the bench back" 200 "$base/api/bench"
expect_text "the bench back" body '{"bench":{"tuning":{"mSwipeCount":7}},"kept":true}'
api "a bench that is not an object" 400 -X PUT -d '[1]' "$base/api/bench"
[ "$(stat -c %a "$state") $(stat -c %a "$state/bench.json") $(stat -c %a "$state/address")" = "700 600 600" ] ||
    fail "the state folder's modes: $(stat -c '%n %a' "$state" "$state"/*)"
"${program[@]}" serve --address >address.out 2>address.err || fail "serve --address: $(cat address.err)"
[ "$(cat address.out)" = "$url" ] || fail "serve --address printed $(cat address.out), not $url"

# A dry run's plan is applied only while the session's tuning file holds
# the set the dry run read.
run_api "a dry run's plan" '["apply", "swipe.json", "--dry-run", "-o", "swipe.plan"]'
expect_text "a dry run's plan" body '"name":"swipe.plan"'
echo '{"format": "ambrix-ir-tuning", "formatVersion": 1, "tuningVersion": 7, "mSwipeCount": 3}' >saved.json
api "swipe.json saved again" 200 -d "{\"name\": \"swipe.json\", \"base64\": \"$(base64 -w0 saved.json)\", \"replace\": true}" "$base/api/files"
run_api "the plan of another set" '["apply", "--expect", "swipe.plan"]'
expect_text "the plan of another set" body '"exitStatus":1'
expect_text "the plan of another set" body '"stalePlan":true'
expect_text "the plan of another set" body "swipe.json changed since the dry run that made swipe.plan"
run_api "a dry run of the set saved" '["apply", "swipe.json", "--dry-run", "-o", "swipe.plan"]'
run_api "its plan" '["apply", "--expect", "swipe.plan", "--verify"]'
expect_text "its plan" body '"exitStatus":0'
expect_text "its plan" body "mSwipeCount  201  9 -> 3"
api "the plan's apply mark" 200 "$base/api/hub/applied"
[ "$(grep -o '"name":"swipe.json"' body | wc -l)" -eq 2 ] || fail "the plan's apply is not marked as swipe.json's: $(cat body)"

# A taken port is named, with what to do.
port=${base##*:}
LD_PRELOAD=$AMBRIX_SIM_PRELOAD "${program[@]}" serve --port "$port" >taken.out 2>taken.err </dev/null
status=$?
expect_status "a taken port" 2
expect_text "a taken port" taken.err "ambrix-ir serve: 127.0.0.1:$port: Address already in use; pick another with --port"

# A trace it is started with is read through before it serves: a bad line
# stops it, naming the line.
printf '{"format": "something else"}\n' >bad.jsonl
LD_PRELOAD=$AMBRIX_SIM_PRELOAD "${program[@]}" serve --port 0 --trace bad.jsonl >bad.out 2>bad.err </dev/null
status=$?
expect_status "a bad trace at start" 2
expect_text "a bad trace at start" bad.err "ambrix-ir serve: bad.jsonl: line 1: "
[ -s bad.out ] && fail "a bad trace at start: serve printed a URL"

# --listen takes the address itself and the names --allow-host gives as
# Host, besides the loopback names; no other.
LD_PRELOAD=$AMBRIX_SIM_PRELOAD "${program[@]}" serve --port 0 --listen 127.0.0.2 --allow-host bench.test \
    >listen.url 2>listen.err </dev/null &
listener=$!
await "$START_SECONDS" "serve --listen printed its URL" test -s listen.url
[[ $(head -1 listen.url) =~ ^(http://127\.0\.0\.2:[0-9]+)/#token=([0-9a-f]{64})$ ]] ||
    fail "serve --listen 127.0.0.2 printed $(cat listen.url listen.err)"
listen_base=${BASH_REMATCH[1]} listen_token=${BASH_REMATCH[2]} listen_port=${listen_base##*:}
for host_case in "127.0.0.2:$listen_port 200" "bench.test:$listen_port 200" "BENCH.TEST 200" \
                 "localhost:$listen_port 200" "127.0.0.1 200" "127.0.0.3:$listen_port 403" "evil.example 403"; do
    read -r host want <<<"$host_case"
    call "--listen 127.0.0.2, Host $host" "$want" -H "X-Ambrix-Token: $listen_token" -H "Host: $host" \
        "$listen_base/api/session"
done
kill -TERM "$listener"
wait "$listener"

# --open hands the browser a file only this user may read, which sends it
# on to the URL: the token is on no command line. The stand-in browser
# records its own command line and the file as it finds it.
cat >browser.sh <<'EOF'
#!/bin/sh
tr '\0' ' ' </proc/$$/cmdline >browser.cmdline
stat -c '%a' "$(dirname "$1")" >browser.modes
stat -c '%a' "$1" >>browser.modes
cp "$1" browser.page
EOF
chmod +x browser.sh
BROWSER=$PWD/browser.sh LD_PRELOAD=$AMBRIX_SIM_PRELOAD "${program[@]}" serve --port 0 --open >open.url 2>open.err </dev/null &
opener=$!
await "$START_SECONDS" "the stand-in browser ran" test -s browser.page
open_token=$(sed -n 's/.*#token=//p' open.url)
[ ${#open_token} -eq 64 ] || fail "--open: no URL printed: $(cat open.url open.err)"
grep -q "$open_token" browser.cmdline && fail "--open: the token is on the browser's command line: $(cat browser.cmdline)"
[ "$(cat browser.modes)" = "$(printf '700\n600')" ] || fail "--open: the folder's and file's modes are $(cat browser.modes)"
expect_text "--open's file" browser.page "<meta http-equiv=\"refresh\" content=\"0;url=$(head -1 open.url)\">"
page_file=$(tr ' ' '\n' <browser.cmdline | grep workbench.html)
kill -TERM "$opener"
wait "$opener"
[ -e "$page_file" ] && fail "--open: $page_file is left after the server ended"

# SIGTERM ends it, with status 0, once its connections are done: curl
# closed each, so at once.
kill -TERM "$server"
if await "$END_SECONDS" "serve ended after SIGTERM" ended; then
    wait "$server"
    status=$?
    server=
    expect_status "SIGTERM" 0
fi

# The server that ended takes its address with it; the next one, with a
# token of its own, gives the bench back.
"${program[@]}" serve --address >address.out 2>address.err
status=$?
expect_status "serve --address with no server" 2
expect_text "serve --address with no server" address.err \
    "ambrix-ir serve: no workbench is serving from $state: start one with ambrix-ir serve"
first_token=$token
serve --port 0
[ "$token" != "$first_token" ] || fail "a restarted server kept its token"
api "the bench after a restart" 200 "$base/api/bench"
expect_text "the bench after a restart" body '{"bench":{"tuning":{"mSwipeCount":7}},"kept":true}'
kill -TERM "$server"
await "$END_SECONDS" "the restarted serve ended after SIGTERM" ended && server=
finish
