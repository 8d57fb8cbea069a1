"""The technician's keys on the Codeplug Functions screen, for the suites that
read, save and program a radio through them: each step starts and ends on
that screen and waits for its outcome in the message line."""

MENU = "Utility Codeplug Functions Menu"


def open_functions(t):
    """From the main menu to the Codeplug Functions screen."""
    t.press("F3")
    t.wait_for(MENU, row=3)


def read_radio(t):
    t.press("F2")
    t.wait_for("Radio successfully read", row=2)


def save_as(t, name):
    """F5, then `name` typed after the directory the field opens on."""
    t.press("F5")
    t.wait_for("Save File:", row=18)
    t.press("\\" + name, "ENTER")
    t.wait_for("File successfully saved", row=2)
    t.press("F10")
    t.wait_for(MENU, row=3)


def program_radio(t):
    """F4, confirmed with Y."""
    t.press("F4")
    t.wait_for("Please Confirm (Y/N)", row=1)
    t.press("Y")
    t.wait_for("Radio successfully programmed", row=2)
