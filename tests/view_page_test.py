"""The viewer's page as a user meets it, in headless Chromium through
Selenium: the PNG download offered only for the picture shown, thumbnails
asked for only while their tile is on screen, the grid by keyboard, a search
that finds what users type, names that cannot mislead, labels cut in their
middle, the details of a texture too large at its top level, and the saved
name of an entry that is not UTF-8. Skips (status 77) only where Chromium,
its driver or Selenium is missing.

    view_page_test.py CFSI ARCHIVE_DIR
"""
import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import view_browser_test  # noqa
from view_browser_test import BrowserCase, missing, wait_for  # noqa


class PageTest(BrowserCase):
    def shown(self, element_id):
        return self.driver.find_element("id", element_id).is_displayed()

    def select_by_label(self, label):
        self.click_tile(label)
        wait_for(lambda: self.driver.find_element("id", "details-name").text
                 == label, "the details of " + label)

    def search(self, text):
        box = self.driver.find_element("id", "search")
        box.clear()
        if text:
            box.send_keys(text)

    # ---- 11: the PNG download.

    def test_png_download_is_offered_only_for_the_picture_shown(self):
        self.open("view.cfsi")
        wait_for(lambda: len(self.tiles()) == 9, "the nine entries")
        self.select_by_label("wide.dds")
        wait_for(lambda: self.shown("download-png"), "the PNG download")
        href = self.driver.find_element("id", "download-png").get_attribute(
            "href")
        self.assertRegex(href, r"/api/entries/0/png\?mip=0&token=[0-9a-f]+$")
        # The next entry has no picture: nothing is offered, not even the
        # last one's, also when it is chosen before that picture came.
        self.select_by_label("readme.txt")
        self.assertFalse(self.shown("download-png"))
        self.script("const tile = (name) => [...document.querySelectorAll("
                    "'#grid .tile')].find(t => t.querySelector('.label')"
                    ".textContent === name);"
                    "tile('wide.dds').click(); tile('readme.txt').click();")
        wait_for(lambda: self.script(
            "return performance.getEntriesByType('resource').filter("
            "r => r.name.includes('/png?')).length") >= 2,
            "the second picture's request")
        time.sleep(0.5)  # the picture of wide.dds has come by now
        self.assertFalse(self.shown("download-png"))
        self.assertIsNone(self.driver.find_element(
            "id", "download-png").get_attribute("href"))

    # ---- 12: thumbnails.

    def thumbnail_requests(self):
        """(sent, finished, cancelled) thumbnail requests in the network log."""
        sent, finished, cancelled = set(), set(), set()
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            method, params = message["method"], message.get("params", {})
            if method == "Network.requestWillBeSent":
                if params["request"]["url"].endswith("/thumbnail"):
                    sent.add(params["requestId"])
            elif method == "Network.loadingFinished":
                finished.add(params["requestId"])
            elif method == "Network.loadingFailed" and params.get("canceled"):
                cancelled.add(params["requestId"])
        return sent, finished & sent, cancelled & sent

    def test_scrolling_cancels_thumbnails_of_tiles_that_left_the_screen(self):
        self.open("many.cfsi")
        wait_for(lambda: len(self.tiles()) > 0, "the tiles")
        # Each thumbnail takes at least 300 ms to come, as over a slow
        # link: long enough for the tiles to have left the screen by then.
        self.driver.execute_cdp_cmd("Network.enable", {})
        self.driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": False, "latency": 300, "downloadThroughput": -1,
            "uploadThroughput": -1})
        self.addCleanup(self.driver.execute_cdp_cmd,
                        "Network.emulateNetworkConditions", {
                            "offline": False, "latency": 0,
                            "downloadThroughput": -1,
                            "uploadThroughput": -1})
        self.driver.get_log("performance")
        passed = set()
        for _ in range(60):
            passed.update(self.script(
                "return [...document.querySelectorAll('#grid .tile')]"
                ".map(t => t.dataset.entry)"))
            self.driver.execute_async_script(
                "const done = arguments[arguments.length - 1];"
                "const grid = document.getElementById('grid');"
                "grid.scrollTop += 2 * grid.clientHeight;"
                "requestAnimationFrame(() => requestAnimationFrame(done));")
        on_screen = (
            "const grid = document.getElementById('grid').getBoundingClientRect();"
            "const tiles = [...document.querySelectorAll('#grid .tile')].filter("
            "  t => { const r = t.getBoundingClientRect();"
            "         return r.bottom > grid.top && r.top < grid.bottom; });")
        visible = self.script(on_screen + "return tiles.length")
        self.assertGreater(visible, 0)
        # Every tile on screen shows its thumbnail in the end.
        wait_for(lambda: self.script(
            on_screen + "return tiles.filter(t => { const i = t.querySelector("
            "'img'); return i && i.complete && i.naturalWidth === 8; })"
            ".length") == visible,
            "the last screen's thumbnails", timeout=60)
        sent, finished, cancelled = self.thumbnail_requests()
        self.assertGreater(len(passed), 10 * visible)
        # What came is the last screen's, and what was asked for on the way
        # and not needed any more was cancelled, not waited for.
        self.assertLess(len(finished), 2 * visible + 8,
                        "%d finished, %d sent, %d cancelled, %d tiles passed"
                        % (len(finished), len(sent), len(cancelled),
                           len(passed)))
        self.assertLess(len(sent), len(passed) // 4)
        self.assertEqual(len(finished) + len(cancelled), len(sent))

    # ---- 13: the keyboard.

    def active(self):
        return self.script(
            "const a = document.activeElement;"
            "return a && a.classList.contains('tile') ?"
            " Number(a.dataset.entry) : null")

    def press(self, key):
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(self.driver).send_keys(key).perform()

    def test_grid_is_used_by_keyboard_with_visible_focus(self):
        from selenium.webdriver.common.keys import Keys
        self.open("view.cfsi")
        wait_for(lambda: len(self.tiles()) == 9, "the nine entries")
        columns = self.script("return Math.max(1, Math.floor(("
                              "document.getElementById('grid').clientWidth"
                              " - 8) / 160))")
        self.script("document.getElementById('descending').focus()")
        self.press(Keys.TAB)
        wait_for(lambda: self.active() == 0, "the first tile's focus")
        outline = self.script(
            "const s = getComputedStyle(document.activeElement);"
            "return [s.outlineStyle, s.outlineWidth]")
        self.assertNotEqual(outline[0], "none")
        self.assertNotEqual(outline[1], "0px")

        name = lambda: self.driver.find_element("id", "details-name").text
        steps = [
            (Keys.ARROW_RIGHT, 1),
            (Keys.ARROW_DOWN, 1 + columns),
            (Keys.ARROW_LEFT, columns),
            (Keys.ARROW_UP, 0),
            (Keys.END, 8),
            (Keys.HOME, 0),
            (Keys.PAGE_DOWN, 8),  # one screen holds all nine
            (Keys.PAGE_UP, 0),
        ]
        entries = self.script("return entries.map(e => e.nameText)")
        for key, at in steps:
            self.press(key)
            wait_for(lambda: self.active() == at, "the focus on %d" % at)
            wait_for(lambda: name() == entries[at],
                     "the details of %d to follow" % at)
        # Enter and Space open the details at once.
        self.press(Keys.ARROW_RIGHT)
        self.press(Keys.ENTER)
        self.assertEqual(name(), entries[1])
        self.press(Keys.ARROW_RIGHT)
        self.press(Keys.SPACE)
        self.assertEqual(name(), entries[2])
        self.assertEqual(self.console_errors(), [])

    # ---- 14: the search.

    def test_search_finds_a_pattern_at_any_level_in_either_case(self):
        self.open("names.cfsi")
        wait_for(lambda: len(self.tiles()) == 13, "the thirteen entries")
        helmets = ["spart_champion_infantry_%s_helmet.dds" % c for c in "abc"]
        cases = [
            ("units/*.dds", ["Hero.DDS"] + helmets),
            ("portraits/units/*", ["Hero.DDS"]),
            ("PORTRAITS", ["Hero.DDS"]),
            ("*.DDS", None),  # every .dds, checked below
            ("art\\textures", ["stone.dds"]),
            ("art\\textures\\*", ["stone.dds"]),
            ("x/\\\\x41.dds", ["\\\\x41.dds"]),  # as names are shown
        ]
        for text, expected in cases:
            self.search(text)
            if expected is None:
                wait_for(lambda: len(self.labels()) == 11, "every .dds")
                self.assertTrue(all(l.lower().endswith(".dds")
                                    for l in self.labels()))
            else:
                wait_for(lambda: self.labels() == expected,
                         "%r to find %r (shows %r)" % (text, expected,
                                                       self.labels()))
        # Match case: the search keeps the letters' case.
        self.search("PORTRAITS")
        wait_for(lambda: self.labels() == ["Hero.DDS"], "either case")
        self.driver.find_element("id", "match-case").click()
        wait_for(lambda: self.labels() == [], "PORTRAITS in its own case")
        self.search("Portraits")
        wait_for(lambda: self.labels() == ["Hero.DDS"], "Portraits")
        # The hint is read whole.
        fits = self.script(
            "const box = document.getElementById('search');"
            "const style = getComputedStyle(box);"
            "const context = document.createElement('canvas').getContext('2d');"
            "context.font = style.font;"
            "const room = box.clientWidth - parseFloat(style.paddingLeft) -"
            "  parseFloat(style.paddingRight);"
            "return context.measureText(box.placeholder).width <= room")
        self.assertTrue(fits)
        self.assertEqual(self.console_errors(), [])

    # ---- 15: names that would mislead.

    def test_bidirectional_and_c1_controls_and_backslashes_show_escaped(self):
        self.open("names.cfsi")
        wait_for(lambda: len(self.tiles()) == 13, "the thirteen entries")
        labels = self.labels()
        for shown in ("\\xe2\\x80\\xaegpj.exe.dds", "c1\\xc2\\x9b31m.txt",
                      "\\\\x41.dds", "A.dds"):
            self.assertIn(shown, labels)
        self.select_by_label("\\xe2\\x80\\xaegpj.exe.dds")
        self.assertIn("x/\\xe2\\x80\\xaegpj.exe.dds",
                      self.driver.find_element("id", "facts").text)
        text = self.script("return document.body.innerText + [...document"
                           ".querySelectorAll('[title], [aria-label]')].map("
                           "e => e.title + e.getAttribute('aria-label'))"
                           ".join('')")
        for character in "\u202e\u009b":
            self.assertNotIn(character, text)

    # ---- 16: small things.

    def test_long_labels_keep_their_ends_and_the_format_is_whole(self):
        self.open("names.cfsi")
        wait_for(lambda: len(self.tiles()) == 13, "the thirteen entries")
        # The last characters of each label, where names of one folder
        # differ, lie inside the label's box.
        ends = self.script(
            "return [...document.querySelectorAll('#grid .tile .label')]"
            ".filter(l => l.textContent.startsWith('spart_')).map(l => {"
            "  const box = l.getBoundingClientRect();"
            "  const range = document.createRange();"
            "  const last = l.lastChild.firstChild || l.lastChild;"
            "  range.setStart(last, last.length - 12);"
            "  range.setEnd(last, last.length);"
            "  const r = range.getBoundingClientRect();"
            "  return r.left >= box.left && r.right <= box.right + 0.5; })")
        self.assertEqual(ends, [True, True, True])
        cut = self.script(
            "return [...document.querySelectorAll('#grid .tile .meta')]"
            ".filter(m => m.scrollWidth > m.clientWidth)"
            ".map(m => m.textContent)")
        self.assertEqual(cut, [])
        self.assertIn("BC1", self.script(
            "return [...document.querySelectorAll('#grid .tile .meta')]"
            ".map(m => m.textContent)"))

    def test_details_open_on_the_largest_level_that_can_be_shown(self):
        self.open("names.cfsi")
        wait_for(lambda: len(self.tiles()) == 13, "the thirteen entries")
        self.select_by_label("large.dds")
        self.assertEqual(self.script(
            "return document.getElementById('mip').value"), "1")
        wait_for(lambda: self.script(
            "return document.getElementById('picture').width") == 8192,
            "level 1's picture", timeout=60)
        self.assertFalse(self.shown("picture-error"))

    def test_raw_download_keeps_what_it_can_of_a_name_not_utf8(self):
        self.open("names.cfsi")
        wait_for(lambda: len(self.tiles()) == 13, "the thirteen entries")
        self.select_by_label("caf\ufffd cr\ufffdme.bin")
        self.driver.find_element("id", "download-raw").click()
        path = os.path.join(self.downloads, "caf_ cr_me.bin")
        wait_for(lambda: os.path.exists(path), "the download (folder holds %r)"
                 % os.listdir(self.downloads))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"Latin-1")


if __name__ == "__main__":
    view_browser_test.CFSI, view_browser_test.ARCHIVES = sys.argv[1], sys.argv[2]
    reason = missing()
    if reason:
        print("SKIP: " + reason)
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
