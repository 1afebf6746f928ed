"""What the benchmarks of bench/ share: running commands and timing them,
the environment that points cendrix-cli at a machine, and finding the loop
device the real backend lists as one disk of a known size."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import time

BLOCK = 32 * 1024 * 1024


def run(cmd, env=None, check=True):
    result = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if check and result.returncode != 0:
        sys.exit(f"{os.path.basename(sys.argv[0])}: {' '.join(cmd)} failed ({result.returncode}):\n{result.stderr}")
    return result


def timed(cmd, env=None, check=True):
    start = time.perf_counter()
    result = run(cmd, env=env, check=check)
    return time.perf_counter() - start, result


def cli_env(machine=None, allow=None):
    env = dict(os.environ)
    env.pop("CENDRIX_MACHINE", None)
    env.pop("CENDRIX_ALLOW_DISKS", None)
    if machine:
        env["CENDRIX_MACHINE"] = machine
    if allow:
        env["CENDRIX_ALLOW_DISKS"] = allow
    return env


def mbps(size, seconds):
    return size / 1e6 / seconds


def attach_loop(image):
    """Attaches `image` as a loop device with direct I/O; (device, None) or
    (None, why it could not be done)."""
    if os.geteuid() != 0:
        return None, "needs root to attach a loop device"
    if shutil.which("losetup") is None:
        return None, "losetup is not installed"
    attach = run(["losetup", "--find", "--show", "--direct-io=on", image], check=False)
    if attach.returncode != 0:
        return None, f"losetup failed: {attach.stderr.strip()}"
    return attach.stdout.strip(), None


def detach_loop(device):
    run(["losetup", "--detach", device], check=False)


def loop_disk_number(cli, device, size):
    """The disk number cendrix-cli gives `device` when allowed only that
    one, or (None, why not). Only a listing of exactly one disk of exactly
    `size` bytes counts: anything else is not our loop device."""
    name = os.path.basename(device)
    listed = run([cli, "list", "--json"], env=cli_env(allow=name), check=False)
    if listed.returncode != 0:
        why = listed.stderr.strip().splitlines()[-1] if listed.stderr.strip() else f"status {listed.returncode}"
        return None, f"cendrix-cli list with CENDRIX_ALLOW_DISKS={name} failed: {why}"
    try:
        entries = json.loads(listed.stdout or "[]")
    except json.JSONDecodeError:
        return None, "cendrix-cli list --json gave no JSON"
    mine = [e for e in entries if e.get("lba", 0) * e.get("sectorSize", 0) == size]
    if len(entries) != 1 or len(mine) != 1:
        return None, (f"cendrix-cli list with CENDRIX_ALLOW_DISKS={name} shows {len(entries)} disk(s), "
                      f"none or several of {size:,} bytes")
    return str(mine[0]["deviceNumber"]), None


def parse_arguments(name, description, rounds):
    """The options both benchmarks take, checked: the program, the image's
    folder, its size, the rounds, whether to keep it. Ends the run with a
    message when they cannot work."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--cli", default=os.path.join(root, "build", "bin", "cendrix-cli"))
    parser.add_argument("--dir", default=os.path.join(root, "build", "bench"))
    parser.add_argument("--size", type=int, default=2 * 1024 ** 3)
    parser.add_argument("--rounds", type=int, default=rounds)
    parser.add_argument("--keep", action="store_true", help="keep the image afterwards")
    args = parser.parse_args()
    if args.size <= 0 or args.size % BLOCK != 0:
        sys.exit(f"{name}: --size must be a positive multiple of {BLOCK}")
    if not os.access(args.cli, os.X_OK):
        sys.exit(f"{name}: {args.cli} is not there; build first (cmake --build build)")
    os.makedirs(args.dir, exist_ok=True)
    return args
