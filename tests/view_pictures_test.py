"""What `cfsi view` does while it makes large pictures: the entry list and
searches are answered while picture requests are still being made, a
picture whose client has left before it started is not made, and a request
sent behind a picture on the same connection is answered after it.

The archive is pictures.cfsi (view_make_archives.cpp): six 8192x8192
textures without mip levels, so that every picture and every thumbnail of
them decodes 256 MiB. Nothing here measures time: each test checks the
order in which answers come, or what the server logged.

    view_pictures_test.py CFSI ARCHIVE_DIR
"""
import json
import os
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from view_support import Viewer  # noqa

CFSI = ARCHIVES = None
BIG = 6  # entries 0-5 are the large textures, 6 is notes.txt
DROPPED = "the client left before its picture was started"


class PictureWork(unittest.TestCase):
    def setUp(self):
        self.viewer = Viewer(CFSI, os.path.join(ARCHIVES, "pictures.cfsi"))

    def tearDown(self):
        self.assertEqual(self.viewer.stop(), 0, self.viewer.stderr())

    def logWith(self, text, count, timeout=60):
        """The log once |text| is in it |count| times (its lines are
        written by a thread of their own), or as it is at |timeout|."""
        end = time.time() + timeout
        while (self.viewer.stderr().count(text) < count and
               time.time() < end):
            time.sleep(0.05)
        return self.viewer.stderr()

    def requestLine(self, path):
        return ("GET %s%stoken=%s HTTP/1.1\r\nHost: %s\r\n\r\n" %
                (path, "&" if "?" in path else "?", self.viewer.token,
                 self.viewer.host)).encode()

    def sent(self, path):
        """A connection on which a GET for |path| has been sent whole."""
        connection = self.viewer.connection(timeout=300)
        target = path + ("&" if "?" in path else "?") + \
            "token=" + self.viewer.token
        connection.request("GET", target)
        return connection

    def pictures(self):
        return ["/api/entries/%d/png?mip=0" % i if i % 2 == 0 else
                "/api/entries/%d/thumbnail" % i for i in range(BIG)]

    def test_TheListAndASearchAnswerWhilePicturesAreBeingMade(self):
        # More picture requests than any machine's workers used to be, so
        # that a list queued with them waited for at least one.
        connections = [self.sent(path) for path in self.pictures()]
        finished = []
        lock = threading.Lock()

        def collect(connection):
            response = connection.getresponse()
            body = response.read()
            with lock:
                finished.append((response.status, body[:4]))
            connection.close()

        readers = [threading.Thread(target=collect, args=(c,))
                   for c in connections]
        for reader in readers:
            reader.start()
        try:
            _, entries = self.viewer.get("/api/entries")
            with lock:
                pictures_done_at_list = len(finished)
            _, matched = self.viewer.get("/api/match?pattern=big/big3.dds")
            with lock:
                pictures_done_at_match = len(finished)
        finally:
            for reader in readers:
                reader.join()
        self.assertEqual(len(json.loads(entries)), BIG + 1)
        self.assertEqual(json.loads(matched), [3])
        self.assertEqual(pictures_done_at_list, 0)
        self.assertEqual(pictures_done_at_match, 0)
        # The pictures were real work, and all of it was done.
        self.assertEqual(sorted(finished), [(200, b"\x89PNG")] * BIG)

    def test_APictureWhoseClientLeftIsNotMade(self):
        # Two pictures keep the pictures' threads busy; the clients of the
        # next four leave while those wait, and one more stays.
        busy = [self.sent("/api/entries/%d/png?mip=0" % i) for i in range(2)]
        for i in range(2, 6):
            self.sent("/api/entries/%d/png?mip=0" % i).close()
        last = self.sent("/api/entries/5/thumbnail")
        for connection in busy + [last]:
            response = connection.getresponse()
            self.assertEqual(response.status, 200)
            self.assertEqual(response.read()[:4], b"\x89PNG")
            connection.close()
        log = self.logWith(DROPPED, 4)
        dropped = [line for line in log.splitlines() if DROPPED in line]
        self.assertEqual(sorted(line.split('"')[1].split("?")[0]
                                for line in dropped),
                         ["GET /api/entries/%d/png" % i for i in range(2, 6)], log)
        self.assertNotIn(self.viewer.token, log)

    def test_ARequestSentBehindAPictureIsAnsweredAfterIt(self):
        # The second request arrives while the first one's picture is being
        # made, on the same connection: its bytes must be kept for it.
        with socket.create_connection(("127.0.0.1", self.viewer.port),
                                      timeout=300) as s:
            s.sendall(self.requestLine("/api/entries/0/thumbnail"))
            s.sendall(self.requestLine("/api/match?pattern=big/notes.txt"))
            received = b""
            answers = []
            while len(answers) < 2:
                piece = s.recv(1 << 16)
                self.assertTrue(piece, "connection ended after %r" %
                                received[:200])
                received += piece
                while b"\r\n\r\n" in received:
                    head, rest = received.split(b"\r\n\r\n", 1)
                    fields = dict(line.split(b": ", 1)
                                  for line in head.split(b"\r\n")[1:])
                    length = int(fields[b"Content-Length"])
                    if len(rest) < length:
                        break
                    answers.append((head.split(b" ")[1], rest[:length]))
                    received = rest[length:]
        self.assertEqual(answers[0][0], b"200")
        self.assertEqual(answers[0][1][:4], b"\x89PNG")
        self.assertEqual(answers[1], (b"200", b"[6]\n"))


if __name__ == "__main__":
    CFSI, ARCHIVES = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    unittest.main()
