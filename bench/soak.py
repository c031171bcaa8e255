#!/usr/bin/env python3
"""Soak of the built TARVEX10: scripted callers, one door each on a pty, page through the
catalogue, look at Info and Help, mark files and download them with Zmodem through
contrib/GSZ.EXE and lrzsz's rz, and now and then take the all-files list. Every sample
interval the door's resident memory (VmRSS, peak VmHWM), its open descriptors and its child
processes are written down. At the end every caller quits; the door must end with 0, leave no
process and no work file behind, and have counted every download the caller received.

Run by hand, not by ctest:

    bench/soak.py --minutes 60             # the full hour, three callers
    bench/soak.py --minutes 2 --callers 1  # a quick look

Needs lrzsz (rz) and a build (--build, default build/). Exits 0 when the targets held: peak
RSS under 8 MiB and flat (the last sample no more than 256 KiB over the first one taken after
the first full round), descriptors and children back where they started.
"""

import argparse
import csv
import ctypes
import os
import pty
import random
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import tty

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RSS_LIMIT_KB = 8 * 1024
RSS_GROWTH_KB = 256
PR_SET_CHILD_SUBREAPER = 36


class Desync(Exception):
    pass


def door_sys(port, speed, minutes):
    lines = ["0"] * 20
    lines[0] = port
    lines[1] = str(speed)
    lines[9] = "SOAK CALLER"
    lines[14] = "10"
    lines[18] = str(minutes)
    lines[19] = "GR"
    return "".join(line + "\r\n" for line in lines)


