"""The viewer's page in a real browser (headless Chromium through Selenium):
it loads without a console error, shows thumbnails, narrows the grid by a
search, shows an entry's facts, downloads an entry's bytes, and shows
hostile names as text without running anything. Skips (status 77) only
where Chromium, its driver or Selenium is missing.

    view_browser_test.py CFSI ARCHIVE_DIR

Leaves a screenshot of the grid at ARCHIVE_DIR/../view_grid.png.
"""
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from view_support import Viewer, cfsi_output  # noqa

CFSI = ARCHIVES = None
CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"


def missing():
    try:
        import selenium  # noqa: F401
    except ImportError:
        return "python3-selenium is not installed"
    for program in (CHROMIUM, DRIVER):
        if not os.access(program, os.X_OK):
            return program + " is not installed"
    return None


def wait_for(condition, what, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


class BrowserCase(unittest.TestCase):
    """One Chromium for a class of tests, and what they ask of the page."""

    @classmethod
    def setUpClass(cls):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        cls.downloads = tempfile.mkdtemp()
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless=new", "--no-sandbox",
                         "--disable-dev-shm-usage", "--window-size=1280,900",
                         "--disable-gpu"):
            options.add_argument(argument)
        options.add_experimental_option("prefs", {
            "download.default_directory": cls.downloads,
            "download.prompt_for_download": False,
        })
        # The network's log tells which requests were made, finished or
        # cancelled, whatever the page makes them with.
        options.set_capability("goog:loggingPrefs",
                               {"browser": "ALL", "performance": "ALL"})
        cls.driver = webdriver.Chrome(service=Service(DRIVER), options=options)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.downloads)

    def open(self, archive):
        viewer = Viewer(CFSI, os.path.join(ARCHIVES, archive))
        self.addCleanup(viewer.close)
        self.addCleanup(viewer.stop)
        self.driver.get_log("browser")  # what came before is not this page's
        self.driver.get(viewer.line.strip())
        return viewer

    def tiles(self):
        return self.driver.find_elements("css selector", "#grid .tile")

    def labels(self):
        """The names the grid shows, as text, in the order shown."""
        return self.script("return [...document.querySelectorAll("
                           "'#grid .tile .label')].map(l => l.textContent)")

    def click_tile(self, label):
        self.script("[...document.querySelectorAll('#grid .tile')].find("
                    "t => t.querySelector('.label').textContent === "
                    "arguments[0]).click()", label)

    def console_errors(self):
        return [entry for entry in self.driver.get_log("browser")
                if entry["level"] == "SEVERE"]

    def script(self, code, *args):
        return self.driver.execute_script(code, *args)


class BrowserTest(BrowserCase):
    def test_grid_search_details_and_download(self):
        viewer = self.open("view.cfsi")
        wait_for(lambda: len(self.tiles()) == 9, "the nine entries")
        loaded = wait_for(lambda: self.script(
            "return [...document.querySelectorAll('#grid img')]"
            ".filter(i => i.complete && i.naturalWidth > 0).length") == 5,
            "the five thumbnails")
        self.assertTrue(loaded)
        widths = self.script(
            "return [...document.querySelectorAll('#grid img')]"
            ".map(i => i.naturalWidth).sort((a, b) => a - b)")
        self.assertEqual(widths, [8, 64, 128, 128, 128])
        self.driver.save_screenshot(
            os.path.join(ARCHIVES, os.pardir, "view_grid.png"))
        self.assertEqual(self.console_errors(), [])
        self.assertNotIn("token", self.driver.current_url)

        search = self.driver.find_element("id", "search")
        search.send_keys("*.txt")
        wait_for(lambda: self.labels() == ["readme.txt"],
                 "the search to narrow")
        self.assertEqual(self.driver.find_element("id", "count").text,
                         "1 of 9 entries")
        search.clear()
        search.send_keys("wide")
        wait_for(lambda: self.labels() == ["wide.dds"],
                 "plain text to find the path that holds it")

        self.click_tile("wide.dds")
        facts = self.driver.find_element("id", "facts")
        wait_for(lambda: "A8R8G8B8" in facts.text, "the details pane")
        self.assertIn("512 × 256", facts.text)
        self.assertIn("tex/wide.dds", facts.text)
        levels = self.driver.find_elements("css selector", "#mip option")
        self.assertEqual(len(levels), 10)
        wait_for(lambda: self.script(
            "return document.getElementById('picture').width") == 512,
            "the top level's picture")
        levels[2].click()
        wait_for(lambda: self.script(
            "return document.getElementById('picture').width") == 128,
            "level 2's picture")

        search.clear()
        search.send_keys("docs/readme.txt")
        wait_for(lambda: self.labels() == ["readme.txt"], "the text entry")
        self.click_tile("readme.txt")
        self.driver.find_element("id", "download-raw").click()
        path = os.path.join(self.downloads, "readme.txt")
        wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0,
                 "the download (folder holds %r)" % os.listdir(self.downloads))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), cfsi_output(
                CFSI, "cat", os.path.join(ARCHIVES, "view.cfsi"),
                "docs/readme.txt"))
        self.assertEqual(self.console_errors(), [])
        self.assertTrue(viewer.alive())

    def test_hostile_names_are_text(self):
        self.open("hostile.cfsi")
        wait_for(lambda: len(self.tiles()) == 6, "the six entries")
        self.assertEqual(self.labels(), [
            "<script>window.__pwned=1</script>.dds",
            "<img src=x onerror=\"window.__pwned=2\">.txt",
            "\"quoted\" 'single'.txt",
            "ctl\\x01\\x1b[31mred\\x7f.txt",
            "bad\ufffd\ufffd utf8.bin",
            "n" * 246 + ".dds",
        ])
        for label in self.labels():
            self.click_tile(label)
        time.sleep(1)  # anything a name could have started has run by now
        self.assertIsNone(self.script("return window.__pwned"))
        self.assertEqual(self.script("return document.scripts.length"), 1)
        self.assertEqual(self.script(
            "return document.querySelectorAll('#grid script, #details script,"
            " #grid img:not(.checker)').length"), 0)
        self.assertEqual(self.console_errors(), [])


if __name__ == "__main__":
    CFSI, ARCHIVES = sys.argv[1], sys.argv[2]
    reason = missing()
    if reason:
        print("SKIP: " + reason)
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
