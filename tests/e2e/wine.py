"""Wine for the end-to-end tests of the Windows program: the suite's one
prefix (scripts/wine-prefix.sh makes it once, in the Windows build; every
test reuses it), with the user's shell folders made folders of the prefix,
never links to the home directory where an installer would write; COM ports
of the prefix linked to serial lines of the tests'."""

import os
import subprocess

SOURCE = os.environ.get("HX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
WINDOWS_BUILD = os.environ.get("HX_WINDOWS_BUILD", os.path.join(SOURCE, "build-windows"))
EXE = os.environ.get("HX715UTIL_EXE", os.path.join(WINDOWS_BUILD, "hx715util.exe"))
WINE = os.environ.get("HX_WINE", "wine")
# No Mono or Gecko; no menu entries and icons for the Start menu written to
# the home directory's desktop menus.
DLL_OVERRIDES = "mscoree,mshtml=;winemenubuilder.exe=d"
SHELL_FOLDERS = ("Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos", "Templates")


def prefix():
    """The suite's prefix, made when missing."""
    path = (os.environ.get("WINEPREFIX") or os.environ.get("HX_WINEPREFIX")
            or os.path.join(WINDOWS_BUILD, "wine"))
    subprocess.run(["sh", os.path.join(SOURCE, "scripts", "wine-prefix.sh"), path], check=True,
                   timeout=300)
    own_folders(path)
    return path


def own_folders(path):
    users = os.path.join(path, "drive_c", "users")
    for user in os.listdir(users):
        for folder in SHELL_FOLDERS:
            place = os.path.join(users, user, folder)
            if os.path.islink(place):
                os.unlink(place)
                os.makedirs(place, exist_ok=True)


def wine_settings(path):
    """What Wine is told for a run under the prefix `path`: quiet, and a home
    of the prefix's own, so that nothing of Wine's lands in the user's."""
    home = path + "-home"
    os.makedirs(home, exist_ok=True)
    return {"WINEPREFIX": path, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": DLL_OVERRIDES,
            "HOME": home}


def environment(path):
    """The environment a Windows program runs in under the prefix `path`."""
    env = dict(os.environ)
    env.update(wine_settings(path))
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


PORTS_KEY = "HKLM\\Software\\Wine\\Ports"


def link_port(path, port, device):
    """COM`port` of the prefix is `device` (a pseudo-terminal or a link to one):
    in the registry too, since a Wine server that starts makes the prefix's
    COM links anew from it (and from the machine's own serial ports, which
    would otherwise take COM3 and up)."""
    subprocess.run([WINE, "reg", "add", PORTS_KEY, "/v", "COM%d" % port, "/d", device, "/f"],
                   env=environment(path), check=True, capture_output=True, timeout=120)
    link = os.path.join(path, "dosdevices", "com%d" % port)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(device, link)


def unlink_port(path, port):
    """COM`port` of the prefix is gone again."""
    subprocess.run([WINE, "reg", "delete", PORTS_KEY, "/v", "COM%d" % port, "/f"],
                   env=environment(path), capture_output=True, timeout=120)
    link = os.path.join(path, "dosdevices", "com%d" % port)
    if os.path.lexists(link):
        os.unlink(link)