class Caller:
    """One node: a directory with its catalogue, a door on a pty, and the caller's script."""

    def __init__(self, index, build, minutes, seed):
        self.index = index
        self.build = build
        self.random = random.Random(seed)
        self.directory = tempfile.mkdtemp(prefix="tarvex-soak-%d-" % index)
        self.receive = os.path.join(self.directory, "receive")
        os.mkdir(self.receive)
        os.mkdir(os.path.join(self.directory, "files"))
        self.files = {}
        for n in range(24):
            name = "F%02d.BIN" % n
            content = self.random.randbytes(self.random.randint(2000, 60000))
            with open(os.path.join(self.directory, "files", name), "wb") as out:
                out.write(content)
            self.files[name] = content
        subprocess.run([os.path.join(build, "tarvex-files"), "-C", self.directory, "add"]
                       + ["files/" + name for name in sorted(self.files)],
                       check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(self.directory, "TARVEX.CFG"), "w", newline="") as out:
            out.write("GAP\r\n%s\r\nSoak BBS\r\nSoak Sysop\r\n0\r\n1000\r\nGSZ.EXE\r\nYES\r\n"
                      % self.directory)
        with open(os.path.join(self.directory, "DOOR.SYS"), "w", newline="") as out:
            out.write(door_sys("COM1:", 38400, minutes + 30))
        self.master, slave = pty.openpty()
        tty.setraw(slave)
        self.slave_name = os.ttyname(slave)
        self.received = bytearray()
        self.mark = 0
        self.downloads = {}  # name -> transfers received intact
        self.rounds = 0
        self.desyncs = 0
        self.failure = None
        env = dict(os.environ)
        env["TARVEX_COM1"] = self.slave_name
        env["PATH"] = os.path.join(SOURCE, "contrib") + ":" + env.get("PATH", "/usr/bin:/bin")
        self.log = open(os.path.join(self.directory, "door.log"), "wb")
        self.door = subprocess.Popen(
            [os.path.join(build, "TARVEX10"), os.path.join(self.directory, "TARVEX.CFG")],
            cwd=self.directory, env=env, stdin=subprocess.DEVNULL, stdout=self.log,
            stderr=self.log, start_new_session=True)
        os.close(slave)
        os.set_blocking(self.master, False)

    # The caller's side of the line.

    def pump(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if ready:
            try:
                self.received += os.read(self.master, 65536)
            except BlockingIOError:
                pass
            except OSError:
                raise Desync("the line went away")

    def expect(self, text, seconds=20):
        text = text.encode("latin-1")
        deadline = time.monotonic() + seconds
        while True:
            at = self.received.find(text, self.mark)
            if at >= 0:
                self.mark = at + len(text)
                return
            if time.monotonic() > deadline:
                raise Desync("no %r; last %r" % (text, bytes(self.received[-200:])))
            self.pump(0.1)

    def send(self, text):
        os.write(self.master, text.encode("latin-1"))

    def settle(self):
        """Drops what came so far, so the next expectation looks at new bytes only."""
        self.pump(0)
        self.mark = len(self.received)
        if len(self.received) > 1 << 20:
            del self.received[:]
            self.mark = 0

    def receive_zmodem(self, done_text):
        """Runs rz, through a socket relayed to the pty, once for each file the door sends,
        until the door shows done_text after the transfers (a receiver on the master itself
        would flush the door's side of the pty). True when no transfer failed."""
        pending = bytes(self.received[self.mark:])
        del self.received[self.mark:]
        transcript = bytearray()
        done = done_text.encode()
        deadline = time.monotonic() + 120
        rz = ours = None
        next_start = time.monotonic()
        while done not in transcript:
            if time.monotonic() > deadline:
                if rz:
                    rz.kill()
                    rz.wait()
                    ours.close()
                raise Desync("transfer did not end")
            if rz is None and time.monotonic() >= next_start:
                ours, theirs = socket.socketpair()
                rz = subprocess.Popen(["rz", "-y", "-q"], cwd=self.receive, stdin=theirs,
                                      stdout=theirs, stderr=subprocess.DEVNULL)
                theirs.close()
                ours.setblocking(False)
                if pending:
                    ours.sendall(pending)
                pending = b""
            ready, _, _ = select.select([self.master] + ([ours] if rz else []), [], [], 0.05)
            if self.master in ready:
                try:
                    data = os.read(self.master, 65536)
                except BlockingIOError:
                    data = b""
                transcript += data
                if rz and data:
                    try:
                        ours.sendall(data)
                    except OSError:
                        pass
                elif data and time.monotonic() >= next_start:
                    pending += data  # the next transfer has begun before its receiver
            if rz and ours in ready:
                try:
                    data = ours.recv(65536)
                except OSError:  # nothing yet, or rz has gone
                    data = None
                if data:
                    os.write(self.master, data)
            if rz and rz.poll() is not None:
                try:
                    while True:  # its last words (the final ACK) still belong to the door
                        data = ours.recv(65536)
                        if not data:
                            break
                        os.write(self.master, data)
                except OSError:
                    pass
                ours.close()
                rz = ours = None
                next_start = time.monotonic() + 0.5
        if rz:
            rz.kill()
            rz.wait()
            ours.close()
        at = transcript.find(done)
        self.mark = len(self.received) + at
        self.received += transcript
        return b"Download Failure" not in transcript

    def collect(self):
        """Checks and removes what rz wrote."""
        for name in os.listdir(self.receive):
            path = os.path.join(self.receive, name)
            with open(path, "rb") as got:
                intact = got.read() == self.files.get(name)
            os.unlink(path)
            if not intact:
                raise Desync("%s arrived damaged" % name)
            self.downloads[name] = self.downloads.get(name, 0) + 1

    # The script.

    def to_menu(self):
        self.expect("Press Any Key", 30)
        self.send("x")
        self.expect("Quit To BBS")

    def one_round(self):
        self.settle()
        self.send("V")
        self.expect("ontinue ")
        # Four pages of seven, the last of three: at most two pages on, and back at random.
        for key in "C" * self.random.randint(0, 2) + "P" * self.random.randint(0, 1):
            self.send(key)
            self.expect("ontinue ")
        self.send("I")
        self.expect("File Number : ")
        self.send("1")
        self.expect("Continue")
        self.send("\r")
        self.expect("ontinue ")
        rows = self.random.sample("123", 2)
        for row in rows:
            self.send("M")
            self.expect("File Number : ")
            self.send(row)
            self.expect("Mark file " + row)
            self.expect("ontinue ")
        self.send("D")
        self.expect("Select Protocol :")
        self.send("Z")
        self.expect("Zmodem")
        self.receive_zmodem("ontinue ")
        self.collect()
        time.sleep(0.5)
        self.settle()
        self.send("S")
        self.expect("Quit To BBS")
        if self.rounds % 5 == 4:
            self.send("F")
            self.expect("Protocol ")
            self.send("Z")
            self.expect("Zmodem")
            self.receive_zmodem("Quit To BBS")
            for name in os.listdir(self.receive):
                os.unlink(os.path.join(self.receive, name))
        if self.rounds % 7 == 6:
            self.send("H")
            self.expect("Help")
            time.sleep(1)  # its Y/N question comes in one colour sequence per letter
            self.send("N")
            self.expect("Quit To BBS")
        self.rounds += 1

    def resync(self):
        """Back to the menu after the script lost its place (a stray byte of a receiver)."""
        self.desyncs += 1
        for key in ["\r", "S", "\r", "S", "N", "\r", "S"]:
            self.settle()
            self.send(key)
            try:
                self.expect("Quit To BBS", 3)
                return True
            except Desync:
                continue
        return False

    def run(self, until):
        try:
            self.to_menu()
            while time.monotonic() < until:
                try:
                    self.one_round()
                except Desync as problem:
                    print("caller %d: %s" % (self.index, problem), file=sys.stderr, flush=True)
                    if self.door.poll() is not None or not self.resync():
                        raise
            time.sleep(1)
            self.settle()
            self.send("Q")
        except Exception as problem:  # the soak reports it and the door is still checked
            self.failure = "%s: %s" % (type(problem).__name__, problem)

    def door_downloads(self):
        out = subprocess.run([os.path.join(self.build, "tarvex-files"), "-C", self.directory,
                              "list", "--csv"], check=True, capture_output=True, text=True)
        rows = list(csv.DictReader(out.stdout.splitlines()))
        counts = {}
        for row in rows:
            counts[row.get("name", "")] = int(row.get("downloads", "0") or 0)
        return counts


def sample(pid):
    """VmRSS and VmHWM in KiB, open descriptors and live children of the process."""
    status = {}
    with open("/proc/%d/status" % pid) as lines:
        for line in lines:
            key, _, value = line.partition(":")
            status[key] = value.strip()
    fds = len(os.listdir("/proc/%d/fd" % pid))
    children = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/children" % (pid, task)) as text:
            children += len(text.read().split())
    return int(status["VmRSS"].split()[0]), int(status["VmHWM"].split()[0]), fds, children


def children_of_this_process():
    """Processes whose parent is the soak (orphans of a door come here, the soak being their
    subreaper), rz receivers excepted once they are reaped."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as text:
                stat = text.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if int(fields[1]) == os.getpid():
            found.append(int(entry))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--callers", type=int, default=3)
    parser.add_argument("--sample-seconds", type=float, default=60)
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--csv", help="write the samples here as well")
    parser.add_argument("--keep", action="store_true", help="keep the node directories")
    args = parser.parse_args()
    if not shutil.which("rz"):
        sys.exit("soak: lrzsz's rz is not on PATH")
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    build = os.path.abspath(args.build)
    callers = [Caller(i, build, int(args.minutes) + 1, 1000 + i) for i in range(args.callers)]
    started = time.monotonic()
    until = started + args.minutes * 60
    threads = [threading.Thread(target=c.run, args=(until,), daemon=True) for c in callers]
    for thread in threads:
        thread.start()

    samples = []  # (minute, caller, rss, hwm, fds, children)
    writer = None
    if args.csv:
        out = open(args.csv, "w", newline="")
        writer = csv.writer(out)
        writer.writerow(["minute", "caller", "rss_kib", "peak_kib", "fds", "children", "rounds"])
    print("minute caller rss_kib peak_kib fds children rounds", flush=True)
    next_sample = started
    while any(t.is_alive() for t in threads):
        if time.monotonic() >= next_sample:
            minute = round((time.monotonic() - started) / 60, 1)
            for c in callers:
                if c.door.poll() is not None:
                    continue
                try:
                    rss, hwm, fds, children = sample(c.door.pid)
                except OSError:
                    continue
                samples.append((minute, c.index, rss, hwm, fds, children))
                row = [minute, c.index, rss, hwm, fds, children, c.rounds]
                print(" ".join(str(v) for v in row), flush=True)
                if writer:
                    writer.writerow(row)
                    out.flush()
            next_sample += args.sample_seconds
        time.sleep(0.5)

    ok = True
    for c in callers:
        try:
            code = c.door.wait(10)
        except subprocess.TimeoutExpired:
            c.door.kill()
            code = c.door.wait()
            c.failure = c.failure or "the door did not end after Q"
        leftovers = [n for n in ("FILES.DL", "TARVEX.TXT", "TMP$$$.DAT", "FILE_ID.DIZ")
                     if os.path.exists(os.path.join(c.directory, n))
                     and os.path.getsize(os.path.join(c.directory, n)) > 0]
        counted = c.door_downloads()
        wrong = {n: (counted.get(n, 0), got) for n, got in c.downloads.items()
                 if counted.get(n, 0) < got}
        mine = [s for s in samples if s[1] == c.index]
        print("caller %d: %d rounds, %d downloads received, %d resyncs, exit %d%s%s%s"
              % (c.index, c.rounds, sum(c.downloads.values()), c.desyncs, code,
                 ", work files left: %s" % leftovers if leftovers else "",
                 ", counts short: %s" % wrong if wrong else "",
                 ", failed: %s" % c.failure if c.failure else ""))
        ok = ok and code == 0 and not leftovers and not wrong and not c.failure
        if mine:
            baseline = mine[1] if len(mine) > 1 else mine[0]
            peak = max(s[3] for s in mine)
            growth = mine[-1][2] - baseline[2]
            # A running transfer holds the child's descriptors; compare the idle samples. The
            # session's work folder is opened when a work file is first needed and held to the
            # end, so the sample before the first round has one descriptor fewer.
            idle = sorted({s[4] for s in mine[1:] if s[5] == 0})
            print("  rss %d -> %d KiB (peak %d KiB, growth after the first round %+d KiB), "
                  "descriptors at the start %d, when idle after the first round %s"
                  % (mine[0][2], mine[-1][2], peak, growth, mine[0][4], idle))
            ok = ok and peak < RSS_LIMIT_KB and growth <= RSS_GROWTH_KB and len(idle) <= 1
        if not args.keep:
            shutil.rmtree(c.directory, ignore_errors=True)
    time.sleep(0.5)
    left = children_of_this_process()
    if left:
        print("processes left over: %s" % left)
        ok = False
    print("soak %s after %.1f minutes" % ("passed" if ok else "FAILED",
                                          (time.monotonic() - started) / 60))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
