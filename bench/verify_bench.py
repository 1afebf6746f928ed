#!/usr/bin/python3
"""Verification throughput of cendrix-cli verify against dd reading the same
loop device.

Creates an image file of zeros, attaches it as a loop device with direct
I/O, and reads it whole, alternately with `cendrix-cli verify DISK` (the real
backend, allowed that loop device only; every byte read and checked for
zeros) and with `dd if=DEV of=/dev/null bs=32M iflag=direct`, several rounds
each (taking turns at going first, after one untimed read), and prints both throughputs and the median of the per-round ratios
cendrix/dd. The goal is a ratio of at least 0.97: checking a block for zeros
must cost far less than reading it.

Needs root (for the loop device). The image lives in --dir, which must be on
a real file system (not tmpfs).

    bench/verify_bench.py [--cli build/bin/cendrix-cli] [--dir build/bench]
                          [--size BYTES] [--rounds 5] [--keep]

Uses only Python's standard library.
"""

import os
import statistics
import sys

from bench_common import (BLOCK, attach_loop, cli_env, detach_loop, loop_disk_number, mbps, parse_arguments,
                          run, timed)

CLEAN = "校验完成: 已校验 "


def main():
    args = parse_arguments("verify_bench", __doc__.splitlines()[0], rounds=5)
    image = os.path.join(args.dir, "verify-bench.img")
    # Zeros written out in full, so that both readers get real blocks from
    # the file system rather than holes.
    if not os.path.exists(image) or os.path.getsize(image) != args.size:
        print(f"creating {image} ({args.size:,} bytes of zeros)")
        with open(image, "wb"):
            pass
        run(["dd", "if=/dev/zero", f"of={image}", f"bs={BLOCK}", f"count={args.size // BLOCK}",
             "oflag=direct", "conv=notrunc", "status=none"])
    device, why = attach_loop(image)
    if device is None:
        sys.exit(f"verify_bench: {why}")
    try:
        disk, why = loop_disk_number(args.cli, device, args.size)
        if disk is None:
            sys.exit(f"verify_bench: {why}")
        env = cli_env(allow=os.path.basename(device))
        ours_cmd = [args.cli, "verify", disk]
        dd_cmd = ["dd", f"if={device}", "of=/dev/null", f"bs={BLOCK}", "iflag=direct", "status=none"]
        print(f"loop device {device} is disk {disk}; {args.size:,} bytes, {args.rounds} rounds, alternating")
        print(f"  {'round':>5}  {'cendrix MB/s':>12}  {'dd MB/s':>9}  {'ratio':>6}")
        ours, theirs, ratios = [], [], []

        def ours_once():
            seconds, result = timed(ours_cmd, env, check=False)
            if result.returncode != 0 or CLEAN not in result.stdout:
                sys.exit(f"verify_bench: the verification was not clean ({result.returncode}):\n"
                         f"{result.stdout}{result.stderr}")
            return mbps(args.size, seconds)

        def dd_once():
            seconds, _ = timed(dd_cmd)
            return mbps(args.size, seconds)

        # One untimed read first, so that the first timed one does not pay
        # for caches below the loop device (the host's, in a virtual
        # machine) that the others find warm; then the two take turns at
        # going first, since whichever reads second may still profit.
        dd_once()
        for n in range(1, args.rounds + 1):
            if n % 2:
                c = ours_once()
                d = dd_once()
            else:
                d = dd_once()
                c = ours_once()
            ours.append(c)
            theirs.append(d)
            ratios.append(c / d)
            print(f"  {n:>5}  {c:>12.1f}  {d:>9.1f}  {c / d:>6.3f}")
        ratio = statistics.median(ratios)
        print(f"  median cendrix {statistics.median(ours):.1f} MB/s, dd {statistics.median(theirs):.1f} MB/s, "
              f"median ratio cendrix/dd {ratio:.3f} (goal >= 0.97: {'met' if ratio >= 0.97 else 'NOT met'})")
    finally:
        detach_loop(device)
        if not args.keep:
            os.remove(image)


if __name__ == "__main__":
    main()
