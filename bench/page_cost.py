#!/usr/bin/env python3
"""What one page of the file list costs the built TARVEX10, seen from outside: a door on a
pty with a catalogue of --records records, a caller who answers every page's prompt with C
as soon as the prompt is there, and then S and Q.

And the door's start to its first byte on the line, against a spawn of /bin/true to its end,
both spawned as a BBS spawns the door, in alternate runs.

Two runs of the same session, one of 1 page and one of 1 + --pages pages; the difference,
divided by --pages, is one page:

  - system calls, counted by strace -c -f, all of them and those besides the writes;
  - the door's CPU time over the pages, from /proc/PID/schedstat, in a run without strace;
    and beside it, when the build has bench/page_floor, the same for a program that makes only
    the system calls a page cannot do without (the floor under the door's figure).

Run by hand, not by ctest:

    bench/page_cost.py                    # build/, 1,000 records, 40 pages
    bench/page_cost.py --build ../other/build --records 32767 --pages 20
"""

import argparse
import os
import pty
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import tty

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROMPT = (b"top", b": ")  # the end of the browse prompt, a colour change between
MENU = (b"\xaf\xaf ",)


def text_field(text, width):
    data = text.encode("latin-1")[:width]
    return bytes([len(data)]) + data + b"\0" * (width - len(data))


def record(number):
    name = "FILE%d.ZIP" % number
    data = b"\0" + struct.pack("<i", number) + text_field("/srv/files/" + name, 32) + b"\0"
    data += text_field(str(1000 + number * 37 % 900000), 7) + text_field(name, 12)
    data += text_field("03/05/96", 12) + b"\0" + struct.pack("<i", number % 120)
    lines = ["Description of file number %d" % number, "A second line that says more"]
    if number % 3 == 0:
        lines.append("A third line")
    lines += [""] * (10 - len(lines))
    for line in lines:
        data += text_field(line, 42)
    assert len(data) == 508
    return data


def door_sys():
    lines = ["0"] * 20
    lines[0] = "COM1:"
    lines[1] = "38400"
    lines[9] = "PAGE CALLER"
    lines[14] = "10"
    lines[18] = "600"
    lines[19] = "GR"
    return "".join(line + "\r\n" for line in lines)


