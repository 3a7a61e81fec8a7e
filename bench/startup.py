#!/usr/bin/env python3
"""Start-up of the real program to its iconified, waiting state, and its peak memory, next to
a bare Qt program of the same shape (bare_startup, built in the same run).

usage: startup.py BILDFUCHS BARE_STARTUP SOURCE_DIR [RUNS]
Runs each program offscreen (Bildfuchs with a settings file), measures its start, reads VmHWM,
then ends it with SIGTERM. Bildfuchs's time runs until it first waits in its event loop (its main
thread sleeps in poll), after the trace line of its camera watch, which comes a few steps before.
The bare program's time runs until it prints "ready" just before its event loop, as it always
has: its first pass through the loop paints its minimized window on this platform, which
Bildfuchs does not do, so counting that pass would flatter the ratio. The two alternate; the
figures are medians.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time


class LoopWatch:
    """Tells when the main thread of a process sleeps in its event loop's poll."""

    def __init__(self, pid):
        self.stat = os.open(f"/proc/{pid}/stat", os.O_RDONLY)
        self.wchan = os.open(f"/proc/{pid}/wchan", os.O_RDONLY)

    def waiting(self):
        try:
            state = os.pread(self.stat, 4096, 0).rsplit(b")", 1)[1].split()[0]
            wchan = os.pread(self.wchan, 256, 0)
        except OSError:
            return False
        return state == b"S" and (b"poll" in wchan or b"select" in wchan)

    def close(self):
        os.close(self.stat)
        os.close(self.wchan)


def timed_run(argv, marker, env, cwd, until_waiting):
    t0 = time.monotonic()
    p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, cwd=cwd, text=True)
    watch = LoopWatch(p.pid) if until_waiting else None
    elapsed = None
    for line in p.stdout:
        if line.startswith(marker):
            # What the program still does after its marker before it first waits counts.
            deadline = time.monotonic() + 5.0
            while watch and not watch.waiting() and time.monotonic() < deadline:
                pass
            if not watch or watch.waiting():
                elapsed = time.monotonic() - t0
            break
    if watch:
        watch.close()
    time.sleep(0.2)
    hwm = 0
    with open(f"/proc/{p.pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                hwm = int(line.split()[1])
    p.send_signal(signal.SIGTERM)
    p.wait(timeout=10)
    return elapsed, hwm


def base_env(work):
    return dict(os.environ, QT_QPA_PLATFORM="offscreen", BILDFUCHS_MEDIA=os.path.join(work, "media"),
                LANG="C.UTF-8")


def run_bildfuchs(binary, src):
    work = tempfile.mkdtemp(prefix="bf-start.")
    try:
        prog = os.path.join(work, "prog")
        os.makedirs(prog)
        shutil.copy(binary, os.path.join(prog, "Bildfuchs"))
        # the RAW reader's module beside it, as in the build folder (loaded only for a RAW file)
        module = os.path.join(os.path.dirname(binary), "bildfuchs-rawmeta.so")
        if os.path.exists(module):
            shutil.copy(module, prog)
        shutil.copy(os.path.join(src, "data/Bildfuchs.png"), prog)
        subprocess.run([sys.executable, os.path.join(src, "tests/e2e/write_prefs.py"),
                        os.path.join(prog, "Bildfuchs.prefs"), "NOCAM:DCIM", work, "0", "0"], check=True)
        return timed_run([os.path.join(prog, "Bildfuchs"), "DEBUG=1"], "PFAD <", base_env(work), work,
                         until_waiting=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_bare(binary, src):
    work = tempfile.mkdtemp(prefix="bf-bare.")
    try:
        return timed_run([binary, os.path.join(src, "data/Bildfuchs.png")], "ready", base_env(work), work,
                         until_waiting=False)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    binary, bare, src = (os.path.abspath(a) for a in sys.argv[1:4])
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 10
    figures = {"bildfuchs": ([], []), "bare": ([], [])}
    # one warm-up of each, so that neither pays for a cold cache alone
    run_bildfuchs(binary, src)
    run_bare(bare, src)
    for _ in range(runs):
        for name, run, exe in (("bildfuchs", run_bildfuchs, binary), ("bare", run_bare, bare)):
            t, m = run(exe, src)
            if t is None:
                print(f"startup: {name} never reached its waiting state", file=sys.stderr)
                return 1
            figures[name][0].append(t * 1000.0)
            figures[name][1].append(m / 1024.0)
    t, tb = statistics.median(figures["bildfuchs"][0]), statistics.median(figures["bare"][0])
    m, mb = statistics.median(figures["bildfuchs"][1]), statistics.median(figures["bare"][1])
    print(f"start-up to the waiting icon, offscreen, median of {runs} alternating runs")
    print(f"  Bildfuchs:         {t:7.1f} ms  {m:6.1f} MiB peak")
    print(f"  bare Qt program:   {tb:7.1f} ms  {mb:6.1f} MiB peak")
    print(f"RESULT startup_ms {t:.1f} (bare Qt program {tb:.1f} ms, x{t / tb:.2f})")
    print(f"RESULT startup_peak_mib {m:.1f} (bare Qt program {mb:.1f} MiB, x{m / mb:.2f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
