"""A fleet: one codeplug file programmed into three emulated radios at once,
`--device` given for each. Every line begins with its device, a last line
counts the radios, the exit status is the first failed device's; each radio
has its own backup (all in one directory, none over another), verify,
shop log line and trace. SIGTERM mid-programming ends every member as a single program ends:
the bus back at the normal rate, the port given back, each outcome said.
SIGINT, which a single program ignores, leaves the fleet programming."""

import fcntl
import json
import os
import re
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from base import BINARY, UtilityTestCase  # noqa: E402
from radio import Radio, srec_bytes, with_checksums  # noqa: E402
from term import Terminal  # noqa: E402
from test_unattended import terminal_moments  # noqa: E402

TIOCGEXCL = 0x80045440
PATIENCE = 60
DEVICES = ["r1/radio-link", "r2/radio-link", "r3/radio-link"]


def codeplug(seed):
    return with_checksums(bytes((i * seed + 3) & 0xFF for i in range(512)))


class Fleet(UtilityTestCase):
    def setUp(self):
        super().setUp()
        self.radios = []
        self.addCleanup(self.stop_fleet)

    def stop_fleet(self):
        for r in self.radios:
            r.stop()

    def start_fleet(self, faulty=None, fault=()):
        """Three radios, each in its own directory with its own codeplug;
        radio number `faulty` (1 to 3) started with the fault options."""
        self.originals = [codeplug(seed) for seed in (5, 7, 11)]
        for n, original in enumerate(self.originals, start=1):
            options = list(fault) if n == faulty else []
            self.radios.append(Radio(self.path("r%d" % n), *options, codeplug=original))

    def fleet_command(self, *options, name="FLEET1"):
        args = [BINARY] + list(options)
        for device in DEVICES:
            args += ["--device", device]
        return args + [name]

    def lines_by_device(self, text):
        """Each device's lines in their order; every line must begin with one."""
        lines = {d: [] for d in DEVICES}
        for line in text.splitlines():
            device, sep, rest = line.partition(": ")
            self.assertIn(device, lines, "a line without its device: %r\n%s" % (line, text))
            lines[device].append(rest)
        return lines

    def wait_for_codeplug_rate(self, radio, since):
        """Until the radio hears a request at the codeplug rate."""
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            for line in radio.log_text()[since:].splitlines():
                words = line.split()
                if words[1:4] == ["radio", "hears", "04"] and words[-1] == "9600":
                    return
            time.sleep(0.02)
        self.fail("no transfer at 9600 bit/s:\n" + radio.log_text()[-2000:])

    def assert_ports_given_back(self, killed=None):
        """Every port given back; one whose process was killed outright (which
        cannot put its settings back) at least not left exclusive."""
        for r in self.radios:
            fd = os.open(r.link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
            try:
                iflag = termios.tcgetattr(fd)[0]
                exclusive = struct.unpack("i", fcntl.ioctl(fd, TIOCGEXCL, b"\0" * 4))[0]
            finally:
                os.close(fd)
            if r is not killed:
                self.assertFalse(iflag & termios.PARMRK, r.link + ": settings not put back")
            self.assertEqual(exclusive, 0, r.link + ": left exclusive")

    def shop_log(self):
        with open(self.path("shop.log"), encoding="utf-8") as f:
            return [json.loads(line) for line in f]

    def member_on(self, fleet, radio):
        """The fleet member process that has the radio's line open."""
        line = os.path.realpath(radio.link)
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            with open("/proc/%d/task/%d/children" % (fleet.pid, fleet.pid)) as f:
                children = [int(p) for p in f.read().split()]
            for child in children:
                try:
                    fds = os.listdir("/proc/%d/fd" % child)
                    if any(os.path.realpath("/proc/%d/fd/%s" % (child, fd)) == line for fd in fds):
                        return child
                except OSError:
                    pass
            time.sleep(0.02)
        self.fail("no member has " + line + " open")

    def test_a_member_killed_outright_is_logged_and_its_radio_put_back(self):
        self.start_fleet()
        wanted = codeplug(23)
        self.write_codeplug("FLEET1", wanted)
        victim = self.radios[1]
        since = len(victim.log_text())
        run = subprocess.Popen(self.fleet_command("--log", "shop.log"), cwd=self.dir,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
        self.wait_for_codeplug_rate(victim, since)
        os.kill(self.member_on(run, victim), signal.SIGKILL)
        out, err = run.communicate(timeout=PATIENCE)
        out, err = out.decode("latin-1"), err.decode("latin-1")
        self.assertEqual(run.returncode, 128 + signal.SIGKILL, out + err)
        self.assertEqual(out.splitlines()[-1],
                         "FLEET1.CPD: 2 of 3 radios programmed; failed: " + DEVICES[1])
        said = self.lines_by_device("\n".join(out.splitlines()[:-1]))
        self.assertEqual(said[DEVICES[1]],
                         ["FLEET1.CPD: Stopped by SIGKILL - program it again",
                          "FLEET1.CPD: Radio put back at the normal rate (1200 bit/s)"], out + err)
        self.assertIn(DEVICES[1] + ": hx715util: " + DEVICES[1]
                      + ": the radio answered at 9600 bit/s; it is back at 1200 bit/s", err)
        for device in (DEVICES[0], DEVICES[2]):
            self.assertEqual(said[device], ["FLEET1.CPD: Radio successfully programmed"], device)

        # A line in the shop log for every radio, the stopped one's as printed.
        logged = {e["device"]: e for e in self.shop_log()}
        self.assertEqual(sorted(logged), sorted(DEVICES))
        stopped = logged[DEVICES[1]]
        self.assertEqual((stopped["status"], stopped["outcome"], stopped["file"]),
                         (128 + signal.SIGKILL, "Stopped by SIGKILL - program it again",
                          "FLEET1.CPD"))
        self.assertGreater(stopped["seconds"], 0)
        self.assert_ports_given_back(killed=victim)

        # The radio is at the normal rate: programmed again, it takes the file at once.
        status, out, err = self.run_utility("--device", DEVICES[1], "FLEET1")
        self.assertEqual((status, out), (0, "FLEET1.CPD: Radio successfully programmed\n"), err)
        self.assertNotIn("answered at", err)
        self.assertEqual(victim.codeplug(), wanted)

    def test_two_good_radios_programmed_and_verified_the_faulty_one_named(self):
        self.start_fleet(faulty=2, fault=["--fault", "corrupt-write"])
        wanted = codeplug(13)
        self.write_codeplug("FLEET1", wanted)
        os.mkdir(self.path("backups"))
        done = subprocess.run(
            self.fleet_command("--verify", "--backup", "backups", "--trace", "bus.trace",
                               "--log", "shop.log"),
            cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True, timeout=PATIENCE)
        out, err = done.stdout.decode("latin-1"), done.stderr.decode("latin-1")
        self.assertEqual(done.returncode, 6, out + err)  # the verify failure's status
        *device_lines, summary = out.splitlines()
        self.assertEqual(summary, "FLEET1.CPD: 2 of 3 radios programmed; failed: r2/radio-link")
        lines = self.lines_by_device("\n".join(device_lines))
        self.lines_by_device(err)

        backups = sorted(os.listdir(self.path("backups")))
        self.assertEqual(backups, ["BK000001.CPD", "BK000002.CPD", "BK000003.CPD"])
        backed_up = {}
        for device, said in lines.items():
            saved = re.fullmatch(r"backups/(BK\d{6}\.CPD): Backup of the radio's codeplug saved",
                                 said[0])
            self.assertTrue(saved, said)
            backed_up[device] = saved.group(1)
        self.assertEqual(sorted(backed_up.values()), backups)  # each named once, its own
        for n, device in enumerate(DEVICES):
            with open(self.path("backups/" + backed_up[device])) as f:
                self.assertEqual(srec_bytes(f.read()), self.originals[n], device)

        self.assertEqual(lines["r1/radio-link"][1:],
                         ["FLEET1.CPD: Radio successfully programmed and verified"])
        self.assertEqual(lines["r3/radio-link"][1:],
                         ["FLEET1.CPD: Radio successfully programmed and verified"])
        self.assertEqual(lines["r2/radio-link"][1:],
                         ["FLEET1.CPD: Verify failed at B600",
                          "FLEET1.CPD: Radio may be partly programmed - program it again"])
        self.assertEqual(self.radios[0].codeplug(), wanted)
        self.assertEqual(self.radios[2].codeplug(), wanted)
        self.assertNotEqual(self.radios[1].codeplug(), wanted)

        # One line of the shop log for each device, written by its own process.
        with open(self.path("shop.log")) as f:
            logged = {r["device"]: r for r in map(json.loads, f.read().splitlines())}
        self.assertEqual(sorted(logged), DEVICES)
        for device, status, verified in (("r1/radio-link", 0, True), ("r2/radio-link", 6, False),
                                         ("r3/radio-link", 0, True)):
            self.assertEqual((logged[device]["status"], logged[device]["verified"]),
                             (status, verified), device)
            self.assertEqual(logged[device]["backup"], "backups/" + backed_up[device])

        for n, label in enumerate(("r1-radio-link", "r2-radio-link", "r3-radio-link")):
            with open(self.path("bus-%s.trace" % label)) as f:
                trace = f.read()
            opens = re.findall(r"-- open (\S+) ", trace)
            self.assertEqual(set(opens), {DEVICES[n]}, label)
            self.assertIn(" TX ", trace)
        self.assertFalse(os.path.exists(self.path("bus.trace")))

    def test_on_a_terminal_one_line_shows_every_devices_phase_and_nothing_stale(self):
        self.start_fleet()
        self.write_codeplug("FLEET1", codeplug(13))
        os.mkdir(self.path("backups"))
        # Wide enough for the three whole fields (a narrower one has them brief).
        t = Terminal(self.fleet_command("--verify", "--backup", "backups"), cwd=self.dir,
                     timeout=PATIENCE, cols=120)
        self.terminals.append(t)
        self.assertEqual(t.wait_exit(), 0, t.dump())
        field = r"r[123]/radio-link (Backing up|Programming|Verifying) (\d+)/35"
        line = re.compile(r"%s( \| %s)*$" % (field, field))
        phases = {d: [] for d in DEVICES}
        for rows in terminal_moments(t.raw, cols=120):
            for row in filter(None, rows):
                if row.startswith(tuple(d + ": " for d in DEVICES)) or row.startswith("FLEET1"):
                    continue  # a device's line, or the count
                self.assertRegex(row, line, "\n".join(rows))
                for device, phase in re.findall(r"(r[123]/radio-link) ([A-Z][a-z]+(?: up)?)", row):
                    if not phases[device] or phases[device][-1] != phase:
                        phases[device].append(phase)
        for device in DEVICES:
            self.assertEqual(phases[device], ["Backing up", "Programming", "Verifying"], device)
        # Cleared before each line: only the lines stay.
        shown = [row for row in (t.line(r).rstrip() for r in range(t.rows)) if row]
        self.assertEqual(shown[-1], "FLEET1.CPD: 3 of 3 radios programmed", t.dump())
        self.assertEqual(len(shown), 7, t.dump())

    def test_sigterm_mid_programming_ends_every_member_as_one_program_ends(self):
        self.start_fleet()
        wanted = codeplug(17)
        self.write_codeplug("FLEET1", wanted)
        since = [len(r.log_text()) for r in self.radios]
        run = subprocess.Popen(self.fleet_command("--log", "shop.log"), cwd=self.dir,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
        for r, start in zip(self.radios, since):
            self.wait_for_codeplug_rate(r, start)
        run.send_signal(signal.SIGTERM)
        out, err = run.communicate(timeout=PATIENCE)
        out = out.decode("latin-1")
        self.assertEqual(run.returncode, -signal.SIGTERM, out + err.decode("latin-1"))
        *device_lines, summary = out.splitlines()
        self.assertEqual(summary, "FLEET1.CPD: 0 of 3 radios programmed; failed: "
                         + ", ".join(DEVICES))
        # Each member says it was interrupted, as a single program does.
        for device, said in self.lines_by_device("\n".join(device_lines)).items():
            self.assertIn(said, (["FLEET1.CPD: Interrupted by a signal",
                                  "FLEET1.CPD: Radio may be partly programmed - program it again"],
                                 ["FLEET1.CPD: Interrupted by a signal - radio not programmed"]),
                          device)
        # Each member's line in the shop log says it was interrupted, with
        # the signal's status.
        logged = self.shop_log()
        self.assertEqual(sorted(e["device"] for e in logged), sorted(DEVICES))
        for entry in logged:
            self.assertEqual(entry["status"], 128 + signal.SIGTERM, entry)
            self.assertTrue(entry["outcome"].startswith("Interrupted by a signal"), entry)
        # Each member finished the blocks under way before its bus went back
        # to the normal rate, as a single program does.
        for r in self.radios:
            self.assertEqual(r.codeplug(), wanted, r.link)
        self.assert_ports_given_back()

        # Back at the normal rate: the next fleet finds every radio there, and
        # Ctrl-C's SIGINT, handed on to each member, is ignored as a single
        # program ignores it.
        following = codeplug(19)
        self.write_codeplug("NEXT", following)
        since = [len(r.log_text()) for r in self.radios]
        run = subprocess.Popen(self.fleet_command(name="NEXT"), cwd=self.dir,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
        for r, start in zip(self.radios, since):
            self.wait_for_codeplug_rate(r, start)
        run.send_signal(signal.SIGINT)
        out, err = run.communicate(timeout=PATIENCE)
        out = out.decode("latin-1")
        self.assertEqual(run.returncode, 0, out + err.decode("latin-1"))
        self.assertEqual(out.splitlines()[-1], "NEXT.CPD: 3 of 3 radios programmed")
        for device, said in self.lines_by_device("\n".join(out.splitlines()[:-1])).items():
            self.assertEqual(said, ["NEXT.CPD: Radio successfully programmed"], device)
        for r in self.radios:
            self.assertEqual(r.codeplug(), following, r.link)


if __name__ == "__main__":
    unittest.main()
