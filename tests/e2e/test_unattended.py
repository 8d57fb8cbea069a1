"""Unattended programming from a shell, without a terminal, against the emulated
radio: the outcomes, their texts and exit statuses, and what reaches the radio."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from base import UtilityTestCase  # noqa: E402
from radio import srec_file, with_checksums  # noqa: E402

EXIT_TOO_MANY, EXIT_LOAD, EXIT_CHECKSUM, EXIT_PROGRAMMING = 2, 3, 4, 5


class Unattended(UtilityTestCase):
    def test_a_file_is_programmed_into_the_radio(self):
        self.start_radio()
        codeplug = with_checksums(bytes((i * 7 + 3) & 0xFF for i in range(512)))
        self.write_codeplug("FLEET1", codeplug)
        status, out, _ = self.run_utility("FLEET1")
        self.assertEqual((status, out), (0, "FLEET1.CPD: Radio successfully programmed\n"))
        self.assertEqual(self.radio.codeplug(), codeplug)
        # The same file named with a path, the DOS way, and in lower case.
        status, out, _ = self.run_utility(".\\fleet1")
        self.assertEqual((status, out), (0, ".\\fleet1.CPD: Radio successfully programmed\n"))

    def test_too_many_parameters(self):
        self.start_radio()
        status, out, _ = self.run_utility("ONE", "TWO")
        self.assertEqual((status, out), (EXIT_TOO_MANY, "\nToo Many Parameters\n"))

    def test_a_file_refused_never_contacts_the_radio(self):
        broken = bytearray(with_checksums(bytes(512)))
        broken[0x100] ^= 0x55  # region 3 wrong
        self.write_codeplug("BROKEN", bytes(broken))
        lines = srec_file(with_checksums(bytes(512))).split("\r\n")
        lines[5] = lines[5][:-2] + ("00" if lines[5][-2:] != "00" else "01")  # record checksum
        with open(self.path("BADREC.CPD"), "w", newline="") as f:
            f.write("\r\n".join(lines))
        # Standard error says, after the outcome, what is wrong where.
        cases = [
            ("NOFILE", EXIT_LOAD, "NOFILE.CPD: File access failed.  Error :  5\n",
             "NOFILE.CPD: Error opening file"),
            ("BROKEN", EXIT_CHECKSUM, "BROKEN.CPD: Invalid Checksum - Error  4\n",
             "BROKEN.CPD: the codeplug's checksums are wrong in region 3 (B640-B7FF)\n"),
            ("BADREC", EXIT_LOAD, "BADREC.CPD: File access failed.  Error :  6\n",
             "BADREC.CPD: line 6: record checksum is "),
        ]
        self.start_radio()
        for name, status, out, err in cases:
            with self.subTest(name):
                before = self.radio.log_text()
                result = self.run_utility(name)
                self.assertEqual(result[:2], (status, out))
                self.assertIn("hx715util: " + err, result[2])
                self.assertEqual(self.radio.log_text(), before)

    def test_a_silent_radio_is_reported(self):
        self.start_radio("--silent-after", "0")
        self.write_codeplug("FLEET1", with_checksums(bytes(512)))
        status, out, _ = self.run_utility("FLEET1")
        self.assertEqual((status, out), (EXIT_PROGRAMMING, "FLEET1.CPD: Communications failed.  Error :  2\n"))


if __name__ == "__main__":
    unittest.main()
