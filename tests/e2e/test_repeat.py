"""The production line: `--repeat` on a terminal, against one emulated radio
after another on the same link. Each radio is programmed once (not again
while it stays on the cable), its outcome numbered and rung; Ctrl-C or
SIGTERM between radios ends the run with a count; Ctrl-C during a radio lets
it finish, SIGTERM interrupts it as it interrupts a single run. Several
devices share one progress line."""

import json
import os
import re
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from base import BINARY, UtilityTestCase  # noqa: E402
from radio import Radio, with_checksums, write_configuration  # noqa: E402
from term import Terminal  # noqa: E402
from test_unattended import terminal_moments  # noqa: E402

EXIT_VERIFY = 6
GONE_SECONDS = 2  # how long a radio must be silent to count as taken off
BEL = b"\x07"

# Every row a terminal may show while the line runs: the waiting and
# progress lines whole (anything after them would be stale), and the outcomes.
SHOWN = re.compile(
    r"(Waiting for radio \d+"
    r"|Radio \d+ done - take it off the cable"
    r"|(Programming|Verifying|Backing up): block \d+ of 35(, \d+ s left)?"
    r"|FLEET\.CPD: radio \d+: .*"
    r"|FLEET\.CPD: \d+ radios? programmed, \d+ failed"
    r"|.*radio-link: no such device - waiting for it)$")


def codeplug(seed):
    return with_checksums(bytes((i * seed + 3) & 0xFF for i in range(512)))


