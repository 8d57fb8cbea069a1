"""A spoiled answer to a rate command of an unattended program, against the
emulated radio: whatever the first run reports, both ends are back at the
normal rate afterwards and the next program succeeds."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from radio import Radio, srec_file, with_checksums  # noqa: E402

BINARY = os.environ.get("HX715UTIL", "build/hx715util")
SCRATCH = os.environ.get("HX_E2E_DIR", "/tmp")

# Requests as the radio counts them: begin 1, rate 2. Parity and checksum
# faults spoil an answer the radio has acted on, so it listens at the codeplug
# rate when the utility hears the failure. (The switch back, and every other
# fault kind, are covered against the radio model on the simulated bus.)
CASES = [("switch to the codeplug rate", 2)]
FAULTS = ["parity", "bad-checksum"]


class RateRecovery(unittest.TestCase):
    def test_spoiled_rate_reply_then_a_program_that_succeeds(self):
        codeplug = with_checksums(bytes((i * 7 + 3) & 0xFF for i in range(512)))
        for place, request in CASES:
            for fault in FAULTS:
                with self.subTest(place=place, fault=fault):
                    work = os.path.join(SCRATCH, "hx-e2e-rate-%d-%s-%d" % (os.getpid(), fault, request))
                    shutil.rmtree(work, ignore_errors=True)
                    radio = Radio(work, "--fault", "%s:%d:1" % (fault, request))
                    try:
                        with open(os.path.join(work, "FLEET.CPD"), "w", newline="") as f:
                            f.write(srec_file(codeplug))
                        for run in ("first", "second"):
                            done = subprocess.run([BINARY, "FLEET"], cwd=work,
                                                  stdin=subprocess.DEVNULL, capture_output=True,
                                                  timeout=120)
                            if run == "second":
                                self.assertEqual(
                                    (done.returncode, done.stdout),
                                    (0, b"FLEET.CPD: Radio successfully programmed\n"),
                                    radio.log_text()[-3000:])
                        self.assertEqual(radio.codeplug(), codeplug)
                    finally:
                        radio.stop()
                        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
