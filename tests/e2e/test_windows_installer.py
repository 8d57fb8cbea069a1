"""The Windows installer under Wine: made from the Windows build (as make
windows makes it), installed silently into the suite's prefix, the installed
program run (its version, its usage, and its screen with a help text read
from the installed texts, started in the data folder as the Start-menu entry
starts it), then uninstalled: the prefix's files and its registry as they
were before, but for the data folder when something was saved in it."""

import glob
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine  # noqa: E402
from base import fresh_dir  # noqa: E402
from test_windows_screen import help_text_shown, windows_screen  # noqa: E402

PRODUCT_DIR = r"C:\Program Files\hx715util"
DATA_FOLDER = "HX715"
SHORTCUT = "HX715 service utility.lnk"
PORT = 4  # the installed program's port: a line of this test's own
# What Wine itself changes in a prefix as programs run.
NOISE = re.compile(r"^drive_c/(windows/(temp|logs|Installer)|users/[^/]+/(AppData/Local/Temp|Temp))(/|$)",
                   re.IGNORECASE)
# The registry keys an installation writes, and the value the PATH choice
# changes, read from the running prefix (its files are written late).
REGISTRY_KEYS = (r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\hx715util",
                 r"HKLM\Software\HX715 utility developers",
                 r"HKCU\Software\HX715 utility developers")
PATH_KEY = r"HKLM\System\CurrentControlSet\Control\Session Manager\Environment"
UNINSTALL_LIMIT = 120  # seconds the uninstaller may take under a busy prefix


def files_of(path):
    found = set()
    for root, dirs, names in os.walk(os.path.join(path, "drive_c")):
        for name in dirs + names:
            relative = os.path.relpath(os.path.join(root, name), path)
            if not NOISE.match(relative):
                found.add(relative)
    return found


