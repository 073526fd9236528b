#!/usr/bin/env python3
"""ambrix-ir serve against callers that hold its connections or its
memory: slow header bytes, idle kept-alive connections, a chunked body past
its limit, a body shorter than its Content-Length, JSON sent as a form,
uploads past the session's limit, a large upload, a trace named on the
command line cut shorter on disk while it is read.

    hostile_callers_test.py TOOL TRACE [--answer-within SECONDS]

TRACE is a trace whose lines make the large upload. With --answer-within
only the slow and idle callers run, and a normal request must be answered
within SECONDS among them (the timing lane, where nothing runs beside it);
without it every case runs and such a request must only be answered.
AMBRIX_IR_SANITIZED (a sanitized server) leaves out the bound on the large
upload's memory, which the sanitizers' own allocator sets.
"""
import base64
import json
import os
import re
import selectors
import socket
import subprocess
import sys
import threading
import time

DRIBBLING = 200
IDLE = 100
JSON_LIMIT = 4 << 20
# What the server allows, as it says in `serve --help`.
HEADER_SECONDS = 5
IDLE_SECONDS = 2
STALL_SECONDS = 2

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


class Server:
    def __init__(self, tool, *options):
        self.process = subprocess.Popen([tool, "serve", "--port", "0", *options], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline().strip()
        match = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64})", line)
        if not match:
            self.process.kill()
            sys.exit("serve printed no URL: %r %s" % (line, self.process.stderr.read()))
        self.port, self.token = int(match.group(1)), match.group(2)

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=30)

    def head(self, method, path, extra=""):
        return ("%s %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Ambrix-Token: %s\r\n%s"
                % (method, path, self.port, self.token, extra)).encode()

    def end(self):
        self.process.terminate()
        self.process.wait(timeout=30)


def read_answer(sock):
    """One answer: (status, headers text, body); status 0 when the
    connection ended first."""
    data = b""
    while b"\r\n\r\n" not in data:
        try:
            piece = sock.recv(65536)
        except (ConnectionResetError, socket.timeout):
            piece = b""
        if not piece:
            return 0, "", data
        data += piece
    head, _, first = data.partition(b"\r\n\r\n")
    head = head.decode("latin-1")
    length = re.search(r"(?im)^content-length: *(\d+)", head)
    want = int(length.group(1)) if length else 0
    body = bytearray(first)
    while len(body) < want:
        piece = sock.recv(1 << 20)
        if not piece:
            break
        body += piece
    return int(head.split(" ", 2)[1]), head, bytes(body)


def normal_request(server):
    """GET /api/session on a connection of its own: (status, seconds)."""
    started = time.monotonic()
    with server.connect() as sock:
        sock.sendall(server.head("GET", "/api/session", "Connection: close\r\n\r\n"))
        status, _, _ = read_answer(sock)
    return status, time.monotonic() - started


class EndWatch(threading.Thread):
    """When the server first answers or ends each of `socks`: their times
    in `ended`, None for those it did not by the stop."""

    def __init__(self, socks):
        super().__init__()
        self.selector = selectors.DefaultSelector()
        for i, sock in enumerate(socks):
            self.selector.register(sock, selectors.EVENT_READ, i)
        self.ended = [None] * len(socks)
        self.stop = threading.Event()
        self.start()

    def run(self):
        while not self.stop.is_set() and None in self.ended:
            for key, _ in self.selector.select(timeout=0.05):
                self.ended[key.data] = time.monotonic()
                self.selector.unregister(key.fileobj)

    def finish(self, deadline):
        while None in self.ended and time.monotonic() < deadline:
            time.sleep(0.05)
        self.stop.set()
        self.join()
        return self.ended


