"""A radio left at another rate (as a programming cut off at the codeplug rate
leaves it), against the emulated radio started there: the next program, read
or compare finds it, says at which rate, brings it back to the normal rate and
serves it; the run after that finds it at the normal rate at once."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from base import UtilityTestCase  # noqa: E402
from radio import with_checksums  # noqa: E402

# The utility's configuration runs the bus at 1200 bit/s; the radio is
# started at each of these.
RATES = ["9600", "300"]


class RadioFound(UtilityTestCase):
    def test_a_radio_at_another_rate_is_found_and_served(self):
        codeplug = with_checksums(bytes((i * 11 + 5) & 0xFF for i in range(512)))
        self.write_codeplug("FLEET", codeplug)
        found = "the radio answered at %s bit/s; it is back at 1200 bit/s"
        runs = [(("FLEET",), "FLEET.CPD: Radio successfully programmed\n"),
                (("--read", "BACK", "--force"), "BACK.CPD: Radio successfully read\n"),
                (("--compare", "FLEET"), "FLEET.CPD: Same 512 bytes as the radio")]
        for rate in RATES:
            for args, said in runs:
                with self.subTest(rate=rate, run=args[0]):
                    # The radio comes up at `rate`; the programming gives it the
                    # file's codeplug, which the read and compare then find.
                    self.start_radio("--baud", rate, codeplug=bytes(512) if args == ("FLEET",) else None)
                    status, out, err = self.run_utility(*args)
                    self.assertEqual(status, 0, out + err + self.radio.log_text()[-3000:])
                    self.assertTrue(out.startswith(said), out)
                    self.assertIn(found % rate, err)
                    self.assertEqual(self.radio.codeplug(), codeplug)
            with open(self.path("BACK.CPD"), newline="") as back, \
                    open(self.path("FLEET.CPD"), newline="") as sent:
                self.assertEqual(back.read(), sent.read())

            # Back at the normal rate, the next run finds it there at once.
            status, _, err = self.run_utility("FLEET")
            self.assertEqual(status, 0, err)
            self.assertNotIn("answered at", err)


if __name__ == "__main__":
    unittest.main()
