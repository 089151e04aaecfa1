"""The viewer's search and `cfsi list` select the same entries: GET
/api/match and `cfsi list PATTERN` for one table of patterns, under each
choice (the default, --no-anchored, --ignore-case and both), on an archive
whose paths are spelt with "./", doubled "/", letters of either case,
backslashes and characters that are escaped when printed.

    view_match_test.py CFSI ARCHIVE_DIR
"""
import json
import os
import subprocess
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from view_support import Viewer  # noqa

CFSI = ARCHIVES = None

PATTERNS = [
    "top.dds",              # "./" + "top.dds", as extraction writes it
    "./top.dds",            # as the archive spells it
    "tex/double.dds",       # ".//tex//" + "double.dds"
    ".//tex//double.dds",
    "tex/*",
    "*.dds",
    "*.DDS",
    "units/*.dds",          # found deeper only without the anchor
    "portraits/units/*",    # in another case only with --ignore-case
    "stone.dds",
    "x/\\\\x41.dds",        # the name that holds a backslash, as printed
    "x/\\x41.dds",          # the escape of "A": x/A.dds
    "\\\\x41.dds",
    "x/\\xe2\\x80\\xaegpj.exe.dds",  # a right-to-left override, as printed
    "*\\xc2\\x9b*",         # a C1 control
    "x/caf\\xe9*",          # a name that is not UTF-8
    "*_?_helmet.dds",
    "nothing",
]

CHOICES = [
    ([], {}),
    (["--no-anchored"], {"anchored": "0"}),
    (["--ignore-case"], {"ignore_case": "1"}),
    (["--no-anchored", "--ignore-case"], {"anchored": "0", "ignore_case": "1"}),
]


class MatchAgreesWithListTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.archive = os.path.join(ARCHIVES, "names.cfsi")
        cls.viewer = Viewer(CFSI, cls.archive)
        cls.entries = json.loads(cls.viewer.get("/api/entries")[1])

    @classmethod
    def tearDownClass(cls):
        status = cls.viewer.stop()
        cls.viewer.close()
        assert status == 0, "cfsi view exited %d" % status

    def listed(self, pattern, options):
        """The (directory, name) of what `cfsi list --json` lists, in order."""
        run = subprocess.run([CFSI, "list", "--json", self.archive] + options +
                             ["--", pattern], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        self.assertIn(run.returncode, (0, 1), run.stderr)
        return [(json.dumps(e["directory"]), json.dumps(e["name"]))
                for e in json.loads(run.stdout)]

    def numbers(self, pattern, parameters):
        query = dict(parameters, pattern=pattern)
        _, body = self.viewer.get("/api/match?" + urllib.parse.urlencode(
            query, quote_via=urllib.parse.quote))
        return json.loads(body)

    def matched(self, pattern, parameters):
        return [(json.dumps(self.entries[n]["directory"]),
                 json.dumps(self.entries[n]["name"]))
                for n in self.numbers(pattern, parameters)]

    def test_search_and_list_select_the_same_entries(self):
        found = 0
        for options, parameters in CHOICES:
            for pattern in PATTERNS:
                with self.subTest(pattern=pattern, options=options):
                    listed = self.listed(pattern, options)
                    self.assertEqual(self.matched(pattern, parameters), listed)
                    found += len(listed)
        self.assertGreater(found, 0)

    def test_spellings_and_choices_name_what_a_user_means(self):
        def paths(pattern, parameters={}):
            return [self.entries[n]["path"]
                    for n in self.numbers(pattern, parameters)]
        self.assertEqual(paths("top.dds"), ["./top.dds"])
        self.assertEqual(paths("tex/double.dds"), [".//tex//double.dds"])
        self.assertEqual(paths("units/*.dds"), [
            "units/spart_champion_infantry_a_helmet.dds",
            "units/spart_champion_infantry_b_helmet.dds",
            "units/spart_champion_infantry_c_helmet.dds"])
        self.assertEqual(paths("units/*.dds", {"anchored": "0"}),
                         paths("units/*.dds"))  # Units/ is another case
        self.assertEqual(paths("units/*.dds", {"anchored": "0",
                                               "ignore_case": "1"}),
                         ["Portraits/Units/Hero.DDS"] + paths("units/*.dds"))
        self.assertEqual(paths("x/\\\\x41.dds"), ["x/\\x41.dds"])
        # As an escape it is "A"; as a path given as it is, it names itself.
        self.assertEqual(paths("x/\\x41.dds"), ["x/A.dds", "x/\\x41.dds"])

    def test_a_choice_other_than_0_or_1_is_refused(self):
        for query in ("anchored=yes", "ignore_case=2", "anchored="):
            status, _, body = self.viewer.request(
                "/api/match?pattern=a&" + query)
            self.assertEqual(status, 400, query)
            self.assertIn(b"0 or 1", body)


if __name__ == "__main__":
    CFSI, ARCHIVES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
