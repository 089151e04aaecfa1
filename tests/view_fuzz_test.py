"""A hostile client against `cfsi view`: garbage, cut and mutated requests,
clients that leave in the middle of an answer, and pictures asked of every
damaged texture. The server must answer every complete request with a
status (never crash, never stop) and still serve a normal request at the
end, with the right bytes. Deterministic: a fixed seed.

    view_fuzz_test.py CFSI ARCHIVE_DIR
"""
import json
import os
import random
import socket
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from view_support import Viewer, cfsi_output  # noqa

CFSI = ARCHIVES = None


def exchange(port, data, read=True, leave_after=None):
    """Sends |data|; returns the first bytes of the answer ('' when the
    server closed without one). |leave_after| closes after that many bytes
    of the answer."""
    with socket.create_connection(("127.0.0.1", port), timeout=20) as s:
        try:
            s.sendall(data)
            s.shutdown(socket.SHUT_WR)
        except OSError:
            return b""
        if not read:
            return b""
        out = b""
        try:
            while True:
                piece = s.recv(4096)
                if not piece:
                    break
                out += piece
                if leave_after is not None and len(out) >= leave_after:
                    break
        except (ConnectionResetError, socket.timeout):
            pass
        return out


class FuzzTest(unittest.TestCase):
    def setUp(self):
        self.random = random.Random(20261213)

    def valid(self, viewer, path):
        return ("GET %s%stoken=%s HTTP/1.1\r\nHost: %s\r\n\r\n" % (
            path, "&" if "?" in path else "?", viewer.token,
            viewer.host)).encode()

    def mutate(self, data):
        data = bytearray(data)
        for _ in range(self.random.randint(1, 8)):
            choice = self.random.random()
            at = self.random.randrange(len(data) + 1)
            if choice < 0.3 and data:
                data[min(at, len(data) - 1)] = self.random.randrange(256)
            elif choice < 0.6:
                data[at:at] = bytes(self.random.randrange(256)
                                    for _ in range(self.random.randint(1, 40)))
            elif choice < 0.8:
                del data[at:at + self.random.randint(1, 20)]
            else:
                data[at:at] = self.random.choice([
                    b"\r\n", b"\r\n\r\n", b"%", b"%zz", b"\x00", b"/../",
                    b"Content-Length: 99999999999\r\n",
                    b"Transfer-Encoding: chunked\r\n", b"?token=", b" ",
                    b"Host: 127.0.0.1:1\r\n", b"\xff" * 300])
        return bytes(data)

    def test_hostile_requests_never_stop_the_server(self):
        viewer = Viewer(CFSI, os.path.join(ARCHIVES, "view.cfsi"))
        try:
            paths = ["/", "/api/entries", "/api/match?pattern=*",
                     "/api/entries/7/raw", "/api/entries/0/png?mip=3",
                     "/api/entries/1/thumbnail", "/api/entries/5/png"]
            for round_ in range(400):
                data = self.mutate(self.valid(viewer,
                                              self.random.choice(paths)))
                kind = round_ % 4
                if kind == 0:
                    answer = exchange(viewer.port, data)
                    if answer:
                        self.assertTrue(answer.startswith(b"HTTP/1.1 "), data)
                elif kind == 1:
                    exchange(viewer.port, data[:self.random.randrange(
                        len(data) + 1)], read=False)
                elif kind == 2:
                    exchange(viewer.port, bytes(
                        self.random.randrange(256)
                        for _ in range(self.random.randint(1, 3000))))
                else:
                    # Leave while the largest entry is on its way.
                    exchange(viewer.port, self.valid(
                        viewer, "/api/entries/7/raw"), leave_after=10)
                self.assertTrue(viewer.alive(), "stopped at round %d" % round_)
            _, body = viewer.get("/api/entries/7/raw")
            self.assertEqual(body, cfsi_output(
                CFSI, "cat", os.path.join(ARCHIVES, "view.cfsi"),
                "data/blob.bin"))
            self.assertEqual(viewer.stop(), 0)
        finally:
            viewer.close()

    def test_damaged_textures_get_an_answer_each(self):
        viewer = Viewer(CFSI, os.path.join(ARCHIVES, "seeds.cfsi"))
        try:
            entries = json.loads(viewer.get("/api/entries")[1])
            self.assertGreater(len(entries), 10)
            for entry in entries:
                for route in ("thumbnail", "png", "png?mip=1", "png?mip=31",
                              "raw"):
                    status, _, body = viewer.request(
                        "/api/entries/%d/%s" % (entry["index"], route))
                    self.assertIn(status, (200, 404, 413, 415), route)
                    if status != 200:
                        self.assertTrue(body.strip())
                    self.assertTrue(viewer.alive())
            self.assertEqual(viewer.stop(), 0)
        finally:
            viewer.close()


if __name__ == "__main__":
    CFSI, ARCHIVES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
