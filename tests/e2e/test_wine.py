"""The Windows program under Wine against the Linux emulated radio: COM1 (and
COM2 for a fleet) of one Wine prefix, made once for the whole suite, lead to
the radio's pseudo-terminal. Unattended runs only: program byte-exact, read,
verify, compare, back up and log, a fleet of two, a radio that does not
answer, a bad file; the same through a USB adapter's 16 ms each way."""

import hashlib
import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from base import UtilityTestCase  # noqa: E402
from radio import Radio, srec_bytes, with_checksums  # noqa: E402
import wine  # noqa: E402

EXE = os.environ.get("HX715UTIL_EXE", "build-windows/hx715util.exe")
SOURCE = os.environ.get("HX_SOURCE_DIR", ".")
PREFIX = os.environ.get("WINEPREFIX", os.path.join(os.path.dirname(os.path.abspath(EXE)), "wine"))
SCRATCH = os.environ.get("HX_E2E_DIR", "/tmp")
RUN_LIMIT = 180  # seconds a run may take under Wine at the most

EXIT_OK, EXIT_ABORTED, EXIT_CHECKSUM, EXIT_PROGRAMMING, EXIT_DIFFERENT = 0, 1, 4, 5, 10

# COMn of the prefix is a link to PORT_LINKS[n-1], which each test points at
# its own radio's line: the prefix's registry is set once.
PORT_LINKS = [os.path.join(SCRATCH, "wine-com%d" % n) for n in (1, 2)]


def wine_env():
    return wine.environment(PREFIX)


def codeplug_of(seed):
    return with_checksums(bytes((i * seed + 11) & 0xFF for i in range(512)))


def point(link, target):
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(target, link)