def slow_and_idle(server, bound):
    """A normal request among 200 connections sending a header byte every
    quarter second and 100 idle kept-alive ones; the first end at the
    header deadline however they trickle, the others at the idle timeout."""
    dribblers = []
    for _ in range(DRIBBLING):
        dribblers.append((server.connect(), time.monotonic()))
    idle = []
    for _ in range(IDLE):
        sock = server.connect()
        sock.sendall(server.head("GET", "/api/session", "\r\n"))
        status, _, _ = read_answer(sock)
        if status != 200:
            fail("an idle caller's first request: HTTP %d" % status)
        idle.append((sock, time.monotonic()))
    held = dribblers + idle
    watch = EndWatch([sock for sock, _ in held])
    trickle = server.head("GET", "/api/session", "X-Slow: " + "a" * 100000)
    stop = threading.Event()

    def dribble():
        at = 0
        while not stop.wait(0.25):
            for sock, _ in dribblers:
                try:
                    sock.send(trickle[at:at + 1])
                except OSError:
                    pass
            at += 1

    dribbling = threading.Thread(target=dribble)
    dribbling.start()
    try:
        # While all are held, and once more after the idle ones are let go.
        for wait in (0.5, 1.0, IDLE_SECONDS + 1.0):
            time.sleep(wait)
            status, seconds = normal_request(server)
            if status != 200:
                fail("a normal request among slow and idle callers: HTTP %d" % status)
            elif bound is not None and seconds > bound:
                fail("a normal request among slow and idle callers: answered in %.2f s, more than %.2f s"
                     % (seconds, bound))
            print("a normal request among slow and idle callers: HTTP %d in %.3f s" % (status, seconds))
        ended = watch.finish(time.monotonic() + HEADER_SECONDS + 5)
        for name, first, last, limit in (("an idle kept-alive connection", DRIBBLING, len(held), IDLE_SECONDS),
                                         ("a connection trickling its headers", 0, DRIBBLING, HEADER_SECONDS)):
            lasted = [ended[i] - held[i][1] for i in range(first, last) if ended[i] is not None]
            if len(lasted) != last - first:
                fail("%s: %d of %d still open 5 s after the %d s limit" % (name, last - first - len(lasted),
                                                                          last - first, limit))
            elif min(lasted) < limit - 0.5:
                fail("%s: ended after %.2f s, before its %d s" % (name, min(lasted), limit))
            else:
                print("%s: ended after %.2f to %.2f s (limit %d s)" % (name, min(lasted), max(lasted), limit))
    finally:
        stop.set()
        dribbling.join()
        watch.finish(0)
        for sock, _ in held:
            sock.close()


def error_of(body):
    try:
        return json.loads(body)["error"]
    except (ValueError, KeyError, TypeError):
        return None


def chunked_past_limit(server):
    """A chunked body that never ends is refused once past its limit, not
    read whole first."""
    with server.connect() as sock:
        sock.sendall(server.head("POST", "/api/run", "Transfer-Encoding: chunked\r\n\r\n"))
        chunk = b"10000\r\n" + b"[" * 0x10000 + b"\r\n"
        sent = 0
        sock.settimeout(5)
        try:
            while sent < 64 * JSON_LIMIT:
                sock.sendall(chunk)
                sent += len(chunk)
        except OSError:
            pass
        status, _, body = read_answer(sock)
    message = error_of(body)
    if status != 413 or message is None or str(JSON_LIMIT) not in message:
        fail("a chunked body past its limit: HTTP %d %r, expected 413 naming %d" % (status, body[:200], JSON_LIMIT))
    # What the socket buffers held besides; a body read whole would take all 256 MiB.
    if sent > 4 * JSON_LIMIT:
        fail("a chunked body past its limit: %d bytes sent before the server stopped taking them" % sent)
    print("a chunked body past its limit: HTTP %d after %d bytes sent: %s" % (status, sent, message))


def short_bodies(server):
    """A body shorter than its Content-Length: answered at once when the
    caller ends its side, after the stall when it just stops."""
    cases = (("ends its side", True, 0, STALL_SECONDS - 0.5, "ended before the body did"),
             ("stops sending", False, STALL_SECONDS - 0.5, STALL_SECONDS + 5, "no byte of the body came"))
    for name, half_close, least, most, words in cases:
        with server.connect() as sock:
            sock.sendall(server.head("POST", "/api/run", "Content-Length: 1000\r\n\r\n") + b'{"args": [')
            started = time.monotonic()
            if half_close:
                sock.shutdown(socket.SHUT_WR)
            status, _, body = read_answer(sock)
            seconds = time.monotonic() - started
        message = error_of(body) or ""
        if status != 400 or words not in message:
            fail("a short body, the caller %s: HTTP %d %r, expected 400 saying %r" % (name, status, body[:200], words))
        elif not least <= seconds <= most:
            fail("a short body, the caller %s: answered after %.2f s, not within %.1f to %.1f s"
                 % (name, seconds, least, most))
        print("a short body, the caller %s: HTTP %d after %.2f s: %s" % (name, status, seconds, message))


