"""The utility behind a slow adapter, measured with delay-relay: a plain delay
line of its own between the utility and the emulated radio (which plays no
adapter itself), so that what is measured shares none of the link's or the
emulated adapter's code. Every byte takes L ms each way."""

import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from base import UtilityTestCase  # noqa: E402
from radio import srec_bytes, with_checksums, write_configuration  # noqa: E402

RELAY = os.environ.get("DELAY_RELAY", "build/delay-relay")
EXIT_OK, EXIT_PROGRAMMING = 0, 5
GIVE_UP_S = 3  # a line that echoes nothing is given up on within this
RATES_9600 = "baud_rate BAUD_9600\ncplug_baud BAUD_9600\n"


def codeplug_of(seed):
    return with_checksums(bytes((i * seed + 11) & 0xFF for i in range(512)))


class SlowAdapter(UtilityTestCase):
    def relay(self, delay_ms, to_radio=True, config_extra=""):
        """delay-relay between the utility and the radio (or, without it, a
        line nothing answers on), named in the utility's configuration."""
        link = self.path("relay-link")
        args = [RELAY, "--link", link, "--delay", str(delay_ms)]
        if to_radio:
            args += ["--to", self.radio.link]
        log = open(self.path("relay.log"), "wb")
        self.addCleanup(log.close)
        process = subprocess.Popen(args, stdout=log, stderr=log)
        self.addCleanup(self._stop, process)
        deadline = time.monotonic() + 20
        while not os.path.islink(link):
            self.assertIsNone(process.poll(), "delay-relay ended")
            self.assertLess(time.monotonic(), deadline, "delay-relay made no link")
            time.sleep(0.02)
        write_configuration(self.dir, link)
        if config_extra:
            with open(self.path("K7Q_UTIL.CFG"), "a") as cfg:
                cfg.write(config_extra)

    @staticmethod
    def _stop(process):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            process.wait(10)

    def program_verify_and_read(self, seed, *options):
        """A programming with its read-back, and a read into a new file: the
        radio and the file hold the codeplug byte for byte."""
        new = codeplug_of(seed)
        self.write_codeplug("NEW", new)
        status, out, err = self.run_utility("--verify", "NEW", *options)
        self.assertEqual((status, out),
                         (EXIT_OK, "NEW.CPD: Radio successfully programmed and verified\n"), err)
        self.assertEqual(self.radio.codeplug(), new)
        status, out, err = self.run_utility("--read", "BACK", *options)
        self.assertEqual((status, out), (EXIT_OK, "BACK.CPD: Radio successfully read\n"), err)
        self.assertEqual(srec_bytes(self.read_text("BACK.CPD")), new)

    def test_an_adapter_latency_of_16_works_through_16_ms_each_way(self):
        self.start_radio()
        self.relay(16)
        self.program_verify_and_read(5, "--adapter-latency", "16")

    def test_100_ms_each_way_works_with_no_setting_at_both_rate_pairs(self):
        # A programming at the one pair and a read at the other keep it to
        # seconds; adapter-bench --relay runs every job at both.
        new = codeplug_of(9)
        self.write_codeplug("NEW", new)
        self.start_radio()
        self.relay(100)
        status, out, err = self.run_utility("NEW")
        self.assertEqual((status, out), (EXIT_OK, "NEW.CPD: Radio successfully programmed\n"), err)
        self.assertEqual(self.radio.codeplug(), new)
        self.start_radio("--baud", "9600")
        self.relay(100, config_extra=RATES_9600)
        status, out, err = self.run_utility("--read", "BACK")
        self.assertEqual((status, out), (EXIT_OK, "BACK.CPD: Radio successfully read\n"), err)
        self.assertEqual(srec_bytes(self.read_text("BACK.CPD")), new)

    def test_a_dead_line_is_given_up_on_within_3_s(self):
        self.relay(0, to_radio=False)
        self.write_codeplug("NEW", codeplug_of(3))
        started = time.monotonic()
        status, out, err = self.run_utility("NEW")
        took = time.monotonic() - started
        self.assertEqual(status, EXIT_PROGRAMMING, out + err)
        self.assertIn("the utility's own characters did not come back", err)
        self.assertNotIn("stopped answering", err)  # it never answered
        self.assertLess(took, GIVE_UP_S)

    def test_a_radio_that_stops_answering_is_said_at_once(self):
        # No echo from the tenth request on: in the middle of the write blocks.
        self.start_radio("--fault", "no-echo:10:0")
        self.relay(16)
        self.write_codeplug("NEW", codeplug_of(7))
        status, out, err = self.run_utility("NEW")
        self.assertEqual(status, EXIT_PROGRAMMING, out + err)
        self.assertIn("Radio may be partly programmed", out)
        lines = err.splitlines()
        stopped = [i for i, line in enumerate(lines) if "the radio stopped answering" in line]
        cause = [i for i, line in enumerate(lines) if "did not come back" in line]
        self.assertEqual(len(stopped), 1, err)
        self.assertEqual(len(cause), 1, err)
        self.assertLess(stopped[0], cause[0], err)

    def read_text(self, name):
        with open(self.path(name), encoding="latin-1") as f:
            return f.read()


if __name__ == "__main__":
    unittest.main()