class WineRuns(UtilityTestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run(["sh", os.path.join(SOURCE, "scripts", "wine-prefix.sh"), PREFIX],
                       check=True, timeout=300)
        # The ports where the tests put them: the Wine server links COMn to
        # them whenever it starts, and the links are made now for the one
        # running.
        for n, link in enumerate(PORT_LINKS, 1):
            point(link, "/dev/null")
            subprocess.run(["wine", "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v",
                            "COM%d" % n, "/d", link, "/f"], env=wine_env(), check=True,
                           capture_output=True, timeout=120)
            point(os.path.join(PREFIX, "dosdevices", "com%d" % n), link)

    def start_radio(self, *options, codeplug=None, port=1, config="serial_port COM1"):
        """The radio as COMn; a second one in a directory of its own. The
        configuration names COM1 by `config`."""
        if port == 1:
            super().start_radio(*options, codeplug=codeplug)
            line = self.radio.link
        else:
            other = Radio(self.path("radio%d" % port), *options, codeplug=codeplug)
            self.radios.append(other)
            self.addCleanup(other.stop)
            line = other.link
        point(PORT_LINKS[port - 1], line)
        with open(self.path("K7Q_UTIL.CFG"), "w") as cfg:
            cfg.write(config + "\n")

    def setUp(self):
        super().setUp()
        self.radios = []

    def run_utility(self, *args):
        done = subprocess.run(["wine", EXE] + list(args), cwd=self.dir, env=wine_env(),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_LIMIT)
        # The console's line ends are CR LF.
        return (done.returncode, done.stdout.decode("latin-1").replace("\r\n", "\n"),
                done.stderr.decode("latin-1").replace("\r\n", "\n"))

    def read_codeplug_file(self, name):
        with open(self.path(name), newline="") as f:
            return srec_bytes(f.read())

    def program_read_verify(self, *radio_options):
        old, new = codeplug_of(3), codeplug_of(5)
        self.start_radio(*radio_options, codeplug=old)
        self.write_codeplug("NEW", new)
        os.makedirs(self.path("BK"))
        status, out, err = self.run_utility("--verify", "--backup", "BK", "--log", "shop.log",
                                            "NEW")
        self.assertEqual(status, EXIT_OK, out + err)
        self.assertTrue(out.endswith("NEW.CPD: Radio successfully programmed and verified\n"), out)
        self.assertEqual(self.radio.codeplug(), new)
        # The backup holds what the radio held before.
        self.assertEqual(os.listdir(self.path("BK")), ["BK000001.CPD"])
        self.assertEqual(self.read_codeplug_file("BK/BK000001.CPD"), old)
        # The shop log's line: the port, and the hash of what was sent (BCrypt).
        with open(self.path("shop.log"), newline="") as f:
            lines = f.read().splitlines()
        self.assertEqual(len(lines), 1, lines)
        entry = json.loads(lines[0])
        self.assertEqual((entry["status"], entry["device"]), (0, "\\\\.\\COM1"))
        self.assertEqual(entry["sha256"], hashlib.sha256(new).hexdigest())
        # Read back into a file, byte for byte what the radio holds.
        status, out, err = self.run_utility("--read", "BACK")
        self.assertEqual((status, out), (EXIT_OK, "BACK.CPD: Radio successfully read\n"), err)
        self.assertEqual(self.read_codeplug_file("BACK.CPD"), new)

    def test_program_verify_backup_log_and_read_byte_exact(self):
        self.program_read_verify()

    def test_the_same_through_a_usb_adapter_of_16_ms_each_way(self):
        self.program_read_verify("--latency", "16")

    def test_compare_a_file_with_the_radio(self):
        old = codeplug_of(5)
        changed = bytearray(old)
        changed[0x0A] ^= 0x40
        self.write_codeplug("NEW", with_checksums(bytes(changed)))
        self.start_radio(codeplug=old, config="serial_device \\\\.\\COM1")
        status, out, err = self.run_utility("--compare", "NEW")
        self.assertEqual((status, out), (EXIT_DIFFERENT,
                                         "B60A  7D  3D\n"
                                         "B611  5D  9D\n"
                                         "NEW.CPD: 2 bytes differ from the radio, in checksum region 1 "
                                         "(B600-B611); checksums: NEW.CPD right, the radio right\n"), err)
        self.assertEqual(self.radio.codeplug(), old)

    def test_a_fleet_of_two_on_com1_and_com2(self):
        new = codeplug_of(7)
        self.write_codeplug("FLEET1", new)
        self.start_radio(codeplug=codeplug_of(2))
        self.start_radio(codeplug=codeplug_of(2), port=2)
        status, out, err = self.run_utility("--device", "COM1", "--device", "COM2", "FLEET1")
        self.assertEqual(status, EXIT_OK, out + err)
        lines = out.splitlines()
        self.assertIn("COM1: FLEET1.CPD: Radio successfully programmed", lines)
        self.assertIn("COM2: FLEET1.CPD: Radio successfully programmed", lines)
        self.assertEqual(lines[-1], "FLEET1.CPD: 2 of 2 radios programmed")
        self.assertEqual(self.radio.codeplug(), new)
        self.assertEqual(self.radios[0].codeplug(), new)

    def test_a_radio_that_does_not_answer(self):
        self.start_radio("--silent-after", "0", config="serial_device com1")
        self.write_codeplug("FLEET1", codeplug_of(3))
        status, out, _ = self.run_utility("FLEET1")
        self.assertEqual((status, out),
                         (EXIT_PROGRAMMING, "FLEET1.CPD: Communications failed.  Error :  2\n"))

    def test_a_bad_file_never_reaches_the_radio(self):
        old = codeplug_of(3)
        broken = bytearray(codeplug_of(5))
        broken[0x100] ^= 0x55  # region 3 wrong
        self.write_codeplug("BROKEN", bytes(broken))
        self.start_radio(codeplug=old)
        before = self.radio.log_text()
        status, out, err = self.run_utility("BROKEN")
        self.assertEqual((status, out), (EXIT_CHECKSUM, "BROKEN.CPD: Invalid Checksum - Error  4\n"))
        self.assertIn("region 3 (B640-B7FF)", err)
        self.assertEqual(self.radio.log_text(), before)
        self.assertEqual(self.radio.codeplug(), old)

    def test_a_port_the_machine_does_not_have_is_named_with_those_it_has(self):
        status, out, err = self.run_utility("--device", "COM9", "--read", "X")
        self.assertEqual((status, out), (EXIT_ABORTED, "\nUnable to initialise comms port. Error :  9\n"))
        # Wine lists the ports its server found as it started: COM1 is the
        # suite's own from the first start on; another test's may come later.
        self.assertIn("COM9: no such port.\n  Serial ports on this machine: COM1", err)
        self.assertIn("Device Manager", err)


if __name__ == "__main__":
    unittest.main()
