"""How `cfsi view` starts the browser: on a file only the user can read,
never on an address that holds the token, since a process's command line
is readable by every local user. (Linux: the browser is started through
xdg-open, replaced here by a script that writes down its arguments.)

    view_launch_test.py CFSI ARCHIVE_DIR
"""
import os
import shutil
import stat
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from view_support import Viewer, fake_browser  # noqa

CFSI = ARCHIVES = None


def wait_for_file(path, timeout=30):
    end = time.time() + timeout
    while not os.path.exists(path) and time.time() < end:
        time.sleep(0.05)
    with open(path) as f:
        return f.read().splitlines()


class LaunchTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        self.env, self.record = fake_browser(self.folder)

    def launch(self, **env):
        viewer = Viewer(CFSI, os.path.join(ARCHIVES, "view.cfsi"),
                        browser=True, env=dict(self.env, **env))
        self.addCleanup(viewer.close)
        arguments = wait_for_file(self.record)
        self.assertEqual(len(arguments), 1, arguments)
        self.assertTrue(arguments[0].startswith("file:///"), arguments)
        return viewer, arguments[0][len("file://"):]

    def check_launcher(self, viewer, path):
        info = os.stat(path)
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o600)
        self.assertEqual(info.st_uid, os.getuid())
        with open(path) as f:
            page = f.read()
        # The page passes the address printed on standard output on.
        self.assertIn('content="0; url=%s"' % viewer.line.strip(), page)
        self.assertIn(viewer.token, page)

    def test_browser_is_opened_on_a_private_file_in_the_runtime_folder(self):
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        viewer, path = self.launch(XDG_RUNTIME_DIR=runtime)
        self.assertNotIn(viewer.token, path, "the command line holds no secret")
        self.assertEqual(os.path.dirname(path), runtime)
        self.check_launcher(viewer, path)
        self.assertEqual(viewer.request("/api/entries")[0], 200)
        self.assertEqual(viewer.stop(), 0)
        self.assertFalse(os.path.exists(path), "removed at exit")
        self.assertEqual(os.listdir(runtime), [])

    def test_without_a_runtime_folder_a_private_one_is_made(self):
        temporary = os.path.join(self.folder, "tmp")
        os.mkdir(temporary)
        viewer, path = self.launch(TMPDIR=temporary, XDG_RUNTIME_DIR=None)
        self.assertNotIn(viewer.token, path)
        made = os.path.dirname(path)
        self.assertEqual(os.path.dirname(made), temporary)
        self.assertEqual(stat.S_IMODE(os.stat(made).st_mode), 0o700)
        self.check_launcher(viewer, path)
        self.assertEqual(viewer.stop(), 0)
        self.assertEqual(os.listdir(temporary), [], "both removed at exit")

    def test_the_address_line_keeps_its_form(self):
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        viewer, _ = self.launch(XDG_RUNTIME_DIR=runtime)
        self.assertRegex(viewer.line,
                         r"^http://127\.0\.0\.1:\d+/\?token=[0-9a-f]{32}\n$")
        self.assertEqual(viewer.stop(), 0)


if __name__ == "__main__":
    CFSI, ARCHIVES = sys.argv[1], sys.argv[2]
    if os.name != "posix" or os.environ.get("EGF_VIEW_UNDER_WINE") == "1":
        print("SKIP: the browser is started through xdg-open on Linux only")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
