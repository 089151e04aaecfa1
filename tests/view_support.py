"""Runs `cfsi view` as a user would and talks to it, for the viewer's tests.

Also reads PNG files with the standard library alone (zlib), so that what
the server sends is checked by a decoder that is not the program's own, and
computes the pixels view_make_archives.cpp writes.
"""
import http.client
import os
import re
import signal
import struct
import subprocess
import tempfile
import time
import zlib

# Set when the server is the Windows build run by Wine, which turns only an
# interrupt (SIGINT) into the console event a Windows program stops on.
UNDER_WINE = os.environ.get("EGF_VIEW_UNDER_WINE") == "1"
STOP_SIGNALS = ((signal.SIGINT,) if UNDER_WINE else
                (signal.SIGINT, signal.SIGTERM, signal.SIGHUP))

ADDRESS = re.compile(r"http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})\n")


def fake_browser(folder):
    """An xdg-open in |folder| that writes the arguments it was given, one a
    line, to $CFSI_TEST_OPENED: (the environment to run the viewer with,
    the file it writes)."""
    script = os.path.join(folder, "xdg-open")
    record = os.path.join(folder, "opened.txt")
    with open(script, "w") as f:
        f.write('#!/bin/sh\nprintf "%s\\n" "$@" > "$CFSI_TEST_OPENED.part"\n'
                'mv "$CFSI_TEST_OPENED.part" "$CFSI_TEST_OPENED"\n')
    os.chmod(script, 0o755)
    return {"PATH": folder + os.pathsep + os.environ.get("PATH", ""),
            "CFSI_TEST_OPENED": record}, record


class Viewer:
    """A running `cfsi view ARCHIVE --no-browser`."""

    def __init__(self, cfsi, archive, port=None, browser=False, env=None,
                 stderr=None):
        """|browser|: let it start the browser (through |env|'s PATH; in
        |env|, None removes a variable);
        |stderr|: where its standard error goes (a file read by stderr()
        unless given)."""
        self.log = tempfile.TemporaryFile()
        args = [cfsi, "view", archive]
        if not browser:
            args.append("--no-browser")
        if port is not None:
            args += ["--port", str(port)]
        self.process = subprocess.Popen(
            args, stdout=subprocess.PIPE,
            stderr=self.log if stderr is None else stderr,
            env=None if env is None else {
                k: v for k, v in dict(os.environ, **env).items()
                if v is not None})
        self.line = self.process.stdout.readline().decode("utf-8", "replace")
        match = ADDRESS.fullmatch(self.line)
        if not match:
            self.process.kill()
            self.process.wait()
            raise AssertionError("cfsi view printed %r; stderr: %r" %
                                 (self.line, self.stderr()))
        self.port = int(match.group(1))
        self.token = match.group(2)
        self.host = "127.0.0.1:%d" % self.port

    def connection(self, timeout=30):
        return http.client.HTTPConnection("127.0.0.1", self.port,
                                          timeout=timeout)

    def request(self, path, method="GET", headers=None, token=True):
        """(status, headers as a dict of lower-case names, body)."""
        if token:
            path += ("&" if "?" in path else "?") + "token=" + self.token
        connection = self.connection()
        try:
            connection.request(method, path, headers=headers or {})
            response = connection.getresponse()
            body = response.read()
            fields = {k.lower(): v for k, v in response.getheaders()}
            return response.status, fields, body
        finally:
            connection.close()

    def get(self, path, **kwargs):
        status, fields, body = self.request(path, **kwargs)
        if status != 200:
            raise AssertionError("%s: %d %r" % (path, status, body))
        return fields, body

    def alive(self):
        return self.process.poll() is None

    def stderr(self):
        self.log.seek(0)
        return self.log.read().decode("utf-8", "replace")

    def stderr_with(self, text, timeout=30):
        """The log once it holds |text| (its lines are written by a thread
        of their own, after the answer), or as it is at |timeout|."""
        end = time.time() + timeout
        while text not in self.stderr() and time.time() < end:
            time.sleep(0.05)
        return self.stderr()

    def stop(self, sig=signal.SIGINT):
        """Asks the server to stop; returns its exit status."""
        if self.alive():
            self.process.send_signal(sig)
        try:
            return self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("cfsi view did not stop on signal %d" % sig)
        finally:
            self.process.stdout.close()

    def close(self):
        self.log.close()


def read_png(data):
    """(width, height, RGBA bytes) of an 8-bit RGBA, non-interlaced PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, width, height = 8, b"", None, None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(
                ">IIBBBBB", chunk)
            assert (depth, colour, interlace) == (8, 6, 0), "not 8-bit RGBA"
        elif kind == b"IDAT":
            idat += chunk
        elif kind == b"IEND":
            break
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    out = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (
                    up if pb <= pc else corner)
                row[i] = (row[i] + pred) & 255
            else:
                assert kind == 0, "bad PNG filter %d" % kind
        out += row
        previous = row
    return width, height, bytes(out)


def pixels_of(width, height, level):
    """The RGBA bytes view_make_archives.cpp writes for a level (pixelOf)."""
    out = bytearray()
    for y in range(height):
        for x in range(width):
            out += bytes(((x * 5 + level * 30) & 255, (y * 3) & 255,
                          (x ^ y) & 255, (128 + x + 2 * y) & 255))
    return bytes(out)


def cfsi_output(cfsi, *args):
    return subprocess.run([cfsi] + list(args), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=True).stdout