def session(build, directory, pages, strace_out=None, program=None):
    """Runs one session of `pages` pages; gives the door's CPU seconds over the pages after the
    first (from /proc/PID/schedstat: rusage counts in clock ticks). `program` stands in for the
    door (bench/page_floor)."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    env = dict(os.environ)
    env["TARVEX_COM1"] = os.ttyname(slave)
    log = open(os.path.join(directory, "door.log"), "ab")
    command = program or [os.path.join(build, "TARVEX10"), "TARVEX.CFG"]
    if strace_out:
        command = ["strace", "-f", "-c", "-o", strace_out] + command
    elif os.environ.get("PAGE_COST_WRAP"):  # a profiler, for a look by hand
        command = os.environ["PAGE_COST_WRAP"].split() + command
    door = subprocess.Popen(command, cwd=directory, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=log,
                            start_new_session=True)
    received = bytearray()
    mark = 0

    def expect(text):
        nonlocal mark
        deadline = time.monotonic() + 60
        while True:
            at = received.find(text, mark)
            if at >= 0:
                mark = at + len(text)
                return
            if time.monotonic() > deadline:
                raise SystemExit("no %r; last %r" % (text, bytes(received[-200:])))
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                received.extend(os.read(master, 65536))

    def answer(key, wait_for):
        for text in wait_for:
            expect(text)
        os.write(master, key)

    def cpu_ns():  # the door's time on a CPU so far, to the nanosecond
        with open("/proc/%d/schedstat" % door.pid) as stat:
            return int(stat.read().split()[0])

    answer(b"x", (b"Press Any Key",))  # the title screen
    answer(b"V", MENU)
    for text in PROMPT:
        expect(text)
    time.sleep(0.05)  # the door is back in its wait
    first = cpu_ns()
    for _ in range(pages - 1):
        os.write(master, b"C")
        for text in PROMPT:
            expect(text)
    time.sleep(0.05)
    cpu = (cpu_ns() - first) / 1e9
    with open("/proc/%d/status" % door.pid) as status_file:
        for line in status_file:
            if line.startswith("VmHWM:") and pages > 1 and not program:
                print("door's peak resident memory after %d pages: %s" % (pages, line.split(":")[1].strip()))
    os.write(master, b"S")
    answer(b"Q", MENU)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        pid, status, usage = os.wait4(door.pid, os.WNOHANG)
        if pid:
            break
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                os.read(master, 65536)
            except OSError:
                pass
    else:
        door.kill()
        raise SystemExit("the door did not end")
    door.returncode = status
    os.close(master)
    os.close(slave)  # kept open meanwhile: here a pty's slave is gone once nothing holds it
    if status != 0:
        raise SystemExit("the door ended with status %d" % status)
    return cpu


def spawn_on_a_line(program, directory, until_first_byte):
    """Spawns program as the BBS spawns the door (a pty line named in its environment, its own
    session, /dev/null on 0, 1 and 2); the seconds to the first byte on the line, or to its
    end."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    env = dict(os.environ)
    env["TARVEX_COM1"] = os.ttyname(slave)
    start = time.perf_counter()
    child = subprocess.Popen([program, "TARVEX.CFG"], cwd=directory, env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
    if until_first_byte:
        select.select([master], [], [], 10)
    else:
        child.wait()
    seconds = time.perf_counter() - start
    child.kill()
    child.wait()
    os.close(master)
    os.close(slave)
    return seconds


def start_against_true(build, directory, runs):
    """The door's start to its first byte and /bin/true's spawn to its end, in alternate runs
    spawned alike (so Python's own work for the spawn is on both sides); (best, median) each."""
    door, true = [], []
    for _ in range(runs):
        door.append(spawn_on_a_line(os.path.join(build, "TARVEX10"), directory, True))
        true.append(spawn_on_a_line("/bin/true", directory, False))
    door.sort()
    true.sort()
    return (door[0], door[runs // 2]), (true[0], true[runs // 2])


def syscalls(path):
    """{name: calls} of an strace -c summary."""
    counts = {}
    with open(path) as summary:
        for line in summary:
            parts = line.split()
            if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
                counts[parts[-1]] = int(parts[3])
    return counts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--records", type=int, default=1000)
    parser.add_argument("--pages", type=int, default=40)
    parser.add_argument("--cpu-runs", type=int, default=3)
    parser.add_argument("--start-runs", type=int, default=100)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    directory = tempfile.mkdtemp(prefix="tarvex-page-")
    try:
        with open(os.path.join(directory, "TARVEX.DAT"), "wb") as out:
            out.write(b"\0" * 508)
            for number in range(1, args.records):
                out.write(record(number))
        with open(os.path.join(directory, "TARVEX.CFG"), "w", newline="") as out:
            out.write("GAP\r\n%s\r\nPage BBS\r\nPage Sysop\r\n0\r\n1000\r\nGSZ.EXE\r\nYES\r\n"
                      % directory)
        with open(os.path.join(directory, "DOOR.SYS"), "w", newline="") as out:
            out.write(door_sys())
        pages = min(args.pages, (args.records - 2) // 7)
        short = os.path.join(directory, "short.strace")
        long = os.path.join(directory, "long.strace")
        session(build, directory, 1, short)
        session(build, directory, 1 + pages, long)
        one, many = syscalls(short), syscalls(long)
        per_page = {name: (many.get(name, 0) - one.get(name, 0)) / pages
                    for name in set(one) | set(many)}
        writes = sum(calls for name, calls in per_page.items() if name in ("write", "writev"))
        total = sum(per_page.values())
        print("%d records, %d pages" % (args.records, pages))
        print("system calls per page: %.1f, besides the writes: %.1f (writes %.1f)"
              % (total, total - writes, writes))
        for name, calls in sorted(per_page.items(), key=lambda item: -item[1]):
            if abs(calls) >= 0.05:
                print("  %-16s %.2f" % (name, calls))
        best = min(session(build, directory, 1 + pages) / pages for _ in range(args.cpu_runs))
        print("door CPU per page: %.3f ms (best of %d)" % (best * 1000, args.cpu_runs))
        floor = os.path.join(build, "page_floor")
        if os.path.exists(floor):
            # What the page cannot do without, in a program that does only that: on a machine
            # whose idle CPUs lose their caches, the wake from the pause alone costs much.
            for name, program in (("the page's reads, writes and waits", [floor]),
                                  ("without the catalogue", [floor, "--bare"])):
                cost = min(session(build, directory, 1 + pages, program=program) / pages
                           for _ in range(args.cpu_runs))
                print("  floor, %s: %.3f ms" % (name, cost * 1000))
        door, true = start_against_true(build, directory, args.start_runs)
        print("start to the first byte: best %.2f ms, median %.2f ms; a spawn of /bin/true: "
              "best %.2f ms, median %.2f ms (x%.2f best, x%.2f median; %d runs each)"
              % (door[0] * 1000, door[1] * 1000, true[0] * 1000, true[1] * 1000,
                 door[0] / true[0], door[1] / true[1], args.start_runs))
    finally:
        if os.environ.get("KEEP"): print(directory)
        else: shutil.rmtree(directory)


if __name__ == "__main__":
    sys.exit(main())