class Repeat(UtilityTestCase):
    def setUp(self):
        super().setUp()
        self.link = self.path("radio-link")
        self.radios = []
        self.addCleanup(self.stop_radios)
        self.wanted = codeplug(7)
        self.write_codeplug("FLEET", self.wanted)

    def stop_radios(self):
        for r in self.radios:
            r.stop()

    def radio_on_cable(self, n, *options, link=None):
        """Radio number n on the shared link (or `link`), holding a codeplug
        of its own; the utility's configuration names the shared link."""
        r = Radio(self.path("r%d" % n), *options, codeplug=codeplug(20 + n), link=link or self.link)
        self.radios.append(r)
        return r

    def start_line(self, *options):
        # Named from the current directory, so that the word that it is
        # waited for fits on one row.
        write_configuration(self.dir, "radio-link")
        t = Terminal([BINARY, "--repeat", "--log", "shop.log"] + list(options) + ["FLEET"],
                     cwd=self.dir, timeout=60)
        self.terminals.append(t)
        return t

    def log_lines(self):
        with open(self.path("shop.log")) as f:
            return [json.loads(line) for line in f]

    def assert_nothing_stale(self, t):
        for rows in terminal_moments(t.raw):
            for row in filter(None, rows):
                self.assertRegex(row, SHOWN, "\n".join(rows))

    def test_one_radio_after_another_is_each_programmed_once(self):
        t = self.start_line()
        t.wait_for("Waiting for radio 1")
        first = self.radio_on_cable(1, "--pass", "2a")
        t.wait_for("FLEET.CPD: radio 1: Radio successfully programmed")
        t.wait_for("Radio 1 done - take it off the cable")
        # Left on the cable well past the time a silent radio counts as gone,
        # it is not programmed again.
        time.sleep(GONE_SECONDS + 1.5)
        t.settle(0.2)
        self.assertIsNone(t.find("radio 2"), t.dump())
        self.assertIsNotNone(t.find("Radio 1 done - take it off the cable"), t.dump())
        self.assertEqual(len(self.log_lines()), 1)
        self.assertEqual(first.codeplug(), self.wanted)

        first.stop()
        t.wait_for("Waiting for radio 2")
        second = self.radio_on_cable(2, "--pass", "05")
        t.wait_for("FLEET.CPD: radio 2: Radio successfully programmed")
        t.wait_for("Radio 2 done - take it off the cable")
        t.child.kill(signal.SIGINT)
        self.assertEqual(t.wait_exit(), 0, t.dump())

        self.assertEqual(second.codeplug(), self.wanted)
        # What stays: the outcomes, after the word that the device is waited for.
        shown = [row for row in (t.line(r).rstrip() for r in range(t.rows)) if row]
        self.assertRegex(shown.pop(0), r"radio-link: no such device - waiting for it$")
        self.assertEqual(shown, ["FLEET.CPD: radio 1: Radio successfully programmed",
                                 "FLEET.CPD: radio 2: Radio successfully programmed",
                                 "FLEET.CPD: 2 radios programmed, 0 failed"], t.dump())
        lines = self.log_lines()
        self.assertEqual([(l["status"], l["outcome"]) for l in lines],
                         [(0, "Radio successfully programmed")] * 2)
        # Each radio's line names it by the pass its probe read.
        self.assertEqual([l["pass"] for l in lines], ["2a", "05"])
        self.assertEqual(t.raw.count(BEL), 2)  # one bell for each radio programmed
        self.assert_nothing_stale(t)

    def test_a_failure_rings_twice_and_sigterm_while_waiting_ends_with_its_status(self):
        t = self.start_line("--verify")
        t.wait_for("Waiting for radio 1")
        faulty = self.radio_on_cable(1, "--fault", "corrupt-write")
        t.wait_for("FLEET.CPD: radio 1: Verify failed")
        t.wait_for("Radio 1 done - take it off the cable")
        faulty.stop()
        t.wait_for("Waiting for radio 2")
        t.child.kill(signal.SIGTERM)
        self.assertEqual(t.wait_exit(), EXIT_VERIFY, t.dump())
        self.assertIsNotNone(t.find("FLEET.CPD: 0 radios programmed, 1 failed"), t.dump())
        self.assertEqual(t.raw.count(BEL), 2)  # two bells for the one failure
        self.assertEqual([l["status"] for l in self.log_lines()], [EXIT_VERIFY])

    def test_ctrl_c_during_a_radio_lets_it_finish(self):
        t = self.start_line()
        t.wait_for("Waiting for radio 1")
        first = self.radio_on_cable(1)
        t.wait_for("Programming: block")
        t.child.kill(signal.SIGINT)
        self.assertEqual(t.wait_exit(), 0, t.dump())
        self.assertIsNotNone(t.find("FLEET.CPD: radio 1: Radio successfully programmed"), t.dump())
        self.assertIsNotNone(t.find("FLEET.CPD: 1 radio programmed, 0 failed"), t.dump())
        self.assertEqual(first.codeplug(), self.wanted)
        self.assertEqual(len(self.log_lines()), 1)

    def test_sigterm_during_a_radio_interrupts_it_as_a_single_run(self):
        t = self.start_line()
        t.wait_for("Waiting for radio 1")
        self.radio_on_cable(1)
        t.wait_for("Programming: block")
        t.child.kill(signal.SIGTERM)
        t.wait_exit()
        self.assertEqual(t.child.signalstatus, signal.SIGTERM, t.dump())
        self.assertIsNotNone(t.find("FLEET.CPD: radio 1: Interrupted by a signal"), t.dump())
        lines = self.log_lines()
        self.assertEqual(len(lines), 1)
        self.assertEqual(lines[0]["status"], 128 + signal.SIGTERM)

    def test_several_devices_share_one_progress_line(self):
        links = ["a/radio-link", "b/radio-link"]
        for d in ("a", "b"):
            os.makedirs(self.path(d))
        t = Terminal([BINARY, "--repeat", "--device", links[0], "--device", links[1], "FLEET"],
                     cwd=self.dir, timeout=60)
        self.terminals.append(t)
        t.wait_for("a/radio-link waiting for radio 1 | ")
        radios = [self.radio_on_cable(n, link=self.path(link)) for n, link in enumerate(links, 1)]
        for link in links:
            t.wait_for("%s: FLEET.CPD: radio 1: Radio successfully programmed" % link)
        t.wait_for("a/radio-link take radio 1 off | b/radio-link take radio 1 off")
        t.child.kill(signal.SIGINT)
        self.assertEqual(t.wait_exit(), 0, t.dump())
        for r in radios:
            self.assertEqual(r.codeplug(), self.wanted)
        self.assertIsNotNone(t.find("FLEET.CPD: 2 radios programmed, 0 failed"), t.dump())
        field = r"[ab]/radio-link (waiting for radio \d|take radio \d off|Programming \d+/35)"
        combined = re.compile(r"%s( \| %s)*$" % (field, field))
        fields_seen = set()
        for rows in terminal_moments(t.raw):
            for row in filter(None, rows):
                if row.startswith(tuple(link + ": " for link in links + ["FLEET.CPD"])):
                    continue  # a member's line, or the count
                self.assertRegex(row, combined, "\n".join(rows))
                fields_seen.update(re.findall(r"Programming \d+/35", row))
        self.assertTrue(fields_seen, "no field showed a block")
        self.assertEqual(t.raw.count(BEL), 2)


if __name__ == "__main__":
    unittest.main()
