"""Wine for the end-to-end tests of the Windows program: one prefix for the
whole suite, made once in the scratch directory (its first start takes about
20 s) and reused by every test, with its own home so that its Documents and
Desktop are folders of the prefix and never the user's; COM1 of the prefix
linked to a serial line of the test's."""

import fcntl
import os
import subprocess

EXE = os.environ.get("HX715UTIL_EXE", "build-windows/hx715util.exe")
WINE = os.environ.get("HX_WINE", "wine")


def prefix():
    """The suite's prefix, made when missing (one test at a time makes it)."""
    path = os.environ.get("HX_WINE_PREFIX") or os.path.join(
        os.environ.get("HX_E2E_DIR", "/tmp"), "wine-prefix")
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(os.path.join(path, "system.reg")):
            home = path + "-home"
            os.makedirs(home, exist_ok=True)
            env = environment(path)
            env["HOME"] = home
            subprocess.run([WINE, "wineboot", "-i"], env=env, capture_output=True, timeout=300)
            subprocess.run(["wineserver", "-w"], env=env, timeout=300)
        own_folders(path)
    return path


def own_folders(path):
    """The user's shell folders of the prefix as its own directories: Wine
    links them to the home directory, where an installer would write."""
    users = os.path.join(path, "drive_c", "users")
    for user in os.listdir(users) if os.path.isdir(users) else []:
        for folder in ("Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos",
                       "Templates"):
            place = os.path.join(users, user, folder)
            if os.path.islink(place):
                os.unlink(place)
                os.makedirs(place)


def environment(path=None):
    """The environment a Windows program runs in under the suite's prefix."""
    env = dict(os.environ)
    env.update({"WINEPREFIX": path or prefix(), "WINEDEBUG": "-all"})
    return env


def link_com1(path, device):
    """COM1 of the prefix is `device` (a pseudo-terminal or a link to one)."""
    com1 = os.path.join(path, "dosdevices", "com1")
    if os.path.lexists(com1):
        os.unlink(com1)
    os.symlink(device, com1)
