"""The viewer's protections, each a table of requests and what they get.

    view_safety_test.py CFSI ARCHIVE_DIR
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from view_support import STOP_SIGNALS, Viewer  # noqa

CFSI = ARCHIVES = None

SECURITY_FIELDS = {
    "content-security-policy":
        "default-src 'self'; img-src 'self' blob:; frame-ancestors 'none'",
    "x-content-type-options": "nosniff",
    "referrer-policy": "no-referrer",
}


def raw_exchange(port, data, timeout=15):
    """Sends |data| on a fresh connection; returns what comes back until the
    server closes it (or |timeout|)."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(data)
        out = b""
        try:
            while True:
                piece = s.recv(65536)
                if not piece:
                    break
                out += piece
        except socket.timeout:
            pass
        return out


def status_of(response):
    line = response.split(b"\r\n", 1)[0]
    return int(line.split()[1]) if line.startswith(b"HTTP/1.1 ") else None


class SafetyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.viewer = Viewer(CFSI, os.path.join(ARCHIVES, "view.cfsi"))

    @classmethod
    def tearDownClass(cls):
        assert cls.viewer.stop() == 0
        cls.viewer.close()

    def check(self, cases):
        """Each case: (path, method, headers, token, expected status)."""
        for path, method, headers, token, expected in cases:
            status, fields, body = self.viewer.request(
                path, method=method, headers=headers, token=token)
            what = "%s %s %r" % (method, path, headers)
            self.assertEqual(status, expected, what)
            for name, value in SECURITY_FIELDS.items():
                self.assertEqual(fields.get(name), value, what)
        self.assertEqual(self.viewer.request("/api/entries")[0], 200,
                         "the server goes on")

    def test_host_must_name_this_server(self):
        p = self.viewer.port
        self.check([
            ("/api/entries", "GET", {"Host": h}, True, s) for h, s in [
                ("127.0.0.1:%d" % p, 200), ("localhost:%d" % p, 200),
                ("LOCALHOST:%d" % p, 200), ("[::1]:%d" % p, 200),
                ("evil.example", 403), ("evil.example:%d" % p, 403),
                ("127.0.0.1", 403), ("127.0.0.1:%d" % (p + 1), 403),
                ("127.0.0.1:%d.evil.example" % p, 403), ("", 403),
                ("localhost.:%d" % p, 403),
            ]])

    def test_origin_of_another_site_is_refused(self):
        p = self.viewer.port
        self.check([
            ("/api/entries", "GET", {"Origin": o}, True, s) for o, s in [
                ("http://127.0.0.1:%d" % p, 200),
                ("http://localhost:%d" % p, 200),
                ("http://evil.example", 403), ("null", 403),
                ("https://127.0.0.1:%d" % p, 403),
                ("http://127.0.0.1:%d" % (p + 1), 403),
            ]] + [
            ("/api/entries", "GET", {"Sec-Fetch-Site": v}, True, s) for v, s in [
                ("same-origin", 200), ("none", 200), ("cross-site", 403),
                ("same-site", 403),
            ]])

    def test_only_get_and_head(self):
        self.check([("/api/entries", m, None, True, 405)
                    for m in ("POST", "PUT", "DELETE", "PATCH", "OPTIONS",
                              "TRACE", "CONNECT")] +
                   [("/api/entries", "HEAD", None, True, 200)])
        _, fields, _ = self.viewer.request("/api/entries", method="POST")
        self.assertEqual(fields["allow"], "GET, HEAD")

    def test_token_or_cookie_is_required(self):
        t, p = self.viewer.token, self.viewer.port
        cookie = "cfsi_view_%d=" % p
        cases = [
            ("/api/entries", {}, False, 403),
            ("/", {}, False, 403),
            ("/app.js", {}, False, 403),
            ("/api/entries?token=" + "0" * 32, {}, False, 403),
            ("/api/entries?token=" + t[:-1], {}, False, 403),
            ("/api/entries?token=" + t + "0", {}, False, 403),
            ("/api/entries?token=" + t.upper(), {}, False, 403),
            ("/api/entries?token=", {}, False, 403),
            ("/api/entries", {"Cookie": cookie + t}, False, 200),
            ("/api/entries", {"Cookie": cookie + "0" * 32}, False, 403),
            ("/api/entries", {"Cookie": "cfsi_view_1=" + t}, False, 403),
            ("/api/entries", {"Cookie": "x" + cookie + t}, False, 403),
        ]
        self.check([(path, "GET", h, tok, s) for path, h, tok, s in cases])

    def test_unknown_paths_and_bad_numbers(self):
        cases = [
            ("/api/nothing", 404), ("/api/entries/0/other", 404),
            ("/api/entries/0", 404), ("/../etc/passwd", 404),
            ("/etc/passwd", 404), ("/index.html.bak", 404),
            ("/api/entries/0/raw/x", 404),
            ("/api/entries/9999/raw", 404),
            ("/api/entries/-1/raw", 400), ("/api/entries/01/raw", 400),
            ("/api/entries/1e3/png", 400), ("/api/entries/%30/raw", 400),
            ("/api/entries/99999999999999999999/thumbnail", 400),
            ("/api/entries//raw", 400), ("/api/entries/+1/raw", 400),
            ("/api/entries/0/png?mip=x", 400), ("/api/entries/0/png?mip=32", 400),
            ("/api/entries/0/png?mip=-1", 400), ("/api/match", 400),
            ("/api/entries?x=%zz", 400),
        ]
        self.check([(path, "GET", None, True, s) for path, s in cases])

    def test_caching_fields(self):
        cases = [("/api/entries", "no-store"), ("/api/entries/0/raw", "no-store"),
                 ("/api/entries/0/png", "private"),
                 ("/api/entries/0/thumbnail", "private")]
        for path, expected in cases:
            _, fields, _ = self.viewer.request(path)
            self.assertEqual(fields["cache-control"], expected, path)

    def test_oversized_and_malformed_requests_get_4xx(self):
        host = ("Host: %s\r\n" % self.viewer.host).encode()
        token = self.viewer.token.encode()
        cases = [
            (b"GET /" + b"a" * 20000 + b" HTTP/1.1\r\n" + host + b"\r\n", 431),
            (b"GET / HTTP/1.1\r\n" + host + b"X-Long: " + b"b" * 20000 +
             b"\r\n\r\n", 431),
            (b"GET / HTTP/1.1\r\n" + host +
             b"".join(b"X-%d: 1\r\n" % i for i in range(3000)) + b"\r\n", 431),
            (b"GET /api/entries?token=" + token + b" HTTP/1.1\r\n" + host +
             b"Content-Length: 5\r\n\r\nhello", 413),
            (b"GET /api/entries?token=" + token + b" HTTP/1.1\r\n" + host +
             b"Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 413),
            (b"GET / HTTP/9.9\r\n" + host + b"\r\n", 400),
            (b"GET /\x01\x1b[31m HTTP/1.1\r\n" + host + b"\r\n", 400),
            (b"\x00\xff\xfe garbage\r\n\r\n", 400),
            (b"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 403),
        ]
        for data, expected in cases:
            response = raw_exchange(self.viewer.port, data)
            self.assertEqual(status_of(response), expected, data[:60])
        self.assertEqual(self.viewer.request("/api/entries")[0], 200)
        self.assertTrue(self.viewer.alive())

    def test_errors_are_logged_with_the_request_line_escaped(self):
        raw_exchange(self.viewer.port,
                     b"GET /\x1b[31mred HTTP/1.1\r\nHost: x\r\n\r\n")
        raw_exchange(self.viewer.port,
                     b"GET /no\x7fsuch?token=" + self.viewer.token.encode() +
                     b" HTTP/1.1\r\nHost: " + self.viewer.host.encode() +
                     b"\r\n\r\n")
        self.viewer.request("/nothing")
        log = self.viewer.stderr()
        self.assertIn("\\x1b[31mred", log)
        self.assertIn('"GET /nothing?token=(token)": 404', log)
        self.assertNotIn("\x1b", log)
        self.assertNotIn(self.viewer.token, log, "the secret stays out of logs")

    def test_a_slow_request_is_closed_at_its_deadline(self):
        # One byte a second never finishes a request: the server ends the
        # connection once the request's time is up, whatever still trickles.
        s = socket.create_connection(("127.0.0.1", self.viewer.port))
        s.settimeout(60)
        closed = False
        try:
            for byte in b"GET / HTTP/1.1\r\nHost: " + b"x" * 100:
                s.sendall(bytes([byte]))
                time.sleep(1)
        except (BrokenPipeError, ConnectionResetError):
            closed = True
        if not closed:
            s.settimeout(5)
            try:
                closed = s.recv(100) == b""
            except ConnectionResetError:
                closed = True
            except socket.timeout:
                closed = False
        s.close()
        self.assertTrue(closed)
        self.assertIn("did not arrive in time", self.viewer.stderr())

    def test_idle_connections_do_not_hold_up_a_request(self):
        idle = []
        try:
            for i in range(300):
                s = socket.create_connection(("127.0.0.1", self.viewer.port))
                if i % 2:
                    s.sendall(b"GET / HTTP/1.1\r\nHost: ")  # never finished
                idle.append(s)
            connection = self.viewer.connection(timeout=5)
            connection.request("GET", "/api/entries?token=" + self.viewer.token)
            self.assertEqual(connection.getresponse().status, 200)
            connection.close()
        finally:
            for s in idle:
                s.close()

    def test_token_is_128_random_bits(self):
        other = Viewer(CFSI, os.path.join(ARCHIVES, "view.cfsi"))
        try:
            self.assertEqual(len(self.viewer.token), 32)
            self.assertNotEqual(other.token, self.viewer.token)
        finally:
            other.stop()
            other.close()


class LifetimeTest(unittest.TestCase):
    def test_stop_signals_end_the_server_with_status_0(self):
        for sig in STOP_SIGNALS:
            viewer = Viewer(CFSI, os.path.join(ARCHIVES, "view.cfsi"))
            self.assertEqual(viewer.request("/api/entries")[0], 200)
            self.assertEqual(viewer.stop(sig), 0, sig)
            viewer.close()

    def test_hangup_ignored_at_start_stays_ignored(self):
        # As under nohup: the hang-up does not stop the server, an
        # interrupt still does.
        previous = signal.signal(signal.SIGHUP, signal.SIG_IGN)
        try:
            viewer = Viewer(CFSI, os.path.join(ARCHIVES, "view.cfsi"))
        finally:
            signal.signal(signal.SIGHUP, previous)
        viewer.process.send_signal(signal.SIGHUP)
        self.assertEqual(viewer.request("/api/entries")[0], 200)
        self.assertTrue(viewer.alive())
        self.assertEqual(viewer.stop(signal.SIGINT), 0)
        viewer.close()

    def test_port_in_use_fails_without_an_address(self):
        taken = socket.socket()
        taken.bind(("127.0.0.1", 0))
        taken.listen(1)
        port = taken.getsockname()[1]
        try:
            run = subprocess.run(
                [CFSI, "view", os.path.join(ARCHIVES, "view.cfsi"),
                 "--no-browser", "--port", str(port)],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        finally:
            taken.close()
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stdout, b"")
        self.assertIn(b"cannot listen on 127.0.0.1:%d" % port, run.stderr)

    def test_given_port_is_used(self):
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        viewer = Viewer(CFSI, os.path.join(ARCHIVES, "view.cfsi"), port=port)
        self.assertEqual(viewer.port, port)
        self.assertEqual(viewer.stop(), 0)
        viewer.close()

    def test_unreadable_archive_fails_without_an_address(self):
        run = subprocess.run([CFSI, "view", "/nonexistent/a.cfsi", "--no-browser"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             timeout=30)
        self.assertEqual((run.returncode, run.stdout), (1, b""))
        self.assertIn(b"cannot open /nonexistent/a.cfsi", run.stderr)

    def test_replaced_archive_fails_data_requests_and_says_so(self):
        folder = tempfile.mkdtemp()
        try:
            path = os.path.join(folder, "a.cfsi")
            shutil.copy(os.path.join(ARCHIVES, "view.cfsi"), path)
            viewer = Viewer(CFSI, path)
            self.assertEqual(viewer.request("/api/entries/0/raw")[0], 200)
            other = os.path.join(folder, "b.cfsi")
            shutil.copy(os.path.join(ARCHIVES, "view.cfsi"), other)
            os.rename(other, path)
            for route in ("/api/entries/0/raw", "/api/entries/0/png",
                          "/api/entries/1/thumbnail", "/api/entries"):
                status, _, body = viewer.request(route)
                self.assertEqual(status, 409, route)
                self.assertIn(b"has been replaced or changed", body)
            self.assertEqual(viewer.stop(), 0)
            log = viewer.stderr()
            self.assertEqual(log.count("was replaced or changed while cfsi "
                                       "view served it"), 1, log)
            viewer.close()
        finally:
            shutil.rmtree(folder)


if __name__ == "__main__":
    CFSI, ARCHIVES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