def form_bodies(server):
    """JSON sent with a form's Content-Type has the JSON limit, no other."""
    name = "x" * (100 << 10)
    cases = (("100 KiB", json.dumps({"args": ["decode", name]}).encode(), 200, '"exitStatus":2'),
             ("past the limit", b" " * (JSON_LIMIT + 1), 413, str(JSON_LIMIT)))
    for label, body, want, words in cases:
        with server.connect() as sock:
            sock.sendall(server.head("POST", "/api/run", "Content-Type: application/x-www-form-urlencoded\r\n"
                                     "Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body)))
            try:
                sock.sendall(body)
            except OSError:
                pass
            status, _, answer = read_answer(sock)
        if status != want or words not in answer.decode("utf-8", "replace"):
            fail("a form-encoded JSON body, %s: HTTP %d %r, expected %d with %r" % (label, status, answer[:200],
                                                                                  want, words))
        print("a form-encoded JSON body, %s: HTTP %d" % (label, status))


def call(server, method, path, body=b""):
    """A request on a connection of its own: (status, body)."""
    with server.connect() as sock:
        sock.sendall(server.head(method, path, "Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body)) + body)
        status, _, answer = read_answer(sock)
    return status, answer


def upload_body(name, data):
    return json.dumps({"name": name, "base64": base64.b64encode(data).decode()}).encode()


def session_limit(tool):
    """Uploads share the session's limit; a file deleted gives its room back."""
    server = Server(tool, "--max-session", "64K")
    try:
        tuning = b'{"format": "ambrix-ir-tuning", "formatVersion": 1, "tuningVersion": 7, "mSwipeCount": 9}'
        room = "bytes the session has room for"
        cases = (("the first upload", "POST", "/api/files", upload_body("a.bin", b"a" * 40000), 200, "a.bin"),
                 ("one past the limit", "POST", "/api/files", upload_body("b.bin", b"b" * 40000), 413,
                  "the upload's file: more than the 25536 " + room + ": its files hold 40000 of the 65536 it may "
                  "hold (serve --max-session)"),
                 ("a tuning file", "POST", "/api/files", upload_body("swipe.json", tuning), 200, "tuning"),
                 ("a file that leaves 100 bytes", "POST", "/api/files",
                  upload_body("c.bin", b"c" * (25536 - len(tuning) - 100)), 200, "c.bin"),
                 ("a command's output past it", "POST", "/api/run",
                  json.dumps({"args": ["encode", "--hub", "kovish", "-o", "block.bin", "swipe.json"]}).encode(), 200,
                  "block.bin: 255 bytes, more than the 100 " + room),
                 ("the first deleted", "DELETE", "/api/files/a.bin", b"", 204, ""),
                 ("the second again", "POST", "/api/files", upload_body("b.bin", b"b" * 40000), 200, "b.bin"))
        for name, method, path, body, want, words in cases:
            status, answer = call(server, method, path, body)
            text = answer.decode("utf-8", "replace")
            if status != want or words not in text:
                fail("the session's limit, %s: HTTP %d %r, expected %d with %r" % (name, status, text[:300], want,
                                                                                 words))
            print("the session's limit, %s: HTTP %d %s" % (name, status, text[:120]))
    finally:
        server.end()


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        return int(re.search(r"VmHWM:\s*(\d+) kB", status.read()).group(1))


def large_upload(tool, trace):
    """A 100 MiB trace uploaded: the server's resident peak grows by about
    the file, not by the several copies a body held whole would take."""
    with open(trace, "rb") as golden:
        header, *exchanges = golden.read().splitlines(keepends=True)
    lines = b"".join(exchanges)
    data = header + lines * ((100 << 20) // len(lines) + 1)
    data = data[:100 << 20]
    server = Server(tool)
    try:
        before = peak_kib(server.process.pid)
        status, answer = call(server, "POST", "/api/files", upload_body("large.jsonl", data))
        grown = (peak_kib(server.process.pid) - before) / 1024
    finally:
        server.end()
    if status != 200 or b'"kind":"trace"' not in answer:
        fail("a 100 MiB upload: HTTP %d %r" % (status, answer[:300]))
    ratio = grown / 100
    print("a 100 MiB upload: HTTP %d, the resident peak grew by %.0f MiB (%.2fx the file)" % (status, grown, ratio))
    if "AMBRIX_IR_SANITIZED" not in os.environ and ratio > 2.0:
        fail("a 100 MiB upload: the resident peak grew by %.2fx the file, more than 2x" % ratio)


def write_long_trace(golden, path, events):
    """The golden trace's exchanges over and over, numbered on (seq) and
    timed on (t_us) from round to round, as one recording."""
    with open(golden) as source:
        header, *lines = [line for line in source.read().split("\n") if line]
    body = []
    for line in lines:
        lead = re.match(r'\{"seq":(\d+),"t_us":(\d+),', line)
        body.append((int(lead.group(2)), line[lead.end():]))
    round_us = body[-1][0] + 1000
    with open(path, "w") as out:
        out.write(header + "\n")
        out.writelines('{"seq":%d,"t_us":%d,%s\n' % (seq, (seq - 1) // len(body) * round_us + body[(seq - 1) % len(body)][0],
                                                     body[(seq - 1) % len(body)][1]) for seq in range(1, events + 1))


def cut_trace(tool, golden):
    """A trace named on the command line, cut shorter on disk by another
    process while requests read it: they are refused, the server lives."""
    path = os.path.abspath("cut.jsonl")
    write_long_trace(golden, path, 200000)
    server = Server(tool, "--trace", path)
    statuses, stop = [], threading.Event()
    try:
        status, answer = call(server, "POST", "/api/traces/open", b'{"file": "cut.jsonl"}')
        trace = json.loads(answer)["id"]

        def read_all_over():
            at = 0
            while not stop.is_set():
                at = (at + 37000) % 199000
                statuses.append(call(server, "GET", "/api/traces/%d/events?from=%d&count=1000" % (trace, at))[0])

        reader = threading.Thread(target=read_all_over)
        reader.start()
        time.sleep(0.5)
        os.truncate(path, 1000)
        # Until a reader has met the cut, however busy the machine.
        cut_at = time.monotonic()
        while 409 not in statuses and time.monotonic() < cut_at + 30:
            time.sleep(0.05)
        stop.set()
        reader.join()
        after = [("the events past the cut", "GET", "/api/traces/%d/events?from=150000&count=10" % trace, b"", 409),
                 ("the file itself", "GET", "/api/files/cut.jsonl", b"", 400),
                 ("trace show of it", "POST", "/api/run", b'{"args": ["trace", "show", "cut.jsonl"]}', 200),
                 ("the session", "GET", "/api/session", b"", 200)]
        for name, method, asked, body, want in after:
            status, answer = call(server, method, asked, body)
            words = "" if asked == "/api/session" else "cut.jsonl: the file was cut shorter on disk while serve read it"
            if status != want or words not in answer.decode("utf-8", "replace"):
                fail("a trace cut on disk, %s: HTTP %d %r, expected %d with %r" % (name, status, answer[:300], want,
                                                                                 words))
            print("a trace cut on disk, %s: HTTP %d %s" % (name, status, answer[:100]))
    finally:
        stop.set()
        alive = server.process.poll() is None
        server.end()
    if not alive:
        fail("a trace cut on disk: the server ended (%s)" % server.process.returncode)
    unexpected = sorted(set(statuses) - {200, 400, 409})
    if unexpected or 409 not in statuses:
        fail("a trace cut on disk: the readers were answered %s" % sorted(set(statuses)))
    print("a trace cut on disk: %d requests during the cut, answered %s" % (len(statuses), sorted(set(statuses))))


def main():
    tool, trace = sys.argv[1], sys.argv[2]
    bound = float(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--answer-within" else None
    server = Server(tool)
    try:
        slow_and_idle(server, bound)
        if bound is None:
            chunked_past_limit(server)
            short_bodies(server)
            form_bodies(server)
        status, _ = normal_request(server)
        if status != 200:
            fail("the server after the hostile callers: HTTP %d" % status)
    finally:
        server.end()
    if server.process.returncode != 0:
        fail("serve ended with status %d: %s" % (server.process.returncode, server.process.stderr.read()))
    if bound is None:
        session_limit(tool)
        large_upload(tool, trace)
        cut_trace(tool, trace)
    if failures:
        sys.exit("%d failed" % len(failures))
    print("all cases passed")


main()