class WindowsInstaller(unittest.TestCase):
    def setUp(self):
        self.prefix = wine.prefix()
        self.env = wine.environment(self.prefix)
        self.dir = fresh_dir(os.path.join(os.environ.get("HX_E2E_DIR", "/tmp"),
                                          "hx-e2e-windows-installer-%d" % os.getpid()))
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.leave_prefix_clean()  # after a run that was stopped half-way
        self.addCleanup(self.leave_prefix_clean)

    def leave_prefix_clean(self):
        """What a failed run may have left: the program installed, the data
        folder, the test's port."""
        uninstaller = self.unix(PRODUCT_DIR + r"\Uninstall.exe")
        if os.path.exists(uninstaller):
            self.wine(PRODUCT_DIR + r"\Uninstall.exe", "/S")
            deadline = time.monotonic() + UNINSTALL_LIMIT
            while os.path.exists(uninstaller) and time.monotonic() < deadline:
                time.sleep(0.5)
        for data in glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "Documents",
                                           DATA_FOLDER)):
            shutil.rmtree(data, ignore_errors=True)
        wine.unlink_port(self.prefix, PORT)

    def wine(self, *args, timeout=120):
        done = subprocess.run([wine.WINE] + list(args), env=self.env, capture_output=True,
                              timeout=timeout, cwd=self.dir)
        return done.returncode, done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")

    def registry(self):
        """The installation's keys that exist, and the system's PATH."""
        present = [key for key in REGISTRY_KEYS if self.wine("reg", "query", key)[0] == 0]
        return present, self.wine("reg", "query", PATH_KEY, "/v", "PATH")[1]

    def uninstall(self, expected_files):
        """The uninstaller, which copies itself away and goes on alone: done
        when the prefix's files are as expected and its keys are gone."""
        status, _ = self.wine(PRODUCT_DIR + r"\Uninstall.exe", "/S")
        self.assertEqual(status, 0)
        deadline = time.monotonic() + UNINSTALL_LIMIT
        while time.monotonic() < deadline:
            if files_of(self.prefix) == expected_files and not self.registry()[0]:
                return
            time.sleep(0.5)

    def installer(self):
        """The installer made from the Windows build by CPack, here."""
        config = os.path.join(wine.WINDOWS_BUILD, "CPackConfig.cmake")
        done = subprocess.run(["cpack", "--config", config, "-B", self.dir], capture_output=True,
                              timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout.decode() + done.stderr.decode())
        made = glob.glob(os.path.join(self.dir, "hx715util-*-win64.exe"))
        self.assertEqual(len(made), 1, made)
        return made[0]

    def unix(self, windows_path):
        """A path of the prefix's drive C: on this machine."""
        self.assertTrue(windows_path.startswith("C:\\"), windows_path)
        return os.path.join(self.prefix, "drive_c", *windows_path[3:].split("\\"))

    def test_install_run_uninstall(self):
        installer = self.installer()
        with open(installer, "rb") as f:
            self.assertEqual(f.read(2), b"MZ")
        files_before = files_of(self.prefix)
        keys_before, path_before = self.registry()
        self.assertEqual(keys_before, [], "installed before the test")

        status, _ = self.wine(installer, "/S")
        self.assertEqual(status, 0)
        added = files_of(self.prefix) - files_before
        product = "drive_c/Program Files/hx715util/"
        for name in ("bin/hx715util.exe", "README.txt", "LICENCE.txt", "Uninstall.exe"):
            self.assertIn(product + name, added)
        help_texts = {os.path.basename(p) for p in glob.glob(os.path.join(
            wine.SOURCE, "help", "K7QUT*.HLP"))}
        self.assertTrue(help_texts)
        self.assertEqual({os.path.basename(p) for p in added
                          if p.startswith(product + "share/hx715util/help/")}, help_texts)
        data = [p for p in added if re.match(r"drive_c/users/[^/]+/Documents/%s$" % DATA_FOLDER, p)]
        self.assertEqual(len(data), 1, sorted(added))
        shortcuts = [p for p in added if p.endswith("/" + SHORTCUT)]
        self.assertEqual(len(shortcuts), 1, sorted(added))
        self.assertIn("Start Menu/Programs/", shortcuts[0])
        # The entry starts the program in the data folder (the link keeps
        # its target's path in the ANSI code page, the folder in UTF-16).
        with open(os.path.join(self.prefix, shortcuts[0]), "rb") as f:
            link = f.read()
        self.assertIn(PRODUCT_DIR.encode("ascii") + rb"\bin\hx715util.exe", link)
        data_windows = "C:\\" + data[0][len("drive_c/"):].replace("/", "\\")
        self.assertIn(data_windows.encode("utf-16-le"), link)
        self.assertEqual(self.registry(), (list(REGISTRY_KEYS[:2]), path_before))

        # The installed program: its version and usage, then its screen in
        # the data folder, with a help text from the installed texts.
        program = PRODUCT_DIR + r"\bin\hx715util.exe"
        status, out = self.wine(program, "--version")
        self.assertEqual(status, 0, out)
        self.assertIn("hx715util", out)
        status, out = self.wine(program, "--help")
        self.assertEqual(status, 0, out)
        self.assertIn("--read NAME", out)

        data_dir = os.path.join(self.prefix, data[0])
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        wine.link_port(self.prefix, PORT, os.ttyname(slave))
        os.close(slave)
        config = os.path.join(data_dir, "K7Q_UTIL.CFG")
        with open(config, "w") as f:
            f.write("serial_device COM%d\n" % PORT)
        t = windows_screen(self, exe=program, cwd=data_dir)
        t.wait_for("Press Any Key To Continue", row=22)
        t.press(" ")
        t.wait_for("Main menu", row=3)
        help_text_shown(self, t)
        t.press("F10")
        t.wait_for("Exit Programmer", row=0)
        t.press("Y")
        self.assertEqual(t.wait_exit(), 0, t.dump())
        t.close()

        # Uninstalled with something saved in the data folder: it stays, and
        # only it; emptied, the uninstaller removes it too.
        kept = files_before | {data[0], data[0] + "/K7Q_UTIL.CFG"}
        self.uninstall(kept)
        self.assertEqual(files_of(self.prefix) - files_before, kept - files_before)
        self.assertEqual(files_before - files_of(self.prefix), set())
        self.assertEqual(self.registry(), ([], path_before))

        os.unlink(config)
        status, _ = self.wine(installer, "/S")
        self.assertEqual(status, 0)
        self.uninstall(files_before)
        self.assertEqual(files_of(self.prefix) ^ files_before, set())
        self.assertEqual(self.registry(), ([], path_before))


if __name__ == "__main__":
    unittest.main()
