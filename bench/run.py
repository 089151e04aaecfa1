#!/usr/bin/env python3
"""Benchmark of extractGameFile and `cfsi extract` against `cp -r` and GNU
`tar -xf`.

    python3 bench/run.py [--scale S] [--pairs N]
                         [--sets large,small,million,hostile,textures,encode]

Builds the program (Release, in build-bench/), writes the data sets to a
tmpfs (/dev/shm), checks that the programs' output equals the expected tree
byte for byte, then times, round after round, extractGameFile, `cfsi
extract` with one job and with one job per processor, `cp -r` of the
expected tree and `tar -xf` of a tar of it, each into a folder removed right
before its run. Reports the medians of the per-round ratios and every
tool's peak resident memory, as measured by /usr/bin/time for that child
alone. The "million" set measures memory and time against the number of
entries in the index. The "hostile" set measures the peak memory of
extractGameFile and of every cfsi command on two archives made to inflate
a reader's memory (2,000,000 entries under one 255-byte directory name;
1,000,000 empty names) against their targets, the peak memory of `cfsi
diff` on two archives of 1,000,000 entries with paths of 509 bytes, and
the time `cfsi list PATTERN` takes over 100,000 such paths for patterns
whose parts between stars nearly match everywhere. The "encode" set
measures `cfsi pack --like` taking edited PNGs back into textures: for
each encoded format, the PSNR of the re-encoded top level against the PNG,
and the encode time, beside NVIDIA Texture Tools' nvcompress on the same
PNGs. The "textures" set times `cfsi extract --png` at each --png-level
(where the build has the option) with megapixels a second and PNG bytes
against mogrify's; --baseline-cfsi PATH adds another build's cfsi to the
same rounds. The "encode" set also encodes BC7 at both efforts on the same
pictures (PSNR against libsquish's BC1 and BC3 rows, speed in megapixels a
second of processor time on one core), and paints one 64x64 square on a
2048x2048 BC7 texture with mips against encoding it whole (time and bytes
changed). Everything generated is removed at the end.

Single timings on a shared machine swing by 2x; only the ratios taken side
by side within a round are worth comparing.
"""

import argparse
import json
import math
import os
import platform
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
BUILD = REPO / "build-bench"
PROGRAM = BUILD / "extractGameFile"
CFSI = BUILD / "cfsi"
GENERATOR = BUILD / "make_bench_data"
ARCHIVE = "00000000.cfsi"


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


def build():
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    subprocess.run(["cmake", "-S", str(REPO), "-B", str(BUILD), *generator,
                    "-DCMAKE_BUILD_TYPE=Release", "-DEGF_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(BUILD), "--target",
                    "extractGameFile", "make_bench_data", "cfsi"],
                   check=True, stdout=subprocess.DEVNULL)


def remove(path):
    # rm is faster than shutil.rmtree on 100,000 files, and the folder
    # should be gone as close to the next run as possible.
    subprocess.run(["rm", "-rf", "--", str(path)], check=True)


class Timed:
    def __init__(self, seconds, peak_kib, out, err, status):
        self.seconds = seconds
        self.peak_kib = peak_kib
        self.out = out
        self.err = err
        self.status = status


