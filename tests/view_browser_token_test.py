"""What another server on this machine receives once the viewer's page is
open in a real browser (headless Chromium through Selenium): a browser keeps
no cookies apart by port, so anything the page left in it reaches every
port of 127.0.0.1. Nothing such a server receives may open the viewer.
Also starts the browser the way cfsi view does, on its launcher file.
Skips (status 77) only where Chromium, its driver or Selenium is missing.

    view_browser_token_test.py CFSI ARCHIVE_DIR
"""
import http.server
import os
import shutil
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from view_browser_test import missing, wait_for, CHROMIUM, DRIVER  # noqa
from view_support import Viewer, fake_browser  # noqa

CFSI = ARCHIVES = None

# A 1x1 PNG, for the other server's pictures.
PIXEL = bytes.fromhex(
    "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
    "1f15c4890000000d49444154789c6360000000000500010d0a2db40000"
    "000049454e44ae426082")


def read_text(path):
    with open(path) as f:
        return f.read()


class Recorder(http.server.BaseHTTPRequestHandler):
    """Another local server: writes down every request it gets."""
    received = []

    def do_GET(self):
        Recorder.received.append((self.path, list(self.headers.items())))
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", str(len(PIXEL)))
        self.end_headers()
        self.wfile.write(PIXEL)

    def log_message(self, *args):
        pass


class TokenTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless=new", "--no-sandbox",
                         "--disable-dev-shm-usage", "--window-size=1280,900",
                         "--disable-gpu"):
            options.add_argument(argument)
        cls.driver = webdriver.Chrome(service=Service(DRIVER), options=options)
        cls.other = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Recorder)
        threading.Thread(target=cls.other.serve_forever, daemon=True).start()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.other.shutdown()
        cls.other.server_close()

    def script(self, code, *args):
        return self.driver.execute_script(code, *args)

    def thumbnails_shown(self):
        return self.script(
            "return [...document.querySelectorAll('#grid img')]"
            ".filter(i => i.complete && i.naturalWidth > 0).length")

    def test_launcher_file_brings_the_browser_to_the_page(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        env, record = fake_browser(folder)
        runtime = os.path.join(folder, "runtime")
        os.mkdir(runtime, 0o700)
        env["XDG_RUNTIME_DIR"] = runtime
        viewer = Viewer(CFSI, os.path.join(ARCHIVES, "view.cfsi"),
                        browser=True, env=env)
        self.addCleanup(viewer.close)
        self.addCleanup(viewer.stop)
        launcher = wait_for(lambda: os.path.exists(record) and
                            read_text(record).strip(), "the launcher")
        self.assertNotIn(viewer.token, launcher)
        # The launcher file brings the browser to the page, which lists the
        # archive and shows its thumbnails with the token it was passed.
        self.driver.get(launcher)
        wait_for(lambda: self.script(
            "return document.querySelectorAll('#grid .tile').length") == 9,
            "the nine entries")
        wait_for(lambda: self.thumbnails_shown() == 5, "the five thumbnails")
        self.assertNotIn("token", self.driver.current_url)

    def test_nothing_another_local_server_receives_opens_the_viewer(self):
        viewer = Viewer(CFSI, os.path.join(ARCHIVES, "view.cfsi"))
        self.addCleanup(viewer.close)
        self.addCleanup(viewer.stop)
        self.driver.get(viewer.line.strip())
        wait_for(lambda: self.thumbnails_shown() == 5, "the five thumbnails")
        Recorder.received.clear()

        # The browser then goes to the other server (as any site can send
        # it there), whose page asks for a picture and a fetch with
        # credentials; the viewer's page itself cannot reach other ports
        # (its Content-Security-Policy).
        other = "http://127.0.0.1:%d" % self.other.server_address[1]
        self.driver.get(other + "/hello")
        self.script("new Image().src = '/pixel.png';"
                    "fetch('/from-page', {credentials: 'include'});")
        self.driver.get(other + "/favicon.ico")
        wait_for(lambda: len(Recorder.received) >= 4, "the visits")

        # A reload of the page without the token in its address still
        # works: the tab kept it, not the browser's cookies.
        self.driver.get("http://127.0.0.1:%d/" % viewer.port)
        wait_for(lambda: self.thumbnails_shown() == 5, "the reloaded page")

        for path, fields in Recorder.received:
            self.assertNotIn(viewer.token, path)
            for name, value in fields:
                self.assertNotIn(viewer.token, value, name)
            # Every field received, sent on to the viewer as it came.
            replay = {name: value for name, value in fields
                      if name.lower() not in ("host", "origin", "referer")}
            status, _, _ = viewer.request("/api/entries", headers=replay,
                                          token=False)
            self.assertEqual(status, 403, (path, fields))


if __name__ == "__main__":
    CFSI, ARCHIVES = sys.argv[1], sys.argv[2]
    reason = missing()
    if reason:
        print("SKIP: " + reason)
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
