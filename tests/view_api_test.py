"""The viewer's API against a running `cfsi view`: what each route answers.

    view_api_test.py CFSI ARCHIVE_DIR
"""
import json
import os
import shutil
import tempfile
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from view_support import (UNDER_WINE, Viewer, cfsi_output, pixels_of,  # noqa
                          read_png)

CFSI = ARCHIVES = None


class ApiTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.archive = os.path.join(ARCHIVES, "view.cfsi")
        cls.viewer = Viewer(CFSI, cls.archive)
        cls.entries = json.loads(cls.viewer.get("/api/entries")[1])
        cls.by_path = {e["path"]: e for e in cls.entries}

    @classmethod
    def tearDownClass(cls):
        status = cls.viewer.stop()
        assert status == 0, "cfsi view exited %d" % status

    def test_entries_are_the_listing_in_index_order(self):
        listed = json.loads(cfsi_output(CFSI, "list", "--json", "--textures",
                                        self.archive))
        self.assertEqual(len(self.entries), len(listed))
        for i, (mine, theirs) in enumerate(zip(self.entries, listed)):
            self.assertEqual(mine["index"], i)
            for key in ("directory", "name", "offset", "size"):
                self.assertEqual(mine[key], theirs[key], key)
            self.assertEqual(mine["path"], theirs["directory"] + theirs["name"])
            self.assertEqual(mine["texture"], theirs.get("texture"),
                             mine["path"])

    def test_entries_carry_texture_facts(self):
        wide = self.by_path["tex/wide.dds"]["texture"]
        self.assertEqual((wide["format"], wide["width"], wide["height"],
                          wide["mips"]), ("A8R8G8B8", 512, 256, 10))
        self.assertEqual(self.by_path["tex/ui/red.dds"]["texture"]["format"],
                         "BC1")
        self.assertIsNone(self.by_path["docs/readme.txt"]["texture"])
        self.assertIn("error", self.by_path["tex/ui/broken.dds"]["texture"])

    def test_entries_answer_is_json_and_not_stored(self):
        fields, _ = self.viewer.get("/api/entries")
        self.assertEqual(fields["content-type"], "application/json")
        self.assertEqual(fields["cache-control"], "no-store")

    def test_raw_bytes_are_those_cfsi_cat_writes(self):
        for entry in self.entries:
            fields, body = self.viewer.get("/api/entries/%d/raw" % entry["index"])
            self.assertEqual(body, cfsi_output(CFSI, "cat", self.archive,
                                               entry["path"]), entry["path"])
            self.assertEqual(fields["content-type"], "application/octet-stream")
            self.assertEqual(fields["cache-control"], "no-store")
            quoted = urllib.parse.quote(entry["name"], safe="")
            self.assertEqual(fields["content-disposition"],
                             "attachment; filename*=UTF-8''" + quoted)

    def test_head_of_raw_gives_the_length_without_the_bytes(self):
        blob = self.by_path["data/blob.bin"]
        status, fields, body = self.viewer.request(
            "/api/entries/%d/raw" % blob["index"], method="HEAD")
        self.assertEqual((status, body), (200, b""))
        self.assertEqual(int(fields["content-length"]), blob["size"])

    def test_png_of_each_level_is_the_decoded_level(self):
        wide = self.by_path["tex/wide.dds"]
        for level in range(10):
            fields, body = self.viewer.get(
                "/api/entries/%d/png?mip=%d" % (wide["index"], level))
            self.assertEqual(fields["content-type"], "image/png")
            self.assertEqual(fields["cache-control"], "private")
            w, h = max(1, 512 >> level), max(1, 256 >> level)
            self.assertEqual(read_png(body), (w, h, pixels_of(w, h, level)))

    def test_png_without_mip_is_the_top_level(self):
        strip = self.by_path["tex/strip.dds"]
        _, body = self.viewer.get("/api/entries/%d/png" % strip["index"])
        self.assertEqual(read_png(body), (300, 100, pixels_of(300, 100, 0)))

    def test_png_of_a_block_texture(self):
        red = self.by_path["tex/ui/red.dds"]
        _, body = self.viewer.get("/api/entries/%d/png" % red["index"])
        self.assertEqual(read_png(body), (8, 8, bytes((255, 0, 0, 255)) * 64))

    def test_png_failures(self):
        wide = self.by_path["tex/wide.dds"]["index"]
        cases = [
            ("/api/entries/%d/png?mip=10" % wide, 404),
            ("/api/entries/%d/png" % self.by_path["docs/readme.txt"]["index"],
             415),
            ("/api/entries/%d/png" % self.by_path["tex/ui/broken.dds"]["index"],
             415),
        ]
        for path, expected in cases:
            status, fields, body = self.viewer.request(path)
            self.assertEqual(status, expected, path)
            self.assertTrue(body.strip(), "a failure says why")

    def test_thumbnail_sizes(self):
        # Made from the smallest level whose longer side is at least 128,
        # then fitted into 128 with the aspect kept.
        cases = [
            ("tex/wide.dds", 128, 64, pixels_of(128, 64, 2)),
            ("tex/strip.dds", 128, 43, None),
            ("tex/small.dds", 64, 32, pixels_of(64, 32, 0)),
            ("tex/square.dds", 128, 128, None),
            ("tex/ui/red.dds", 8, 8, bytes((255, 0, 0, 255)) * 64),
        ]
        for path, w, h, pixels in cases:
            fields, body = self.viewer.get(
                "/api/entries/%d/thumbnail" % self.by_path[path]["index"])
            self.assertEqual(fields["cache-control"], "private")
            width, height, rgba = read_png(body)
            self.assertEqual((width, height), (w, h), path)
            if pixels is not None:
                self.assertEqual(rgba, pixels, path)

    def test_thumbnail_from_the_cache_is_the_same(self):
        index = self.by_path["tex/strip.dds"]["index"]
        first = self.viewer.get("/api/entries/%d/thumbnail" % index)[1]
        second = self.viewer.get("/api/entries/%d/thumbnail" % index)[1]
        self.assertEqual(first, second)

    def test_match_uses_cfsi_path_patterns(self):
        index = {e["path"]: e["index"] for e in self.entries}
        cases = [
            ("tex/*", [index[p] for p in index if p.startswith("tex/")]),
            ("*.txt", [index["docs/readme.txt"]]),
            ("tex/ui/red.dds", [index["tex/ui/red.dds"]]),
            ("tex/[!u]*", [index[p] for p in ("tex/wide.dds", "tex/strip.dds",
                                              "tex/small.dds",
                                              "tex/square.dds")]),
            ("nothing", []),
        ]
        for pattern, expected in cases:
            _, body = self.viewer.get(
                "/api/match?pattern=" + urllib.parse.quote(pattern, safe=""))
            self.assertEqual(json.loads(body), sorted(expected), pattern)

    def test_page_sets_no_cookie_and_its_requests_carry_the_token_field(self):
        # No cookie opens the server: a browser would send it to every port
        # of 127.0.0.1. The page's files need no token; the API takes it
        # in the query (scripts) or in X-Cfsi-Token (the page).
        for path, kind in (("/", "text/html; charset=utf-8"),
                           ("/app.js", "text/javascript; charset=utf-8"),
                           ("/style.css", "text/css; charset=utf-8")):
            for token in (True, False):
                status, fields, _ = self.viewer.request(path, token=token)
                self.assertEqual((status, fields["content-type"]), (200, kind),
                                 path)
                self.assertNotIn("set-cookie", fields, path)
        status, fields, _ = self.viewer.request(
            "/api/entries", headers={"X-Cfsi-Token": self.viewer.token},
            token=False)
        self.assertEqual((status, fields["content-type"]),
                         (200, "application/json"))

    def test_archive_is_named_by_its_file_name(self):
        fields, body = self.viewer.get("/api/archive")
        self.assertEqual(fields["content-type"], "application/json")
        self.assertEqual(json.loads(body), {"name": "view.cfsi"})

    def test_archive_name_is_spelt_as_entry_names_are(self):
        # Spaces and letters beyond ASCII as they are; on POSIX, bytes that
        # are no UTF-8 as {"hex"}, as the entries' names spell them.
        names = [("Spielst\u00e4nde \u00e9t\u00e9 2.cfsi".encode(),
                  "Spielst\u00e4nde \u00e9t\u00e9 2.cfsi")]
        if not UNDER_WINE:
            names.append((b"old\xff.cfsi", {"hex": "6f6c64ff2e63667369"}))
        folder = tempfile.mkdtemp()
        try:
            for raw, expected in names:
                path = os.path.join(os.fsencode(folder), raw)
                shutil.copyfile(os.fsencode(self.archive), path)
                viewer = Viewer(CFSI, os.fsdecode(path))
                try:
                    self.assertEqual(json.loads(viewer.get("/api/archive")[1]),
                                     {"name": expected})
                finally:
                    self.assertEqual(viewer.stop(), 0)
                    viewer.close()
        finally:
            shutil.rmtree(folder)

    def test_entry_outside_the_archive_fails_alone(self):
        viewer = Viewer(CFSI, os.path.join(ARCHIVES, "outside.cfsi"))
        try:
            self.assertEqual(viewer.get("/api/entries/0/raw")[1], b"abcd")
            status, _, body = viewer.request("/api/entries/1/raw")
            self.assertEqual(status, 422)
            self.assertIn(b"lies outside", body)
            self.assertEqual(viewer.request("/api/entries")[0], 200)
        finally:
            self.assertEqual(viewer.stop(), 0)


if __name__ == "__main__":
    CFSI, ARCHIVES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
