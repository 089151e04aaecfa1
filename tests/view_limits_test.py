"""What keeps `cfsi view` serving its user when other local programs, or
the machine, do not play along: idle connections without the token, a
standard error nobody reads, a log that must not hold the token, an
archive changed under cached thumbnails, a restart on the same port.

    view_limits_test.py CFSI ARCHIVE_DIR
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from view_support import Viewer  # noqa

CFSI = ARCHIVES = None


def free_port():
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def exchange(port, data, timeout=20):
    """Sends |data|; returns the answer's status, or None when the
    connection ended without one."""
    try:
        with socket.create_connection(("127.0.0.1", port),
                                      timeout=timeout) as s:
            s.sendall(data)
            out = b""
            while b"\r\n" not in out:
                piece = s.recv(65536)
                if not piece:
                    break
                out += piece
    except OSError:
        return None
    line = out.split(b"\r\n", 1)[0]
    return int(line.split()[1]) if line.startswith(b"HTTP/1.1 ") else None


def resident_bytes(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmRSS for %d" % pid)


def token_windows(token):
    return [token[i:i + 6] for i in range(len(token) - 5)]


class LimitsTest(unittest.TestCase):
    def viewer(self, archive="view.cfsi", **kwargs):
        viewer = Viewer(CFSI, os.path.join(ARCHIVES, archive), **kwargs)
        self.addCleanup(viewer.close)
        return viewer

    def test_idle_connections_without_the_token_cannot_lock_the_user_out(self):
        viewer = self.viewer()
        mine = viewer.connection()
        mine.request("GET", "/api/entries?token=" + viewer.token)
        self.assertEqual(mine.getresponse().read()[:1], b"[")
        idle = []
        try:
            # More than the server keeps open at once, as a program that
            # reopens whatever the server closes would hold.
            for _ in range(1100):
                idle.append(socket.create_connection(("127.0.0.1",
                                                      viewer.port)))
            fresh = viewer.connection()
            fresh.request("GET", "/api/entries?token=" + viewer.token)
            self.assertEqual(fresh.getresponse().status, 200,
                             "a new connection with the token gets in")
            fresh.close()
            mine.request("GET", "/api/entries?token=" + viewer.token)
            self.assertEqual(mine.getresponse().status, 200,
                             "the user's open connection stays")
        finally:
            mine.close()
            for s in idle:
                s.close()
        self.assertEqual(viewer.stop(), 0)

    def test_a_standard_error_nobody_reads_does_not_stop_serving(self):
        read_end, write_end = os.pipe()
        viewer = self.viewer(stderr=write_end)
        os.close(write_end)
        log = []
        try:
            # Refused requests with long lines: far more log than a pipe
            # holds.
            for i in range(300):
                status = exchange(viewer.port, b"GET /" + b"a" * 8000 +
                                  b"%d HTTP/1.1\r\nHost: %s\r\n\r\n" %
                                  (i, viewer.host.encode()), timeout=10)
                self.assertEqual(status, 403, "request %d" % i)
            self.assertEqual(viewer.request("/api/entries")[0], 200)
        finally:
            reader = threading.Thread(target=lambda: log.extend(
                iter(lambda: os.read(read_end, 65536), b"")))
            reader.start()
            self.assertEqual(viewer.stop(), 0)
            reader.join()
            os.close(read_end)
        lines = b"".join(log).decode("utf-8", "replace").splitlines()
        self.assertLessEqual(max(len(line) for line in lines), 420)
        left_out = [line for line in lines if "were not logged" in line]
        self.assertTrue(left_out, lines[-3:])
        counted = sum(int(line.split()[1]) for line in left_out)
        logged = sum(1 for line in lines if line.startswith("cfsi: request"))
        self.assertEqual(counted + logged, 300, "every refusal is counted")

    def test_token_never_reaches_the_log_in_any_spelling(self):
        viewer = self.viewer()
        t = viewer.token
        encoded = "".join("%%%02X" % ord(c) for c in t)
        host = b"Host: " + viewer.host.encode() + b"\r\n"
        cases = [
            (b"GET /nothing?token=" + encoded.encode() + b" HTTP/1.1\r\n" +
             host + b"\r\n", 404),
            (b"GET /nothing?token=" + t.upper().encode() + b" HTTP/1.1\r\n" +
             host + b"\r\n", 403),
            (b"GET /api/entries/x/raw?token=" + t.encode() + b" HTTP/1.1\r\n" +
             host + b"\r\n", 400),
            (b"GET /nothing?a=1&token=" + t[:-4].encode() + b" HTTP/1.1\r\n" +
             host + b"\r\n", 403),
            (b"GET /api/entries HTTP/1.1\r\nHost: " + t.encode() +
             b"\r\n\r\n", 403),
            # Stalls after 31 of its 32 digits: closed at its deadline.
            (b"GET /api/entries?token=" + t[:31].encode(), None),
        ]
        for data, expected in cases:
            self.assertEqual(exchange(viewer.port, data, timeout=60),
                             expected, data)
        self.assertEqual(viewer.stop(), 0)
        log = viewer.stderr()
        self.assertIn("did not arrive in time", log)
        self.assertEqual(log.count("(token)"), len(cases), log)
        plain = urllib.parse.unquote(log).lower()
        for window in token_windows(t):
            self.assertNotIn(window, plain, log)

    def test_cached_thumbnails_follow_the_archive(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        path = os.path.join(folder, "a.cfsi")
        shutil.copy(os.path.join(ARCHIVES, "view.cfsi"), path)
        viewer = Viewer(CFSI, path)
        self.addCleanup(viewer.close)
        entries = json.loads(viewer.get("/api/entries")[1])
        texture = next(e["index"] for e in entries
                       if e["texture"] and "error" not in e["texture"])
        route = "/api/entries/%d/thumbnail" % texture
        self.assertEqual(viewer.request(route)[0], 200)  # now in the cache
        self.assertEqual(viewer.request(route)[0], 200)
        os.truncate(path, os.path.getsize(path) // 2)
        status, _, body = viewer.request(route)
        self.assertEqual(status, 409, body)
        self.assertEqual(viewer.request("/api/entries")[0], 409)
        os.remove(path)
        self.assertEqual(viewer.request(route)[0], 503)
        self.assertEqual(viewer.stop(), 0)

    def test_restart_on_the_same_port_after_a_browser_was_connected(self):
        if os.environ.get("EGF_VIEW_UNDER_WINE") == "1":
            # Windows lets a listener take a port whose connections wait out
            # their close, so the program asks for no address reuse there;
            # Wine's sockets follow Linux's rule instead.
            self.skipTest("Windows' rule for a closing port is not Wine's")
        port = free_port()
        viewer = Viewer(CFSI, os.path.join(ARCHIVES, "view.cfsi"), port=port)
        # A connection the server ends first, and one still open when it
        # stops: both leave the port waiting out their close.
        self.assertEqual(viewer.request(
            "/api/entries", headers={"Connection": "close"})[0], 200)
        kept = viewer.connection()
        kept.request("GET", "/api/entries?token=" + viewer.token)
        kept.getresponse().read()
        self.assertEqual(viewer.stop(), 0)
        viewer.close()
        kept.close()
        again = Viewer(CFSI, os.path.join(ARCHIVES, "view.cfsi"), port=port)
        self.addCleanup(again.close)
        self.assertEqual(again.port, port)
        self.assertEqual(again.request("/api/entries")[0], 200)
        self.assertEqual(again.stop(), 0)

    def test_clients_that_do_not_read_share_one_entry_list(self):
        if not os.path.exists("/proc/self/status") or os.environ.get(
                "EGF_VIEW_UNDER_WINE") == "1":
            self.skipTest("the server's memory is read from /proc")
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        tree = os.path.join(folder, "tree")
        for d in range(30):
            sub = os.path.join(tree, "folder-%02d-" % d + "d" * 60)
            os.makedirs(sub)
            for f in range(1000):
                open(os.path.join(sub, "entry-%04d-" % f + "n" * 80), "w").close()
        archive = os.path.join(folder, "many.cfsi")
        subprocess.run([CFSI, "pack", "-q", tree, "-o", archive], check=True)
        viewer = Viewer(CFSI, archive)
        self.addCleanup(viewer.close)
        size = len(viewer.get("/api/entries")[1])
        self.assertGreater(size, 8 << 20)
        before = resident_bytes(viewer.process.pid)
        idle = []
        try:
            for _ in range(40):
                s = socket.socket()
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                s.connect(("127.0.0.1", viewer.port))
                s.sendall(b"GET /api/entries?token=%s HTTP/1.1\r\nHost: %s"
                          b"\r\n\r\n" % (viewer.token.encode(),
                                            viewer.host.encode()))
                idle.append(s)
            # Each answer has begun, so each is held while the client does
            # not read the rest.
            for s in idle:
                self.assertTrue(s.recv(64).startswith(b"HTTP/1.1 200"))
            grown = resident_bytes(viewer.process.pid) - before
        finally:
            for s in idle:
                s.close()
        self.assertLess(grown, 4 * size,
                        "40 waiting answers took %d MiB for a list of %d MiB"
                        % (grown >> 20, size >> 20))
        self.assertEqual(viewer.stop(), 0)

    def test_port_80_takes_a_host_without_its_port(self):
        try:
            probe = socket.socket()
            probe.bind(("127.0.0.1", 80))
            probe.close()
        except OSError as error:
            self.skipTest("port 80 cannot be had here: %s" % error)
        viewer = self.viewer(port=80)
        for host, expected in (("127.0.0.1", 200), ("localhost", 200),
                               ("127.0.0.1:80", 200), ("evil.example", 403)):
            status, _, _ = viewer.request("/api/entries",
                                          headers={"Host": host})
            self.assertEqual(status, expected, host)
        self.assertEqual(viewer.stop(), 0)


if __name__ == "__main__":
    CFSI, ARCHIVES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
