"""The shop's command line against the emulated radio: --read, --verify,
--backup, --trace, the options themselves, unattended runs in any terminal,
and the words for a serial port that does not open."""

import grp
import hashlib
import json
import os
import pwd
import shutil
import subprocess
import sys
import unittest

import pexpect

sys.path.insert(0, os.path.dirname(__file__))
from base import BINARY, UtilityTestCase  # noqa: E402
from radio import REGIONS, srec_bytes, srec_file, with_checksums  # noqa: E402

(EXIT_OK, EXIT_ABORTED, EXIT_USAGE, EXIT_LOAD, EXIT_CHECKSUM, EXIT_PROGRAMMING, EXIT_VERIFY,
 EXIT_READ, EXIT_EXISTS, EXIT_SAVE) = range(10)

EXIT_DIFFERENT = 10
PARTLY = "Radio may be partly programmed - program it again"
# Requests of a whole program: start of transfer, rate, 35 writes, rate, reset.
PROGRAM_REQUESTS = 1 + 1 + 35 + 1 + 1


def codeplug_of(seed):
    return with_checksums(bytes((i * seed + 11) & 0xFF for i in range(512)))


class Shop(UtilityTestCase):
    def read_text(self, name):
        with open(self.path(name), newline="") as f:
            return f.read()

    # --read

    def test_read_saves_the_radios_codeplug_and_never_replaces_a_file_unasked(self):
        old = codeplug_of(5)
        self.start_radio(codeplug=old)
        status, out, _ = self.run_utility("--read", "FLEET1")
        self.assertEqual((status, out), (EXIT_OK, "FLEET1.CPD: Radio successfully read\n"))
        text = self.read_text("FLEET1.CPD")
        self.assertEqual(text, srec_file(old))
        self.assertEqual(srec_bytes(text), self.radio.codeplug())
        if shutil.which("srec_info"):
            subprocess.run(["srec_info", self.path("FLEET1.CPD")], check=True,
                           capture_output=True)
        # An existing file stays unless --force is given; then it is replaced.
        with open(self.path("FLEET1.CPD"), "w") as f:
            f.write("keep me\n")
        requests = self.radio.log_text()
        status, out, _ = self.run_utility("--read", "FLEET1.CPD")
        self.assertEqual((status, out),
                         (EXIT_EXISTS, "FLEET1.CPD: File exists - not replaced without --force\n"))
        self.assertEqual(self.read_text("FLEET1.CPD"), "keep me\n")
        self.assertEqual(self.radio.log_text(), requests)  # the radio was not contacted
        status, out, _ = self.run_utility("--force", "--read", "FLEET1")
        self.assertEqual((status, out), (EXIT_OK, "FLEET1.CPD: Radio successfully read\n"))
        self.assertEqual(self.read_text("FLEET1.CPD"), srec_file(old))

    def test_a_read_into_a_name_that_cannot_be_made_leaves_the_radio_alone(self):
        """A directory of that name, or one to save into that does not exist,
        is found before the radio is read, with --force too."""
        self.start_radio()
        os.mkdir(self.path("OLD.CPD"))
        for args, file, error in ((["--read", "OLD"], "OLD.CPD", 15),
                                  (["--read", "NONE/OLD", "--force"], "NONE/OLD.CPD", 5)):
            with self.subTest(args=args):
                requests = self.radio.log_text()
                status, out, err = self.run_utility(*args)
                self.assertEqual((status, out),
                                 (EXIT_SAVE, "%s: File access failed.  Error :  %d\n" % (file, error)))
                self.assertIn(file, err)
                self.assertEqual(self.radio.log_text(), requests)  # not a character sent
        self.assertTrue(os.path.isdir(self.path("OLD.CPD")))

    def test_a_failed_read_writes_no_file(self):
        for options in (("--silent-after", "3"), ("--fault", "bad-checksum:10")):
            with self.subTest(options=options):
                self.start_radio(*options)
                status, out, err = self.run_utility("--read", "LOST")
                self.assertEqual(status, EXIT_READ, out + err)
                self.assertTrue(out.startswith("LOST.CPD: Radio read failed.  Error : "), out)
                self.assertIn("radio-link", err)  # the device is named
                self.assertEqual([n for n in os.listdir(self.dir) if "LOST" in n.upper()], [])

    # --verify

    def test_verify_passes_on_a_good_radio_and_names_the_first_bad_address(self):
        new = codeplug_of(3)
        self.write_codeplug("NEW", new)
        self.start_radio()
        status, out, _ = self.run_utility("--verify", "NEW")
        self.assertEqual((status, out), (EXIT_OK, "NEW.CPD: Radio successfully programmed and verified\n"))
        self.assertEqual(self.radio.codeplug(), new)
        # Request 5 is the third write block: 0xB600 + 2 * 15.
        self.start_radio("--fault", "corrupt-write:5:1")
        status, out, _ = self.run_utility("--verify", "NEW")
        self.assertEqual((status, out), (EXIT_VERIFY, "NEW.CPD: Verify failed at B61E\nNEW.CPD: %s\n" % PARTLY))
        # Without --verify the same radio is "programmed": the fault is silent.
        status, out, _ = self.run_utility("NEW")
        self.assertEqual((status, out), (EXIT_OK, "NEW.CPD: Radio successfully programmed\n"))

    def test_verify_from_the_configuration(self):
        self.write_codeplug("NEW", codeplug_of(3))
        self.start_radio("--fault", "corrupt-write:4:1")
        with open(self.path("K7Q_UTIL.CFG"), "a") as cfg:
            cfg.write("verify ON\n")
        status, out, _ = self.run_utility("NEW")
        self.assertEqual((status, out), (EXIT_VERIFY, "NEW.CPD: Verify failed at B60F\nNEW.CPD: %s\n" % PARTLY))

    # --compare

    def test_compare_a_file_with_the_radio_lists_every_differing_byte(self):
        old = codeplug_of(5)
        changed = bytearray(old)
        changed[0x0A] ^= 0x40
        new = with_checksums(bytes(changed))  # B60A and its checksum cell B611 differ
        self.write_codeplug("NEW", new)
        self.start_radio(codeplug=old)
        status, out, err = self.run_utility("--compare", "NEW")
        self.assertEqual((status, out), (EXIT_DIFFERENT,
                                         "B60A  7D  3D\n"
                                         "B611  5D  9D\n"
                                         "NEW.CPD: 2 bytes differ from the radio, in checksum region 1 "
                                         "(B600-B611); checksums: NEW.CPD right, the radio right\n"), err)
        self.assertEqual(self.radio.codeplug(), old)  # nothing was written to the radio
        # Once programmed, the radio holds the file's bytes.
        status, out, err = self.run_utility("NEW")
        self.assertEqual(status, EXIT_OK, out + err)
        status, out, err = self.run_utility("--compare", "NEW.CPD")
        self.assertEqual((status, out), (EXIT_OK, "NEW.CPD: Same 512 bytes as the radio; "
                                                  "checksums: NEW.CPD right, the radio right\n"), err)

    # through a USB serial adapter

    def test_program_read_and_verify_through_a_slow_adapter_need_no_setting(self):
        new = codeplug_of(7)
        self.write_codeplug("NEW", new)
        self.start_radio("--latency", "16")
        status, out, err = self.run_utility("--verify", "NEW")
        self.assertEqual((status, out),
                         (EXIT_OK, "NEW.CPD: Radio successfully programmed and verified\n"), err)
        self.assertEqual(self.radio.codeplug(), new)
        status, out, err = self.run_utility("--read", "BACK")
        self.assertEqual((status, out), (EXIT_OK, "BACK.CPD: Radio successfully read\n"), err)
        self.assertEqual(srec_bytes(self.read_text("BACK.CPD")), new)
        # The bus's limits alone, one character at a time, are not enough for it.
        status, out, err = self.run_utility("--read", "NONE", "--send-ahead", "1",
                                            "--adapter-latency", "0")
        self.assertEqual(status, EXIT_READ, out + err)
        self.assertIn("ms late: the serial adapter delays more than the bus allows", err)

    def test_an_adapter_latency_set_to_the_adapters_own_is_enough(self):
        new = codeplug_of(9)
        self.write_codeplug("NEW", new)
        self.start_radio("--latency", "16")
        pinned = ("--adapter-latency", "16")
        status, out, err = self.run_utility("--verify", "NEW", *pinned)
        self.assertEqual((status, out),
                         (EXIT_OK, "NEW.CPD: Radio successfully programmed and verified\n"), err)
        self.assertEqual(self.radio.codeplug(), new)
        status, out, err = self.run_utility("--read", "BACK", *pinned)
        self.assertEqual((status, out), (EXIT_OK, "BACK.CPD: Radio successfully read\n"), err)
        self.assertEqual(srec_bytes(self.read_text("BACK.CPD")), new)

    # --backup

    def test_backup_keeps_the_old_codeplug_and_never_replaces_an_earlier_one(self):
        old = codeplug_of(5)
        first, second = codeplug_of(3), codeplug_of(9)
        self.write_codeplug("FIRST", first)
        self.write_codeplug("SECOND", second)
        os.makedirs(self.path("backups"))
        self.start_radio(codeplug=old)
        status, out, _ = self.run_utility("--backup", "backups", "FIRST")
        self.assertEqual((status, out), (EXIT_OK, "backups/BK000001.CPD: Backup of the radio's codeplug saved\n"
                                                  "FIRST.CPD: Radio successfully programmed\n"))
        status, out, _ = self.run_utility("--backup", self.path("backups"), "SECOND")
        self.assertEqual(status, EXIT_OK, out)
        self.assertIn("/backups/BK000002.CPD: Backup of the radio's codeplug saved\n", out)
        self.assertEqual(srec_bytes(self.read_text("backups/BK000001.CPD")), old)
        self.assertEqual(srec_bytes(self.read_text("backups/BK000002.CPD")), first)
        self.assertEqual(self.radio.codeplug(), second)

    def test_a_backup_that_fails_programs_nothing(self):
        old = codeplug_of(5)
        self.write_codeplug("NEW", codeplug_of(3))
        self.start_radio(codeplug=old)
        # A directory that is not there is found before the radio is contacted.
        since = len(self.radio.log_text())
        status, out, err = self.run_utility("--backup", "no-such-dir", "NEW")
        self.assertEqual((status, out), (EXIT_SAVE, "no-such-dir: Backup directory does not exist\n"
                                                    "NEW.CPD: Radio not programmed\n"), err)
        self.assertNotIn("radio hears", self.radio.log_text()[since:])
        self.assertEqual(self.radio.codeplug(), old)
        os.makedirs(self.path("backups"))
        self.start_radio("--silent-after", "2", codeplug=old)
        status, out, _ = self.run_utility("--backup", "backups", "NEW")
        self.assertEqual(status, EXIT_READ, out)
        self.assertTrue(out.endswith("NEW.CPD: Radio not programmed\n"), out)
        self.assertEqual(os.listdir(self.path("backups")), [])
        self.assertEqual(self.radio.codeplug(), old)

    def test_a_backup_of_a_radio_with_wrong_checksums_keeps_it_as_it_was(self):
        # Not made right: all three checksum cells are wrong.
        old = bytes((i * 5 + 11) & 0xFF for i in range(512))
        fixed = with_checksums(old)
        self.assertTrue(all(old[cell] != fixed[cell] for _, cell in REGIONS))
        new = codeplug_of(3)
        self.write_codeplug("NEW", new)
        os.makedirs(self.path("backups"))
        self.start_radio(codeplug=old)
        status, out, err = self.run_utility("--backup", "backups", "NEW")
        self.assertEqual((status, out), (EXIT_OK, "backups/BK000001.CPD: Backup of the radio's codeplug saved\n"
                                                  "NEW.CPD: Radio successfully programmed\n"), err)
        self.assertIn("the radio's codeplug checksums were wrong; backed up as it was", err)
        self.assertEqual(srec_bytes(self.read_text("backups/BK000001.CPD")), old)
        self.assertEqual(self.radio.codeplug(), new)

    # --log

    def test_the_shop_log_says_which_radio_it_was(self):
        """The line of a --backup run holds the SHA-256 of the 512 bytes the
        backup file holds; the pass byte is there when the run read it (--read,
        --compare), and null for a programming, which sends nothing to learn it."""
        old, new = codeplug_of(5), codeplug_of(3)
        self.write_codeplug("NEW", new)
        os.makedirs(self.path("backups"))
        self.start_radio("--pass", "05", codeplug=old)
        for args in (("--backup", "backups", "NEW"), ("--read", "BACK"), ("--compare", "NEW")):
            status, out, err = self.run_utility("--log", "shop.log", *args)
            self.assertEqual(status, EXIT_OK, out + err)
        with open(self.path("shop.log"), encoding="utf-8") as f:
            logged = [json.loads(line) for line in f]
        self.assertEqual([list(line)[-3:] for line in logged],
                         [["seconds", "pass", "before_sha256"]] * 3)
        backed_up = srec_bytes(self.read_text("backups/BK000001.CPD"))
        self.assertEqual(backed_up, old)
        self.assertEqual((logged[0]["operation"], logged[0]["pass"], logged[0]["before_sha256"]),
                         ("program", None, hashlib.sha256(backed_up).hexdigest()))
        self.assertEqual([(line["operation"], line["pass"], line["before_sha256"])
                          for line in logged[1:]], [("read", "05", None), ("compare", "05", None)])

    # --trace

    def test_trace_holds_every_request_and_reply_of_a_program(self):
        self.write_codeplug("NEW", codeplug_of(3))
        self.start_radio()
        status, out, _ = self.run_utility("--trace", "bus.trace", "NEW")
        self.assertEqual(status, EXIT_OK, out)
        lines = self.read_text("bus.trace").splitlines()
        sent = [line.split() for line in lines if line.split()[1] == "TX"]
        heard = [line.split() for line in lines if line.split()[1] == "RX"]
        self.assertEqual(sum(1 for f in sent if f[2] == "04"), PROGRAM_REQUESTS)
        self.assertEqual(sum(1 for f in heard if f[2] == "1C"), PROGRAM_REQUESTS)
        # Every character sent came back as its echo; times never go back.
        self.assertEqual(sum(1 for f in heard if f[2] == "04"), PROGRAM_REQUESTS)
        times = [float(line.split()[0]) for line in lines]
        self.assertEqual(times, sorted(times))
        self.assertIn("-- open %s 1200 7E1" % self.radio.link, self.read_text("bus.trace"))
        self.assertIn("-- open %s 9600 7E1" % self.radio.link, self.read_text("bus.trace"))
        # A second run appends.
        self.run_utility("--trace", "bus.trace", "NEW")
        self.assertEqual(self.read_text("bus.trace").count("-- start"), 2)

    # The options themselves

    def test_help_version_unknown_option_and_the_end_of_options(self):
        status, out, err = self.run_utility("--help")
        self.assertEqual((status, err), (EXIT_OK, ""))
        for text in ("--read NAME", "--force", "--verify", "--backup DIR", "--device PATH",
                     "--trace FILE", "--version", "Exit status:"):
            self.assertIn(text, out)
        status, out, err = self.run_utility("--version")
        self.assertEqual((status, err), (EXIT_OK, ""))
        self.assertTrue(out.startswith("hx715util "), out)
        for bad, named in (("--frobnicate", "--frobnicate"), ("-q", "-q"), ("--read", "--read")):
            status, out, err = self.run_utility(bad)
            self.assertEqual((status, out), (EXIT_USAGE, ""), bad)
            self.assertIn("'%s'" % named, err.splitlines()[0])
            self.assertEqual(err.splitlines()[1], "Try 'hx715util --help' for more information.")
        # A file whose name begins with "-" after "--".
        self.start_radio()
        codeplug = codeplug_of(7)
        self.write_codeplug("-DASH", codeplug)
        status, out, _ = self.run_utility("--", "-DASH")
        self.assertEqual((status, out), (EXIT_OK, "-DASH.CPD: Radio successfully programmed\n"))
        self.assertEqual(self.radio.codeplug(), codeplug)

    def test_a_name_given_with_its_extension(self):
        self.start_radio()
        codeplug = codeplug_of(7)
        self.write_codeplug("FLEET1", codeplug)
        status, out, _ = self.run_utility("FLEET1.CPD")
        self.assertEqual((status, out), (EXIT_OK, "FLEET1.CPD: Radio successfully programmed\n"))
        status, out, _ = self.run_utility("fleet1.cpd")
        self.assertEqual((status, out), (EXIT_OK, "fleet1.CPD: Radio successfully programmed\n"))

    def test_unattended_runs_in_a_small_terminal_and_with_none(self):
        codeplug = codeplug_of(7)
        self.write_codeplug("FLEET1", codeplug)
        self.start_radio()
        env = dict(os.environ, TERM="xterm")
        child = pexpect.spawn(BINARY, ["FLEET1"], cwd=self.dir, dimensions=(20, 60), env=env,
                              timeout=60)
        child.expect(pexpect.EOF)
        child.close()
        output = child.before.decode("latin-1")
        self.assertEqual(child.exitstatus, EXIT_OK, output)
        self.assertIn("FLEET1.CPD: Radio successfully programmed", output)
        self.assertIn("Programming: block 35 of 35", output)  # progress, since standard error is the terminal
        # No terminal at all, TERM unset, as from cron.
        env = {k: v for k, v in os.environ.items() if k != "TERM"}
        done = subprocess.run([BINARY, "--read", "COPY"], cwd=self.dir, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                              start_new_session=True)
        self.assertEqual((done.returncode, done.stdout), (EXIT_OK, b"COPY.CPD: Radio successfully read\n"))
        # The interactive program keeps the check and says why.
        child = pexpect.spawn(BINARY, [], cwd=self.dir, dimensions=(24, 80), env=dict(os.environ, TERM="xterm"),
                              timeout=30)
        child.expect(pexpect.EOF)
        child.close()
        output = child.before.decode("latin-1")
        self.assertEqual(child.exitstatus, EXIT_ABORTED)
        self.assertIn("Programmer aborted - Incorrect screen width", output)
        self.assertIn("terminal is 80x24; 80 columns and 25 rows needed", output)

    def test_a_program_that_fails_halfway_says_the_radio_may_be_partly_programmed(self):
        self.write_codeplug("NEW", codeplug_of(3))
        self.start_radio("--silent-after", "12")
        status, out, err = self.run_utility("NEW")
        self.assertEqual((status, out), (EXIT_PROGRAMMING, "NEW.CPD: Communications failed.  Error :  2\n"
                                                           "NEW.CPD: %s\n" % PARTLY))
        self.assertIn(self.radio.link, err)
        # Before the first write block the radio is untouched: no such line.
        self.start_radio("--silent-after", "0")
        status, out, _ = self.run_utility("NEW")
        self.assertEqual((status, out), (EXIT_PROGRAMMING, "NEW.CPD: Communications failed.  Error :  2\n"))

    # Serial diagnostics

    def test_a_missing_device_lists_the_serial_devices(self):
        status, out, err = self.run_utility("--device", "/dev/ttyNOSUCH7", "--read", "X")
        self.assertEqual((status, out), (EXIT_ABORTED, "\nUnable to initialise comms port. Error :  9\n"))
        self.assertIn("/dev/ttyNOSUCH7: no such device.", err)
        self.assertTrue("Serial devices on this machine:" in err or "No serial devices" in err, err)

    def test_a_port_held_by_another_program_names_it(self):
        self.start_radio()
        holder = subprocess.Popen(
            [sys.executable, "-c",
             "import fcntl, os, sys, time\n"
             "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)\n"
             "fcntl.flock(fd, fcntl.LOCK_EX)\n"
             "print('held', flush=True)\n"
             "time.sleep(60)\n", self.radio.link],
            stdout=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline(), b"held\n")
            status, out, err = self.run_utility("--read", "X")
            self.assertEqual(status, EXIT_ABORTED)
            self.assertIn("in use by another program: python3 (pid %d)" % holder.pid, err)
        finally:
            holder.kill()
            holder.wait()
            holder.stdout.close()

    def test_list_ports_names_the_configured_device_and_opens_nothing(self):
        self.private_serial_line()
        with open(self.path("K7Q_UTIL.CFG")) as cfg:
            configured = cfg.read().split()[1]
        status, out, err = self.run_utility("--list-ports")
        self.assertEqual((status, err), (EXIT_OK, ""))
        self.assertIn("%s  (configured)\n" % configured, out)
        self.assertIn("driver:  none (a pseudo-terminal)", out)
        # A device that does not exist is listed too: the port is never opened.
        status, out, err = self.run_utility("--list-ports", "--device", "/dev/ttyNOSUCH7")
        self.assertEqual((status, err), (EXIT_OK, ""))
        self.assertIn("/dev/ttyNOSUCH7  (configured)\n  not found: no such device\n", out)
        self.assertNotIn(configured, out)
        status, out, err = self.run_utility("--list-ports", "FLEET1")
        self.assertEqual((status, out), (EXIT_USAGE, ""))

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root to become another user")
    def test_a_device_without_permission_names_its_group(self):
        self.start_radio()
        device = os.path.realpath(self.radio.link)
        nobody = pwd.getpwnam("nobody")
        try:
            group = grp.getgrnam("dialout")
        except KeyError:
            self.skipTest("no dialout group to give the device to")
        os.chown(device, -1, group.gr_gid)
        os.chmod(device, 0o660)
        done = subprocess.run(["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid,
                               "--clear-groups", BINARY, "--device", device, "--read", "X"],
                              cwd="/", stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        err = done.stderr.decode("latin-1")
        self.assertEqual(done.returncode, EXIT_ABORTED, err)
        self.assertIn("%s: permission denied." % device, err)
        self.assertIn("belongs to the group dialout", err)
        self.assertIn("usermod -aG dialout", err)


class Demo(UtilityTestCase):
    """`make demo` and scripts/demo.sh, the two programs played by stand-ins
    in a copy of the tree's layout: the radio's options reach the radio."""

    RADIO_STAND_IN = """#!/bin/sh
printf '%s\\n' "$@" > radio-options
while [ "$#" -gt 1 ]; do
    if [ "$1" = --link ]; then ln -s /dev/null "$2"; fi
    shift
done
exec sleep 60
"""
    UTILITY_STAND_IN = "#!/bin/sh\necho ran > utility-ran\n"

    def test_make_demo_hands_its_radio_options_to_the_radio(self):
        source = os.environ.get("HX_SOURCE_DIR",
                                os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
        made = subprocess.run(["make", "-n", "-C", source, "demo", "BUILD=stand-ins",
                               "RADIO=--display-every 2000"], capture_output=True, text=True)
        self.assertIn("sh scripts/demo.sh stand-ins --display-every 2000\n", made.stdout)

        tree = self.path("tree")
        os.makedirs(os.path.join(tree, "scripts"))
        os.makedirs(os.path.join(tree, "stand-ins"))
        shutil.copy(os.path.join(source, "scripts", "demo.sh"), os.path.join(tree, "scripts"))
        for name, text in (("hx715-radio", self.RADIO_STAND_IN),
                           ("hx715util", self.UTILITY_STAND_IN)):
            with open(os.path.join(tree, "stand-ins", name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(tree, "stand-ins", name), 0o755)
        done = subprocess.run(["sh", os.path.join(tree, "scripts", "demo.sh"), "stand-ins",
                               "--display-every", "2000"], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        demo = os.path.join(tree, "demo")
        self.assertTrue(os.path.exists(os.path.join(demo, "utility-ran")))
        with open(os.path.join(demo, "radio-options")) as f:
            self.assertEqual(f.read().split("\n")[:-1],
                             ["--link", "hx715-link", "--memory", "radio-memory.bin",
                              "--display-every", "2000"])


if __name__ == "__main__":
    unittest.main()