def run_timed(command, cwd, rss_file, capture=False):
    """Runs |command| under /usr/bin/time, which reports the peak resident
    memory of that child only (a wait4 from this Python process would
    report at least this process's own peak)."""
    full = ["/usr/bin/time", "-f", "%M", "-o", str(rss_file), *command]
    sink = subprocess.PIPE if capture else subprocess.DEVNULL
    start = time.perf_counter()
    done = subprocess.run(full, cwd=cwd, stdout=sink, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    lines = Path(rss_file).read_text().split()
    peak = int(lines[-1]) if lines else -1
    return Timed(seconds, peak, done.stdout, done.stderr, done.returncode)


def fresh_folder(path):
    remove(path)
    path.mkdir()


def jobs():
    """One job per processor this process may run on, as cfsi counts."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def cfsi_run(data, out, rss_file, job_count, capture=False):
    fresh_folder(out)
    return run_timed([str(CFSI), "extract", str(data / ARCHIVE), "-o",
                      str(out / "extract"), "-j", str(job_count)], out,
                     rss_file, capture)


def program_run(data, out, rss_file, capture=False):
    fresh_folder(out)
    (out / ARCHIVE).symlink_to(data / ARCHIVE)
    return run_timed([str(PROGRAM)], out, rss_file, capture)


def tree_files(root):
    """Every folder and file below |root|, relative, folders with a final /."""
    found = {}
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        for d in dirs:
            found[os.path.normpath(os.path.join(rel, d)) + "/"] = None
        for f in files:
            found[os.path.normpath(os.path.join(rel, f))] = os.path.join(folder, f)
    return found


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            ba = fa.read(1 << 20)
            bb = fb.read(1 << 20)
            if ba != bb:
                return False
            if not ba:
                return True


def check_tree(expected, actual):
    """Returns what differs between two trees, or None when they are equal
    byte for byte."""
    want = tree_files(expected)
    got = tree_files(actual)
    if want.keys() != got.keys():
        missing = sorted(want.keys() - got.keys())[:5]
        extra = sorted(got.keys() - want.keys())[:5]
        return f"missing {missing}, unexpected {extra}"
    for rel, path in want.items():
        if path is not None and not same_bytes(path, got[rel]):
            return f"{rel} differs"
    return None


def verify(data, out, rss_file):
    """One run of each program whose output, exit status and tree must be
    exactly as expected; the benchmark stops otherwise."""
    runs = [("extractGameFile", lambda: program_run(data, out, rss_file, True),
             (data / "expected_stdout").read_bytes(), b"")]
    files = len((data / "expected_stdout").read_text().splitlines()) - 1
    for count in sorted({1, jobs()}):
        runs.append((f"cfsi extract -j {count}",
                     lambda count=count: cfsi_run(data, out, rss_file, count,
                                                  True),
                     b"", f"cfsi: {files} file".encode()))
    for name, run, want_out, want_err in runs:
        result = run()
        problems = []
        if result.status != 0:
            problems.append(f"exit status {result.status}")
        if result.out != want_out:
            problems.append("standard output differs")
        if not result.err.startswith(want_err) or (
                not want_err and result.err):
            problems.append("stderr: "
                            + result.err.decode(errors="replace")[:200])
        difference = check_tree(data / "tree" / "extract", out / "extract")
        if difference:
            problems.append(difference)
        if problems:
            sys.exit(f"{data.name}: {name}'s output is wrong: "
                     + "; ".join(problems))


def generate(kind, scale, data):
    remove(data)
    result = subprocess.run([str(GENERATOR), kind, repr(scale), str(data)],
                            check=True, capture_output=True, text=True)
    log(result.stdout.strip())


def count_tree(root):
    files = folders = size = 0
    for _, dirs, names in os.walk(root):
        folders += len(dirs)
        for n in names:
            files += 1
            size += os.path.getsize(os.path.join(_, n))
    return files, folders, size


def compare(kind, scale, pairs, work):
    data = work / kind
    out = work / "out"
    rss_file = work / "rss"
    generate(kind, scale, data)
    tar = data / "tree.tar"
    # A tar whose bytes do not depend on when or by whom it was made.
    subprocess.run(["tar", "--sort=name", "--mtime=@0", "--owner=0",
                    "--group=0", "--numeric-owner", "-cf", str(tar),
                    "-C", str(data / "tree"), "extract"], check=True)
    files, folders, size = count_tree(data / "tree" / "extract")
    entries = int((data / "entries").read_text())
    archive_bytes = (data / ARCHIVE).stat().st_size

    verify(data, out, rss_file)

    def program():
        return program_run(data, out, rss_file)

    def cfsi_one():
        return cfsi_run(data, out, rss_file, 1)

    def cfsi_all():
        return cfsi_run(data, out, rss_file, jobs())

    def copy():
        fresh_folder(out)
        return run_timed(["cp", "-r", str(data / "tree" / "extract"),
                          str(out / "extract")], work, rss_file)

    def untar():
        fresh_folder(out)
        return run_timed(["tar", "-xf", str(tar), "-C", str(out)], work,
                         rss_file)

    tools = {"program": program, "cfsi -j 1": cfsi_one,
             f"cfsi -j {jobs()}": cfsi_all, "cp -r": copy, "tar -xf": untar}
    for run in tools.values():  # warm-up, not counted
        run()
    results = {name: [] for name in tools}
    for round_number in range(pairs):
        # The order flips every round so that no tool always runs first.
        order = list(tools) if round_number % 2 == 0 else list(tools)[::-1]
        for name in order:
            timed = tools[name]()
            if timed.status != 0:
                sys.exit(f"{name} failed: {timed.err.decode(errors='replace')}")
            results[name].append(timed)
    remove(out)
    remove(data)

    def ratios(baseline, tool="program"):
        return [p.seconds / b.seconds
                for p, b in zip(results[tool], results[baseline])]

    measured = [name for name in tools if name not in ("cp -r", "tar -xf")]

    return {
        "kind": kind,
        "entries": entries,
        "files": files,
        "folders": folders,
        "bytes": size,
        "archive_bytes": archive_bytes,
        "pairs": pairs,
        "cp_ratio": statistics.median(ratios("cp -r")),
        "tar_ratio": statistics.median(ratios("tar -xf")),
        "cp_ratios": ratios("cp -r"),
        "tar_ratios": ratios("tar -xf"),
        "tools": measured,
        "tool_cp": {n: statistics.median(ratios("cp -r", n)) for n in measured},
        "tool_tar": {n: statistics.median(ratios("tar -xf", n))
                     for n in measured},
        "tool_cp_ratios": {n: ratios("cp -r", n) for n in measured},
        "seconds": {n: statistics.median(r.seconds for r in v)
                    for n, v in results.items()},
        "peak_kib": {n: max(r.peak_kib for r in v) for n, v in results.items()},
    }


def empty_archive_runs(work, out, rss_file, rounds):
    """extractGameFile's runs on an archive with no entry: its fixed cost."""
    empty = work / "empty"
    remove(empty)
    empty.mkdir()
    # Three leading bytes, then the terminating record: an empty name and
    # a file count of 0.
    (empty / ARCHIVE).write_bytes(b"BNC\x00\x00")
    runs = [program_run(empty, out, rss_file) for _ in range(rounds)]
    remove(empty)
    return runs


def million(scale, pairs, work):
    """Memory and time against the number of entries: the same kind of
    archive at a quarter, half and all of its size, and an empty archive
    for the program's fixed cost."""
    out = work / "out"
    rss_file = work / "rss"
    base = empty_archive_runs(work, out, rss_file, pairs)
    base_kib = statistics.median(r.peak_kib for r in base)
    base_seconds = statistics.median(r.seconds for r in base)

    rows = []
    for fraction in (0.25, 0.5, 1.0):
        data = work / "million"
        generate("million", scale * fraction, data)
        verify(data, out, rss_file)
        runs = [program_run(data, out, rss_file) for _ in range(pairs)]
        entries = int((data / "entries").read_text())
        peak = statistics.median(r.peak_kib for r in runs)
        seconds = statistics.median(r.seconds for r in runs)
        rows.append({
            "entries": entries,
            "extracted": len((data / "expected_stdout").read_text()
                             .splitlines()) - 1,
            "peak_kib": peak,
            "bytes_per_entry": (peak - base_kib) * 1024 / entries,
            "seconds": seconds,
            "us_per_entry": seconds * 1e6 / entries,
        })
        remove(out)
        remove(data)
    return {"base_kib": base_kib, "base_seconds": base_seconds, "rows": rows}


# Peak memory targets for the hostile set, in bytes: a fixed part, and a
# part per entry of the archive.
MIB = 1024 * 1024
TARGETS = {
    "cfsi list": (8 * MIB, 0),
    "cfsi list --json": (8 * MIB, 0),
    "cfsi verify": (8 * MIB, 48),
    "cfsi extract --all": (8 * MIB, 48),
    "cfsi pack --like": (8 * MIB, 48),
    # Per entry of the two archives compared.
    "cfsi diff": (8 * MIB, 48),
}

# Patterns timed by `cfsi list` over the paths of 509 bytes, nearly all "a",
# of "longnames": shapes whose parts between stars nearly match everywhere.
LONG_PATTERNS = [
    "*" + "a" * 300 + "b",
    "*" + "?" * 300 + "b",
    "*" + "a*" * 40 + "b",
    "*[ab]" + "a" * 200 + "b*",
]


def hostile(scale, work):
    """Peak memory of each program and command on archives whose index
    names far more than it weighs. extractGameFile has no fixed target: it
    keeps one record per selected entry, so its peak is given per selected
    entry above its peak on an empty archive."""
    out = work / "out"
    rss_file = work / "rss"
    base_kib = empty_archive_runs(work, out, rss_file, 1)[0].peak_kib

    rows = []
    for kind in ("longdir", "emptynames"):
        data = work / kind
        generate(kind, scale, data)
        entries = int((data / "entries").read_text())
        archive = str(data / ARCHIVE)
        program = program_run(data, out, rss_file)
        selected = entries if kind == "longdir" else 0
        rows.append({"kind": kind, "entries": entries,
                     "archive_bytes": (data / ARCHIVE).stat().st_size,
                     "command": "extractGameFile",
                     "peak_kib": program.peak_kib, "status": program.status,
                     "per_selected": ((program.peak_kib - base_kib) * 1024
                                      / selected if selected else None)})
        tree = work / "tree"
        fresh_folder(tree)
        commands = {
            "cfsi list": ["list", archive],
            "cfsi list --json": ["list", "--json", archive],
            "cfsi verify": ["verify", archive],
            "cfsi extract --all": ["extract", archive, "--all", "-o",
                                   str(out / "x")],
            "cfsi pack --like": ["pack", str(tree), "-o",
                                 str(out / "new.cfsi"), "--like", archive],
        }
        for name, args in commands.items():
            fresh_folder(out)
            timed = run_timed([str(CFSI), *args], work, rss_file)
            fixed, per_entry = TARGETS[name]
            rows.append({"kind": kind, "entries": entries, "command": name,
                         "peak_kib": timed.peak_kib, "status": timed.status,
                         "target_kib": (fixed + per_entry * entries) / 1024})
        remove(out)
        remove(tree)
        remove(data)

    # diff holds both indexes' paths: two archives of 1,000,000 entries
    # with paths of 509 bytes, NEW with the data of every 1,000th entry or
    # so changed; then NEW with every path spelt otherwise, where each line
    # needs OLD's spelling read again.
    data = work / "longnames"
    generate("longnames", scale, data)
    respelled = work / "respelled"
    generate("respelled", scale, respelled)
    entries = int((data / "entries").read_text())
    old = data / ARCHIVE
    new = data / "new.cfsi"
    shutil.copyfile(old, new)
    with open(new, "r+b") as f:
        size = f.seek(0, os.SEEK_END)
        # Within the data area: 8 bytes or more per entry at its end.
        for at in range(size - 1, size - 8 * entries, -16000):
            f.seek(at)
            byte = f.read(1)
            f.seek(at)
            f.write(bytes([byte[0] ^ 1]))
    for kind, other in (("longnames, data changed", new),
                        ("longnames, respelled", respelled / ARCHIVE)):
        timed = run_timed([str(CFSI), "diff", str(old), str(other)], work,
                          rss_file)
        fixed, per_entry = TARGETS["cfsi diff"]
        rows.append({"kind": kind, "entries": 2 * entries,
                     "command": "cfsi diff", "peak_kib": timed.peak_kib,
                     "status": timed.status,
                     "target_kib": (fixed + per_entry * 2 * entries) / 1024})
    remove(data)
    remove(respelled)
    return {"base_kib": base_kib, "rows": rows,
            "patterns": long_patterns(scale * 0.1, work)}


def long_patterns(scale, work):
    """Median time of `cfsi list PATTERN` over 3 runs, for each of
    LONG_PATTERNS on "longnames" at |scale| (100,000 entries at 0.1)."""
    data = work / "longnames"
    generate("longnames", scale, data)
    entries = int((data / "entries").read_text())
    rss_file = work / "rss"
    rows = []
    for pattern in LONG_PATTERNS:
        runs = [run_timed([str(CFSI), "list", str(data / ARCHIVE), pattern],
                          work, rss_file) for _ in range(3)]
        rows.append({"pattern": pattern, "entries": entries,
                     "status": runs[0].status,
                     "seconds": statistics.median(r.seconds for r in runs)})
    remove(data)
    return rows


def short_pattern(pattern):
    """|pattern| with each run of 10 or more of one piece as PIECE{N}."""
    return re.sub(r"(a\*|a|\?)\1{9,}",
                  lambda m: f"{m.group(1)}{{{len(m.group(0)) // len(m.group(1))}}}",
                  pattern)


# ---- cfsi view.

def bc1_texture(side, seed):
    """A BC1 texture of side x side pixels with every mip level, its blocks
    pseudo-random (so nothing about it is easy), as a DDS file's bytes."""
    import random
    import struct
    levels = side.bit_length()
    fields = [124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000, side, side, 0, 0,
              levels] + [0] * 11 + [32, 0x4, int.from_bytes(b"DXT1", "little"),
                                    0, 0, 0, 0, 0, 0x1000 | 0x400008, 0, 0, 0, 0]
    out = bytearray(b"DDS " + struct.pack("<31I", *fields))
    rng = random.Random(seed)
    for level in range(levels):
        blocks = max(1, ((side >> level) + 3) // 4) ** 2
        out += rng.randbytes(8 * blocks)
    return bytes(out)


def viewer_start(archive, log_path):
    """Starts `cfsi view` under /usr/bin/time; returns (process, port,
    token)."""
    import re
    process = subprocess.Popen(
        ["/usr/bin/time", "-f", "%M", "-o", str(log_path), str(CFSI), "view",
         str(archive), "--no-browser"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
        start_new_session=True)
    line = process.stdout.readline().decode()
    match = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/\?token=(\w+)\n", line)
    if not match:
        process.kill()
        sys.exit("cfsi view printed %r" % line)
    return process, int(match.group(1)), match.group(2)


def viewer_get(port, token, path):
    import http.client
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    connection.request("GET", f"{path}?token={token}")
    response = connection.getresponse()
    body = response.read()
    connection.close()
    if response.status != 200:
        sys.exit(f"cfsi view: {path}: {response.status} {body[:200]!r}")
    return body


def viewer_stop(process, log_path):
    import signal
    # To the server itself: /usr/bin/time passes no signal on, starts it
    # with interrupts ignored (which the server keeps ignoring), and must
    # live to write the peak.
    children = Path(f"/proc/{process.pid}/task/{process.pid}/children")
    os.kill(int(children.read_text().split()[0]), signal.SIGTERM)
    process.wait(timeout=60)
    lines = Path(log_path).read_text().split()
    return int(lines[-1]) if lines else -1


def first_screen(archive, rounds):
    """Seconds from asking headless Chromium for the viewer's page to every
    thumbnail of the first screen shown (each tile in the window with its
    picture loaded), a fresh server each round; None without Selenium."""
    import signal
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        return None
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox",
                     "--disable-dev-shm-usage", "--window-size=1280,900",
                     "--disable-gpu"):
        options.add_argument(argument)
    driver = webdriver.Chrome(
        service=Service(shutil.which("chromedriver") or
                        "/usr/bin/chromedriver"), options=options)
    shown = ("const tiles = [...document.querySelectorAll('#grid .tile')]"
             ".filter(t => t.getBoundingClientRect().top < innerHeight);"
             "return tiles.length > 0 && tiles.every(t => {"
             "const i = t.querySelector('img');"
             "return i && i.complete && i.naturalWidth > 0; });")
    times = []
    try:
        for _ in range(rounds):
            process, port, token = viewer_start(archive, os.devnull)
            start = time.perf_counter()
            driver.get(f"http://127.0.0.1:{port}/?token={token}")
            while not driver.execute_script(shown):
                if time.perf_counter() - start > 120:
                    sys.exit("the viewer's first screen never showed")
                time.sleep(0.01)
            times.append(time.perf_counter() - start)
            driver.get("about:blank")
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    finally:
        driver.quit()
    return times


def viewer(scale, pairs, work):
    """cfsi view on the small set and on an archive of BC1 textures: the
    server's peak memory, GET /api/entries against `cfsi list --json
    --textures` (or --json where --textures is missing), thumbnails a
    second with two clients against `cfsi cat --png` run one entry at a
    time, two at once."""
    import threading
    data = work / "small"
    generate("small", scale, data)
    rss = work / "viewer-rss"
    listing = ["list", "--json", "--textures"]
    if subprocess.run([str(CFSI), *listing, str(data / ARCHIVE)],
                      stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        listing = ["list", "--json"]
    process, port, token = viewer_start(data / ARCHIVE, rss)
    list_ratios, list_times, view_times = [], [], []
    for _ in range(pairs):
        start = time.perf_counter()
        entries = viewer_get(port, token, "/api/entries")
        view_seconds = time.perf_counter() - start
        listed = run_timed([str(CFSI), *listing, str(data / ARCHIVE)], work,
                           work / "list-rss", capture=True)
        list_ratios.append(view_seconds / listed.seconds)
        list_times.append(listed.seconds)
        view_times.append(view_seconds)
    count = len(json.loads(entries))
    peak_small = viewer_stop(process, rss)
    remove(data)

    textures = work / "textures"
    tree = textures / "tree"
    count_tex = max(50, int(1000 * scale))
    for i in range(count_tex):
        folder = tree / f"d{i // 100:03d}"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / f"t{i:05d}.dds").write_bytes(bc1_texture(256, i))
    archive = textures / "textures.cfsi"
    subprocess.run([str(CFSI), "pack", str(tree), "-o", str(archive)],
                   check=True, stderr=subprocess.DEVNULL)
    paths = sorted(str(p.relative_to(tree)) for p in tree.rglob("*.dds"))
    has_cat_png = subprocess.run(
        [str(CFSI), "cat", "--png", str(archive), paths[0]],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    def two_clients(job, n):
        halves = [range(0, n, 2), range(1, n, 2)]
        threads = [threading.Thread(target=lambda h=h: [job(i) for i in h])
                   for h in halves]
        start = time.perf_counter()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        return time.perf_counter() - start

    screens = first_screen(archive, pairs)
    thumb_rates, cat_rates, thumb_ratios = [], [], []
    peak_textures = 0
    for _ in range(pairs):
        # A fresh server each round: its thumbnail cache starts empty.
        process, port, token = viewer_start(archive, rss)
        seconds = two_clients(lambda i: viewer_get(
            port, token, f"/api/entries/{i}/thumbnail"), len(paths))
        peak_textures = max(peak_textures, viewer_stop(process, rss))
        thumb_rates.append(len(paths) / seconds)
        if has_cat_png:
            cat_seconds = two_clients(lambda i: subprocess.run(
                [str(CFSI), "cat", "--png", str(archive), paths[i]],
                stdout=subprocess.DEVNULL, check=True), len(paths))
            cat_rates.append(len(paths) / cat_seconds)
            thumb_ratios.append(thumb_rates[-1] / cat_rates[-1])
    remove(textures)
    return {"entries": count, "peak_small": peak_small,
            "listing": " ".join(listing), "list_ratio":
            statistics.median(list_ratios), "list_ratios": list_ratios,
            "view_seconds": statistics.median(view_times),
            "list_seconds": statistics.median(list_times),
            "textures": len(paths), "peak_textures": peak_textures,
            "thumbs": statistics.median(thumb_rates),
            "cat": statistics.median(cat_rates) if cat_rates else None,
            "thumb_ratio": (statistics.median(thumb_ratios)
                            if thumb_ratios else None),
            "first_screen": statistics.median(screens) if screens else None}


def dds_pixels(path):
    """The pixels of a DDS file's top level (height and width at 12, 16)."""
    with open(path, "rb") as f:
        head = f.read(20)
    return (int.from_bytes(head[12:16], "little") *
            int.from_bytes(head[16:20], "little"))


def has_png_level(cfsi):
    return b"--png-level" in subprocess.run(
        [str(cfsi), "extract", "--help"], capture_output=True).stdout


def textures(scale, pairs, work, baseline=None):
    """cfsi extract --png with one and two jobs, and at each --png-level,
    against ImageMagick's mogrify and NVIDIA's nvdecompress on the same
    textures, extracted; with |baseline| (another build's cfsi), that
    build's -j 1 and -j 2 in the same rounds."""
    data = work / "textures"
    generate("textures", scale, data)
    dds = sorted(str(p) for p in (data / "tree").rglob("*.dds"))
    pixels = sum(dds_pixels(p) for p in dds)
    rss = work / "rss"
    out = work / "out"
    # (name, program, jobs, level): level None runs without --png-level.
    variants = [("cfsi -j 1", CFSI, 1, None), ("cfsi -j 2", CFSI, 2, None)]
    if has_png_level(CFSI):
        variants += [("cfsi -j 1 fast", CFSI, 1, "fast"),
                     ("cfsi -j 2 fast", CFSI, 2, "fast"),
                     ("cfsi -j 1 small", CFSI, 1, "small")]
    if baseline:
        variants += [("baseline -j 1", baseline, 1, None),
                     ("baseline -j 2", baseline, 2, None)]
    seconds = {name: [] for name, *_ in variants}
    seconds.update({"mogrify": [], "nvdecompress": []})
    # Processor time (user + system) of each run: on a machine shared with
    # other work, a steadier measure of the work done than the wall clock,
    # which -j 2 alone can shorten.
    cpu = {name: [] for name in seconds}
    peaks = {name: 0 for name in seconds}
    png_bytes = {}
    load_before = os.getloadavg()

    def children_cpu():
        used = resource.getrusage(resource.RUSAGE_CHILDREN)
        return used.ru_utime + used.ru_stime

    def timed_run(name, command):
        before = children_cpu()
        timed = run_timed(command, out, rss)
        if timed.status != 0:
            sys.exit(f"{name} failed: {timed.err.decode()}")
        seconds[name].append(timed.seconds)
        cpu[name].append(children_cpu() - before)
        peaks[name] = max(peaks[name], timed.peak_kib)

    def pngs():
        return {p.relative_to(out / "x"): p.stat().st_size
                for p in (out / "x").rglob("*.png")}

    def cfsi(name, program, job_count, level):
        fresh_folder(out)
        timed_run(name, [str(program), "extract", str(data / ARCHIVE),
                         "--png", "-o", str(out / "x"), "-j", str(job_count),
                         *(["--png-level", level] if level else [])])
        ours = pngs()
        if len(ours) != len(dds):
            sys.exit(f"{name} wrote {len(ours)} PNGs for {len(dds)} textures")
        png_bytes[name] = ours

    def copied():
        fresh_folder(out)
        subprocess.run(["cp", "-r", str(data / "tree" / "extract"),
                        str(out / "x")], check=True)
        return sorted(str(p) for p in (out / "x").rglob("*.dds"))

    theirs = {}
    for round_number in range(pairs):
        for variant in variants:
            cfsi(*variant)
        files = copied()
        timed_run("mogrify", ["mogrify", "-format", "png", *files])
        if round_number == 0:
            theirs = pngs()
        files = copied()
        # nvdecompress takes one file a run; the shell loop is part of it.
        timed_run("nvdecompress",
                  ["sh", "-c", 'for f; do nvdecompress "$f" >/dev/null || '
                   'exit 1; done', "sh", *files])
        log(f"textures round {round_number + 1}: " + ", ".join(
            f"{k} {v[-1]:.2f} s" for k, v in seconds.items()))
    theirs_bytes = sum(theirs.values())
    return {"files": len(dds), "pixels": pixels,
            "bytes": sum(os.path.getsize(p) for p in dds),
            "seconds": {k: statistics.median(v) for k, v in seconds.items()},
            # Each run against mogrify's of the same round, then the median.
            "ratios": {k: statistics.median(a / b for a, b in
                                            zip(v, seconds["mogrify"]))
                       for k, v in seconds.items()},
            "cpu": {k: statistics.median(v) for k, v in cpu.items()},
            "peak_kib": peaks,
            "png_ratios": {k: sum(v.values()) / theirs_bytes
                           for k, v in png_bytes.items()},
            "png_ratio": (sum(png_bytes["cfsi -j 1"].values()) /
                          theirs_bytes),
            "load": os.getloadavg(), "load_before": load_before,
            "pairs": pairs}


# ---- Textures encoded from PNGs, against nvcompress ----------------------

ENCODE_PICTURES = {  # ImageMagick's built-in pictures and two plasmas
    "logo": ["logo:"], "rose": ["rose:"], "granite": ["granite:"],
    "wizard": ["wizard:"], "netscape": ["netscape:"],
    "plasma1": ["-seed", "1", "plasma:fractal"],
    "plasma2": ["-seed", "2", "plasma:fractal"],
}
# nvcompress's flag, the channels compared (0 red .. 3 alpha), whether the
# picture has alpha, and for nvcompress -bc4, which encodes alpha, not red.
ENCODE_FORMATS = [
    ("BC1", "-bc1", [0, 1, 2], False),
    ("BC2", "-bc2", [0, 1, 2, 3], True),
    ("BC3", "-bc3", [0, 1, 2, 3], True),
    ("BC4", "-bc4", [0], False),
    ("BC5", "-bc5", [0, 1], False),
    ("A8R8G8B8", "-rgb", [0, 1, 2, 3], True),
]


def encode_side(scale):
    """The side of the square test pictures: 256 at scale 1, whole blocks."""
    return max(16, 4 * round(64 * scale))


def rgba_of(path, work):
    """The 8-bit RGBA bytes of a picture file, as ImageMagick reads it."""
    raw = work / (path.name + ".rgba")
    subprocess.run(["convert", str(path), "-depth", "8", f"rgba:{raw}"],
                   check=True)
    return raw.read_bytes()


def png_of(rgba, side, path):
    subprocess.run(["convert", "-size", f"{side}x{side}",
                    "-depth", "8", "rgba:-", f"PNG32:{path}"],
                   input=rgba, check=True)


def psnr(a, b, channels):
    if len(a) != len(b):
        sys.exit(f"pictures of {len(a)} and {len(b)} bytes compared")
    total = count = 0
    for c in channels:
        for x, y in zip(a[c::4], b[c::4]):
            total += (x - y) * (x - y)
        count += len(a) // 4
    return 99.0 if total == 0 else 10 * math.log10(255 * 255 / (total / count))


def nv_decoded(dds, work):
    """nvdecompress's reading of a DDS (it puts BC4's one channel in red,
    green and blue)."""
    subprocess.run(["nvdecompress", str(dds)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return rgba_of(dds.with_suffix(".tga"), work)


def bc45_palette(e0, e1):
    """A BC4 block's eight values, unrounded: Direct3D interpolates BC4 in
    floating point, so a decoder that rounds or cuts to 8 bits (as
    nvdecompress cuts) adds an error of its own."""
    if e0 > e1:
        return [e0, e1] + [((8 - k) * e0 + (k - 1) * e1) / 7
                           for k in range(2, 8)]
    return [e0, e1] + [((6 - k) * e0 + (k - 1) * e1) / 5
                       for k in range(2, 6)] + [0, 255]


def bc45_psnr(dds, rgba, side, channels):
    """PSNR of an unsigned BC4 (one channel) or BC5 (two) DDS's top level,
    its values unrounded, against the picture's 8-bit channels."""
    data = dds.read_bytes()
    start = 148 if data[84:88] == b"DX10" else 128
    blocks = len(channels)
    across = side // 4
    total = 0.0
    palettes = {}
    for b in range(across * across):
        by, bx = divmod(b, across)
        for part, c in enumerate(channels):
            at = start + (b * blocks + part) * 8
            ends = (data[at], data[at + 1])
            if ends not in palettes:
                palettes[ends] = bc45_palette(*ends)
            palette = palettes[ends]
            codes = int.from_bytes(data[at + 2:at + 8], "little")
            for pixel in range(16):
                y, x = by * 4 + pixel // 4, bx * 4 + pixel % 4
                d = palette[(codes >> (3 * pixel)) & 7] - rgba[
                    (y * side + x) * 4 + c]
                total += d * d
    mse = total / (side * side * len(channels))
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def encode_pictures(side, work):
    """The test pictures as RGBA bytes, |side| square; a plasma of another
    seed gives the alpha of those that have alpha."""
    alpha_png = work / "alpha.png"
    subprocess.run(["convert", "-size", f"{side}x{side}",
                    "-seed", "9", "plasma:fractal", "-colorspace", "gray",
                    str(alpha_png)], check=True)
    alpha = rgba_of(alpha_png, work)
    pictures = {}
    for name, source in ENCODE_PICTURES.items():
        png = work / f"{name}-source.png"
        subprocess.run(["convert", "-size", f"{side}x{side}",
                        *source, "-resize", f"{side}x{side}!",
                        "-alpha", "off", f"PNG32:{png}"], check=True)
        opaque = rgba_of(png, work)
        with_alpha = bytearray(opaque)
        with_alpha[3::4] = alpha[0::4]
        pictures[name] = (opaque, bytes(with_alpha))
    return pictures


def encode(scale, pairs, work):
    """PSNR and time of cfsi pack --like (best and --fast) and of
    nvcompress on the same PNGs, per format. The encoders are
    deterministic, so quality is measured once; time is the median of
    |pairs| rounds, the tools' order flipping every round."""
    for tool in ("nvcompress", "nvdecompress", "convert", "setarch"):
        if not shutil.which(tool):
            sys.exit(f"the encode set needs {tool} (libnvtt-bin, imagemagick)")
    side = encode_side(scale)
    root = work / "encode"
    root.mkdir()
    pictures = encode_pictures(side, root)
    rss = root / "rss"
    rows = []
    for fmt, flag, channels, has_alpha in ENCODE_FORMATS:
        folder = root / fmt
        (folder / "src" / "tex").mkdir(parents=True)
        (folder / "mod" / "tex").mkdir(parents=True)
        wanted, nv_inputs = {}, {}
        for name, (opaque, with_alpha) in pictures.items():
            rgba = with_alpha if has_alpha else opaque
            wanted[name] = rgba
            png = folder / "mod" / "tex" / f"{name}.png"
            png_of(rgba, side, png)
            nv_inputs[name] = png
            if flag == "-bc4":  # nvcompress encodes alpha: give it red there
                moved = bytearray(rgba)
                moved[3::4] = rgba[0::4]
                nv_inputs[name] = folder / f"{name}-nv.png"
                png_of(bytes(moved), side, nv_inputs[name])

        def nvcompress():
            # One run per picture, as nvcompress takes one file a run; the
            # shell loop is part of it. setarch -R: nvcompress's output
            # varies with where it is loaded unless the address space is
            # laid out the same every run.
            script = ('flag=$1; shift; while [ $# -gt 0 ]; do setarch "$(uname'
                      ' -m)" -R nvcompress "$flag" -nomips "$1" "$2" '
                      '>/dev/null 2>&1 || exit 1; shift 2; done')
            args = []
            for name in pictures:
                args += [str(nv_inputs[name]),
                         str(folder / "src" / "tex" / f"{name}.dds")]
            return run_timed(["sh", "-c", script, "sh", flag, *args], folder,
                             rss)

        def pack(mode):
            extra = ["--fast"] if mode == "fast" else []
            return run_timed([str(CFSI), "pack", "mod", "-o", f"{mode}.cfsi",
                              "--like", "old.cfsi", *extra], folder, rss)

        first = nvcompress()
        if first.status != 0:
            sys.exit(f"nvcompress {flag} failed")
        nv_psnr = [psnr(nv_decoded(folder / "src" / "tex" / f"{name}.dds",
                                   folder), wanted[name], channels)
                   for name in pictures]
        # nvcompress's textures are the old archive; the PNGs replace them.
        subprocess.run([str(CFSI), "pack", "src", "-o", "old.cfsi"],
                       cwd=folder, check=True, stderr=subprocess.DEVNULL)
        tools = {"nvcompress": nvcompress, "best": lambda: pack("best"),
                 "fast": lambda: pack("fast")}
        seconds = {name: [] for name in tools}
        for round_number in range(pairs):
            order = list(tools) if round_number % 2 == 0 else list(tools)[::-1]
            for name in order:
                timed = tools[name]()
                if timed.status != 0:
                    sys.exit(f"{fmt}: {name} failed: "
                             + timed.err.decode(errors="replace"))
                seconds[name].append(timed.seconds)
        quality = {}
        for mode in ("best", "fast"):
            out = folder / f"out-{mode}"
            subprocess.run([str(CFSI), "extract", f"{mode}.cfsi", "-o",
                            str(out)], cwd=folder, check=True,
                           stderr=subprocess.DEVNULL)
            quality[mode] = [psnr(nv_decoded(out / "tex" / f"{name}.dds",
                                             folder), wanted[name], channels)
                             for name in pictures]
        unrounded = {}
        if fmt in ("BC4", "BC5"):
            made = {"nvcompress": folder / "src", "best": folder / "out-best",
                    "fast": folder / "out-fast"}
            unrounded = {tool: statistics.mean(
                bc45_psnr(top / "tex" / f"{name}.dds", wanted[name], side,
                          channels) for name in pictures)
                for tool, top in made.items()}
        n = len(pictures)
        median = {k: statistics.median(v) / n for k, v in seconds.items()}
        rows.append({
            "format": fmt, "pictures": n, "side": side, "pairs": pairs,
            "nv_psnr": statistics.mean(nv_psnr),
            "nv_seconds": median["nvcompress"],
            "best_psnr": statistics.mean(quality["best"]),
            "best_seconds": median["best"],
            "fast_psnr": statistics.mean(quality["fast"]),
            "fast_seconds": median["fast"],
            "time_ratio": statistics.median(
                b / v for b, v in zip(seconds["best"],
                                      seconds["nvcompress"])),
            "unrounded": unrounded,
            "exact": all(v >= 99 for v in quality["best"]),
            "nv_exact": all(v >= 99 for v in nv_psnr),
            "per_picture": {name: (b, v) for name, b, v in zip(
                pictures, quality["best"], nv_psnr)},
        })
        log(f"encode {fmt}: cfsi {rows[-1]['best_psnr']:.2f} dB, nvcompress "
            f"{rows[-1]['nv_psnr']:.2f} dB")
    bc7 = encode_bc7(scale, pairs, work, pictures, rows)
    return {"rows": rows, "load": os.getloadavg(), "bc7": bc7}


# ---- BC7 encoded from PNGs, against libsquish's BC1 and BC3 ---------------

def bc7_dds(side, mips):
    """A BC7 DDS (DX10 header) of |side| square and |mips| levels whose
    blocks are all zero (the reserved mode: transparent black), so that any
    picture differs from it everywhere."""
    blocks = sum(max(1, (max(1, side >> level) + 3) // 4) ** 2
                 for level in range(mips))
    head = bytearray(128)
    head[0:4] = b"DDS "
    fields = {4: 124, 8: 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000, 12: side,
              16: side, 20: blocks * 16, 28: mips, 76: 32, 80: 0x4,
              108: 0x1000 | 0x400000 | 0x8}
    for at, value in fields.items():
        head[at:at + 4] = value.to_bytes(4, "little")
    head[84:88] = b"DX10"
    dx10 = b"".join(v.to_bytes(4, "little") for v in (98, 3, 0, 1, 0))
    return bytes(head) + dx10 + bytes(blocks * 16)


def cfsi_rgba(archive, name, folder, work):
    """The main picture of entry tex/|name|.dds of |archive| as cfsi
    decodes it (extract --png), as RGBA bytes."""
    out = folder / "shown"
    remove(out)
    subprocess.run([str(CFSI), "extract", str(archive), "--png", "-o",
                    str(out)], check=True, stderr=subprocess.DEVNULL)
    return rgba_of(out / "tex" / f"{name}.png", work)


def one_core(command):
    """|command| held to one processor, where taskset exists."""
    return (["taskset", "-c", "0", *command] if shutil.which("taskset")
            else command)


def cpu_timed(command, cwd):
    """Runs |command|; returns the processor time (user and system) it and
    its children took, its exit status and its standard error. On a shared
    machine this, unlike the time on the clock, does not count the waits
    for a processor."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    seconds = (after.ru_utime - before.ru_utime) + (after.ru_stime -
                                                    before.ru_stime)
    return seconds, done.returncode, done.stderr


def encode_bc7(scale, pairs, work, pictures, rows):
    """BC7's PSNR and speed at both efforts on the encode set's pictures
    (opaque, and with alpha), beside libsquish's BC1 and BC3 rows; then one
    64x64 square painted on a large BC7 texture with mips, against
    encoding that texture whole."""
    side = encode_side(scale)
    root = work / "encode" / "BC7"
    result = {"side": side, "pairs": pairs, "kinds": {}}
    for kind, index in (("opaque", 0), ("alpha", 1)):
        folder = root / kind
        (folder / "src" / "tex").mkdir(parents=True)
        (folder / "mod" / "tex").mkdir(parents=True)
        for name, both in pictures.items():
            (folder / "src" / "tex" / f"{name}.dds").write_bytes(
                bc7_dds(side, 1))
            png_of(both[index], side, folder / "mod" / "tex" / f"{name}.png")
        subprocess.run([str(CFSI), "pack", "src", "-o", "old.cfsi"],
                       cwd=folder, check=True, stderr=subprocess.DEVNULL)
        seconds = {"best": [], "fast": []}
        for round_number in range(pairs):
            order = ["best", "fast"] if round_number % 2 == 0 else [
                "fast", "best"]
            for mode in order:
                extra = ["--fast"] if mode == "fast" else []
                timed = cpu_timed(one_core(
                    [str(CFSI), "pack", "mod", "-o", f"{mode}.cfsi",
                     "--like", "old.cfsi", *extra]), folder)
                if timed[1] != 0:
                    sys.exit(f"BC7 {mode} failed: "
                             + timed[2].decode(errors="replace"))
                seconds[mode].append(timed[0])
        channels = [0, 1, 2, 3] if index else [0, 1, 2]
        quality = {mode: statistics.mean(
            psnr(cfsi_rgba(folder / f"{mode}.cfsi", name, folder, folder),
                 pictures[name][index], channels) for name in pictures)
            for mode in ("best", "fast")}
        pixels = side * side * len(pictures)
        result["kinds"][kind] = {
            "psnr": quality,
            "mps": {m: pixels / statistics.median(s) / 1e6
                    for m, s in seconds.items()}}
        log(f"BC7 {kind}: {quality['best']:.2f} dB, --fast "
            f"{quality['fast']:.2f} dB")
    by_format = {r["format"]: r for r in rows}
    result["bc1"] = by_format["BC1"]["best_psnr"]
    result["bc3"] = by_format["BC3"]["best_psnr"]

    # One square painted on a large texture, against encoding it whole.
    big = max(256, 64 * round(32 * scale))
    mips = big.bit_length()
    folder = root / "edit"
    (folder / "src" / "tex").mkdir(parents=True)
    (folder / "mod" / "tex").mkdir(parents=True)
    (folder / "src" / "tex" / "big.dds").write_bytes(bc7_dds(big, mips))
    source = folder / "big-source.png"
    subprocess.run(["convert", "-size", f"{big}x{big}", "-seed", "3",
                    "plasma:fractal", "-alpha", "off", "-blur", "0x2",
                    f"PNG32:{source}"], check=True)
    picture = bytearray(rgba_of(source, folder))
    picture[3::4] = bytes([255]) * (big * big)
    png = folder / "mod" / "tex" / "big.png"
    png_of(bytes(picture), big, png)
    subprocess.run([str(CFSI), "pack", "src", "-o", "zero.cfsi"], cwd=folder,
                   check=True, stderr=subprocess.DEVNULL)
    times = {"whole": [], "edit": []}
    summary = ""
    for round_number in range(pairs):
        png_of(bytes(picture), big, png)
        whole = cpu_timed(one_core([str(CFSI), "pack", "mod", "-o",
                                    "whole.cfsi", "--like", "zero.cfsi"]),
                          folder)
        if round_number == 0:
            # The square is painted on the picture the texture shows, as a
            # modder paints on what extract --png wrote.
            painted = bytearray(cfsi_rgba(folder / "whole.cfsi", "big",
                                          folder, folder))
            x0 = y0 = big // 2 + 8  # off the blocks of some levels
            for y in range(y0, y0 + 64):
                row = (y * big + x0) * 4
                painted[row:row + 64 * 4] = b"\xff\x20\x20\xff" * 64
            painted_png = folder / "painted.png"
            png_of(bytes(painted), big, painted_png)
        shutil.copyfile(painted_png, png)
        edit = cpu_timed(one_core([str(CFSI), "pack", "mod", "-o",
                                   "edit.cfsi", "--like", "whole.cfsi"]),
                         folder)
        if whole[1] != 0 or edit[1] != 0:
            sys.exit("BC7 edit failed: " + (whole[2] + edit[2]).decode(
                errors="replace"))
        times["whole"].append(whole[0])
        times["edit"].append(edit[0])
        summary = edit[2].decode(errors="replace").strip().splitlines()[-1]
    a = (folder / "whole.cfsi").read_bytes()
    b = (folder / "edit.cfsi").read_bytes()
    result["edit"] = {
        "side": big, "mips": mips,
        "whole": statistics.median(times["whole"]),
        "edit": statistics.median(times["edit"]),
        "ratio": statistics.median(e / w for e, w in zip(times["edit"],
                                                           times["whole"])),
        "bytes_changed": sum(x != y for x, y in zip(a, b)),
        "archive_bytes": len(a),
        "summary": summary}
    log(f"BC7 edit: {result['edit']['ratio']:.3f} of the whole encode")
    return result


def print_bc7(bc7):
    side = bc7["side"]
    print(f"BC7 encoded from PNGs ({side}x{side}, the same pictures, no mips; "
          f"PSNR of our decoding against the PNG, mean over the pictures, "
          f"RGB for the opaque ones, RGBA for those with alpha; speed in "
          f"megapixels a second of processor time of whole `cfsi pack "
          f"--like` runs held to one core, PNG reading and archive writing "
          f"included, the median of "
          f"{bc7['pairs']} rounds):")
    print()
    print("| pictures | BC7 PSNR | --fast PSNR | libsquish | BC7 - libsquish "
          "| --fast - libsquish | BC7 speed | --fast speed |")
    print("|---|---|---|---|---|---|---|---|")
    for kind, base, name in (("opaque", bc7["bc1"], "BC1"),
                             ("alpha", bc7["bc3"], "BC3")):
        k = bc7["kinds"][kind]
        print(f"| {kind} | {k['psnr']['best']:.2f} dB "
              f"| {k['psnr']['fast']:.2f} dB | {name} {base:.2f} dB "
              f"| {k['psnr']['best'] - base:+.2f} dB "
              f"| {k['psnr']['fast'] - base:+.2f} dB "
              f"| {k['mps']['best']:.2f} MP/s | {k['mps']['fast']:.2f} MP/s |")
    e = bc7["edit"]
    print()
    print(f"One 64x64 square painted on a {e['side']}x{e['side']} BC7 texture "
          f"of {e['mips']} levels: `pack --like` {e['edit']:.2f} s of processor time against "
          f"{e['whole']:.2f} s for encoding it whole (ratio {e['ratio']:.3f}, "
          f"median of rounds); {e['bytes_changed']:,} bytes of "
          f"{e['archive_bytes']:,} changed; pack said: `{e['summary']}`")
    print()


def print_encode(encoded):
    rows = encoded["rows"]
    side = rows[0]["side"]
    print(f"Textures encoded from PNGs ({side}x{side}, {rows[0]['pictures']} "
          f"pictures, no mips; PSNR of the decoded top level against the PNG, "
          f"mean over the pictures, in the channels the format stores; time "
          f"per picture, the median of {rows[0]['pairs']} rounds of whole "
          f"runs (one `cfsi pack --like` for all the pictures, one nvcompress "
          f"per picture) divided by the pictures; load average at the end "
          f"{encoded['load'][0]:.2f}):")
    print()
    print("| format | cfsi PSNR | --fast PSNR | nvcompress PSNR | "
          "cfsi - nvcompress | cfsi time | --fast time | nvcompress time | "
          "cfsi / nvcompress time |")
    print("|---|---|---|---|---|---|---|---|---|")

    def shown(value, exact):
        return "exact" if exact else f"{value:.2f} dB"

    for r in rows:
        print(f"| {r['format']} | {shown(r['best_psnr'], r['exact'])} "
              f"| {shown(r['fast_psnr'], r['fast_psnr'] >= 99)} "
              f"| {shown(r['nv_psnr'], r['nv_exact'])} "
              f"| {r['best_psnr'] - r['nv_psnr']:+.2f} dB "
              f"| {r['best_seconds'] * 1000:.0f} ms "
              f"| {r['fast_seconds'] * 1000:.0f} ms "
              f"| {r['nv_seconds'] * 1000:.0f} ms "
              f"| {r['time_ratio']:.2f} |")
    print()
    print("BC4 and BC5 again, their palettes unrounded as Direct3D "
          "interpolates them (nvdecompress cuts them to whole bytes, which "
          "nvcompress aims at; cfsi's decoder rounds them, which cfsi "
          "aims at):")
    print()
    print("| format | cfsi PSNR | --fast PSNR | nvcompress PSNR | "
          "cfsi - nvcompress |")
    print("|---|---|---|---|---|")
    for r in rows:
        u = r["unrounded"]
        if u:
            print(f"| {r['format']} | {u['best']:.2f} dB | {u['fast']:.2f} dB "
                  f"| {u['nvcompress']:.2f} dB "
                  f"| {u['best'] - u['nvcompress']:+.2f} dB |")
    print()
    print("Per picture, cfsi / nvcompress PSNR: " + "; ".join(
        f"{r['format']}: " + ", ".join(
            f"{name} {b:.1f}/{v:.1f}" for name, (b, v)
            in r["per_picture"].items())
        for r in rows if not r["exact"]))
    print()


def machine():
    model = "unknown CPU"
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    memory = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    return (f"{model}, {os.cpu_count()} cores, {memory / 2**30:.0f} GiB, "
            f"Linux {platform.release()}, tmpfs /dev/shm")


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scale", type=float, default=1.0,
                        help="multiplies every data set's size (0.1 for a "
                             "quick run)")
    parser.add_argument("--pairs", type=int, default=7,
                        help="timed rounds per data set (at least 5)")
    parser.add_argument("--sets", default="large,small,million",
                        help="comma-separated: large, small, million, "
                             "hostile, textures, encode, viewer")
    parser.add_argument("--baseline-cfsi", type=Path, default=None,
                        help="another build's cfsi, timed beside this "
                             "one's in the textures set's rounds")
    parser.add_argument("--work", default=f"/dev/shm/egf-bench-{os.getuid()}",
                        help="scratch folder, best on a tmpfs")
    args = parser.parse_args()
    if args.pairs < 5:
        parser.error("--pairs must be at least 5")
    if b"GNU tar" not in subprocess.run(["tar", "--version"],
                                        capture_output=True).stdout:
        sys.exit("the baseline needs GNU tar")
    sets = args.sets.split(",")

    build()
    work = Path(args.work)
    remove(work)
    work.mkdir(parents=True)
    started = time.time()
    try:
        comparisons = [compare(kind, args.scale, args.pairs, work)
                       for kind in sets if kind in ("large", "small")]
        memory = (million(args.scale, args.pairs, work)
                  if "million" in sets else None)
        inflating = (hostile(args.scale, work)
                     if "hostile" in sets else None)
        viewing = (viewer(args.scale, args.pairs, work)
                   if "viewer" in sets else None)
        pictures = (textures(args.scale, args.pairs, work,
                             args.baseline_cfsi)
                    if "textures" in sets else None)
        encoded = (encode(args.scale, args.pairs, work)
                   if "encode" in sets else None)
    finally:
        remove(work)

    command = "python3 bench/run.py" + "".join(
        f" {flag} {value}" for flag, value, default in (
            ("--scale", args.scale, 1.0), ("--pairs", args.pairs, 7),
            ("--sets", args.sets, "large,small,million"))
        if value != default)
    print(f"Command: `{command}`, {time.strftime('%Y-%m-%d', time.gmtime())}, "
          f"{time.time() - started:.0f} s")
    print(f"Machine: {machine()}")
    print()
    if pictures:
        t = pictures["seconds"]
        largest = 2048 * 2048 * 4 / 1024  # KiB of the largest picture
        c = pictures["cpu"]
        print(f"Textures: {pictures['files']} DDS files, "
              f"{pictures['bytes'] / 2**20:.0f} MiB, {pictures['pairs']} "
              f"rounds (medians); load average "
              f"{pictures['load_before'][0]:.2f} at the start, "
              f"{pictures['load'][0]:.2f} at the end")
        print()
        mp = pictures["pixels"] / 1e6
        print(f"{mp:.0f} megapixels at the top levels.")
        print()
        print("| run | median time | / mogrify (median of rounds) | "
              "processor time | / mogrify | megapixels/s | "
              "megapixels per processor-second | PNG bytes / mogrify | "
              "peak RSS |")
        print("|---|---|---|---|---|---|---|---|---|")
        for name in t:
            ratio = pictures["png_ratios"].get(name)
            print(f"| {name} | {t[name]:.2f} s | "
                  f"{pictures['ratios'][name]:.3f} | {c[name]:.2f} s | "
                  f"{c[name] / c['mogrify']:.3f} | {mp / t[name]:.1f} | "
                  f"{mp / c[name]:.1f} | "
                  f"{'' if ratio is None else f'{ratio:.3f}'} | "
                  f"{mib(pictures['peak_kib'][name])} |")
        print()
        print(f"PNG bytes, cfsi / mogrify: {pictures['png_ratio']:.3f}; "
              f"memory target 16 MiB + 2 x {largest / 1024:.0f} MiB")
        print()
    if encoded:
        print_encode(encoded)
        print_bc7(encoded["bc7"])
    if comparisons:
        print("| data set | program / cp -r | program / tar -xf | "
              "program peak RSS | cp -r peak RSS | tar -xf peak RSS | "
              "median times: program, cp -r, tar -xf |")
        print("|---|---|---|---|---|---|---|")
        for c in comparisons:
            s = c["seconds"]
            print(f"| {c['kind']}: {c['files']:,} \"dds\" files in "
                  f"{c['folders']:,} folders, {c['bytes'] / 2**20:,.0f} MiB "
                  f"(archive {c['archive_bytes'] / 2**20:,.0f} MiB) "
                  f"| {c['cp_ratio']:.2f} | {c['tar_ratio']:.2f} "
                  f"| {mib(c['peak_kib']['program'])} "
                  f"| {mib(c['peak_kib']['cp -r'])} "
                  f"| {mib(c['peak_kib']['tar -xf'])} "
                  f"| {s['program']:.3f} s, {s['cp -r']:.3f} s, "
                  f"{s['tar -xf']:.3f} s |")
        print()
        for c in comparisons:
            print(f"{c['kind']}: {c['pairs']} rounds; program / cp -r: "
                  + " ".join(f"{r:.2f}" for r in c["cp_ratios"])
                  + "; program / tar -xf: "
                  + " ".join(f"{r:.2f}" for r in c["tar_ratios"]))
        print()
        print("`cfsi extract` beside extractGameFile (\"cfsi -j N\": N jobs; "
              "memory target: 8 MiB plus 64 bytes per extracted file):")
        print()
        print("| data set | tool | / cp -r | / tar -xf | peak RSS | "
              "memory target | median time |")
        print("|---|---|---|---|---|---|---|")
        for c in comparisons:
            target_kib = (8 * 2**20 + 64 * c["files"]) / 1024
            for name in c["tools"]:
                shown = "extractGameFile" if name == "program" else name
                peak = c["peak_kib"][name]
                target = ("" if name == "program" else
                          f"{mib(target_kib)} "
                          f"({'met' if peak <= target_kib else 'MISSED'})")
                print(f"| {c['kind']} | {shown} | {c['tool_cp'][name]:.2f} "
                      f"| {c['tool_tar'][name]:.2f} | {mib(peak)} "
                      f"| {target} | {c['seconds'][name]:.3f} s |")
        print()
        for c in comparisons:
            print(f"{c['kind']}: {c['pairs']} rounds; / cp -r: " + "; ".join(
                f"{name}: " + " ".join(f"{r:.2f}" for r in ratios)
                for name, ratios in c["tool_cp_ratios"].items()
                if name != "program"))
        print()
    if memory and comparisons:
        for c in comparisons:
            above = (c["peak_kib"]["program"] - memory["base_kib"]) * 1024
            print(f"{c['kind']}: peak RSS above the empty archive's: "
                  f"{above / c['entries']:.0f} bytes per entry of the "
                  f"archive ({c['entries']:,}), {above / c['files']:.0f} per "
                  f"extracted entry")
        print()
    if memory:
        print(f"Index size against memory and time (empty archive: "
              f"{mib(memory['base_kib'])}, {memory['base_seconds'] * 1000:.1f} "
              f"ms; bytes per entry are above the empty archive's peak, time "
              f"per entry is the whole run's):")
        print()
        print("| entries | extracted | peak RSS | bytes per entry | "
              "time | time per entry |")
        print("|---|---|---|---|---|---|")
        for r in memory["rows"]:
            print(f"| {r['entries']:,} | {r['extracted']:,} "
                  f"| {mib(r['peak_kib'])} | {r['bytes_per_entry']:.0f} "
                  f"| {r['seconds']:.3f} s | {r['us_per_entry']:.2f} µs |")
        print()
    if inflating:
        print(f"Archives made to inflate memory (extractGameFile on an empty "
              f"archive: {mib(inflating['base_kib'])}):")
        print()
        print("| archive | command | exit status | peak RSS | target |")
        print("|---|---|---|---|---|")
        for r in inflating["rows"]:
            if "target_kib" in r:
                verdict = "met" if r["peak_kib"] <= r["target_kib"] else "MISSED"
                target = f"{mib(r['target_kib'])} ({verdict})"
            elif r["per_selected"] is not None:
                target = f"{r['per_selected']:.0f} bytes per selected entry"
            else:
                target = "nothing selected"
            print(f"| {r['kind']}: {r['entries']:,} entries | {r['command']} "
                  f"| {r['status']} | {mib(r['peak_kib'])} | {target} |")
        print()
        print("`cfsi list PATTERN` on paths of 509 bytes, nearly all \"a\" "
              "(median of 3 runs):")
        print()
        print("| pattern | entries | exit status | time |")
        print("|---|---|---|---|")
        for r in inflating["patterns"]:
            shown = short_pattern(r["pattern"])
            print(f"| `{shown}` | {r['entries']:,} | {r['status']} "
                  f"| {r['seconds']:.3f} s |")

    if viewing:
        v = viewing
        print(f"cfsi view ({args.pairs} rounds, medians):")
        print()
        print("| measure | cfsi view | baseline | ratio |")
        print("|---|---|---|---|")
        print(f"| server peak RSS, small set ({v['entries']:,} entries, "
              f"after {args.pairs} listings) | {mib(v['peak_small'])} | | |")
        print(f"| GET /api/entries, small set | {v['view_seconds']:.3f} s "
              f"| `cfsi {v['listing']}`: {v['list_seconds']:.3f} s "
              f"| {v['list_ratio']:.2f} |")
        cat = (f"`cfsi cat --png`, one run per entry: {v['cat']:.0f}/s"
               if v["cat"] else "`cfsi cat --png` missing from this build")
        ratio = f"{v['thumb_ratio']:.2f}" if v["thumb_ratio"] else ""
        print(f"| thumbnails, two clients, {v['textures']:,} BC1 256x256 "
              f"textures with mip levels | {v['thumbs']:.0f}/s | {cat} "
              f"| {ratio} |")
        print(f"| server peak RSS, textures | {mib(v['peak_textures'])} | | |")
        if v["first_screen"] is not None:
            print(f"| page asked for to first screen of thumbnails shown, "
                  f"headless Chromium, those textures "
                  f"| {v['first_screen']:.2f} s | | |")
        print()
        print("GET /api/entries / list, per round: " +
              " ".join(f"{r:.2f}" for r in v["list_ratios"]))


if __name__ == "__main__":
    main()
