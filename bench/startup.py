#!/usr/bin/env python3
"""Start-up of the real program to its iconified, waiting state, and its peak memory.

usage: startup.py BILDFUCHS SOURCE_DIR [RUNS]
Runs the program offscreen with a settings file, measures the time until it prints the trace
line of its camera watch (the last step before it waits), reads VmHWM, then ends it with SIGTERM.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def one_run(binary, src):
    work = tempfile.mkdtemp(prefix="bf-start.")
    try:
        prog = os.path.join(work, "prog")
        os.makedirs(prog)
        shutil.copy(binary, os.path.join(prog, "Bildfuchs"))
        subprocess.run([sys.executable, os.path.join(src, "tests/e2e/write_prefs.py"),
                        os.path.join(prog, "Bildfuchs.prefs"), "NOCAM:DCIM", work, "0", "0"], check=True)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", BILDFUCHS_MEDIA=os.path.join(work, "media"),
                   LANG="C.UTF-8")
        t0 = time.monotonic()
        p = subprocess.Popen([os.path.join(prog, "Bildfuchs"), "DEBUG=1"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, env=env, cwd=work, text=True)
        elapsed = None
        for line in p.stdout:
            if line.startswith("PFAD <"):
                elapsed = time.monotonic() - t0
                break
        time.sleep(0.2)
        hwm = 0
        with open(f"/proc/{p.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    hwm = int(line.split()[1])
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=10)
        return elapsed, hwm
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    binary, src = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    times, mems = [], []
    for _ in range(runs):
        t, m = one_run(binary, src)
        if t is None:
            print("startup: the program never reached its waiting state", file=sys.stderr)
            return 1
        times.append(t * 1000.0)
        mems.append(m / 1024.0)
    print(f"RESULT startup_ms {statistics.median(times):.1f}")
    print(f"RESULT startup_peak_mib {max(mems):.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
