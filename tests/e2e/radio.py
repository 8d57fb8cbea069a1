"""The emulated radio for end-to-end tests: hx715-radio on a link in a scratch
directory, with a configuration file there that points the utility at it."""

import os
import signal
import subprocess
import time

RADIO = os.environ.get("HX715_RADIO", "build/hx715-radio")
MEMORY_SIZE = 65536
CODEPLUG_BASE = 0xB600
CODEPLUG_SIZE = 512


class Radio:
    def __init__(self, workdir, *options, codeplug=None, pass_byte=0x2A, link=None):
        """With `codeplug`, the radio's memory file holds it and the pass byte
        before the radio starts; with `link`, the radio's line is there (one
        radio after another on the same cable) rather than in `workdir`."""
        self.workdir = workdir
        os.makedirs(workdir, exist_ok=True)
        self.link = link or os.path.join(workdir, "radio-link")
        self.memory = os.path.join(workdir, "radio-memory.bin")
        if codeplug is not None:
            with open(self.memory, "wb") as f:
                f.write(memory_image(codeplug, pass_byte))
        self.log_path = os.path.join(workdir, "radio.log")
        if os.path.lexists(self.link):
            os.unlink(self.link)
        write_configuration(workdir, self.link)
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(
            [RADIO, "--link", self.link, "--memory", self.memory, "--trace", "--realtime"]
            + list(options),
            stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + 20
        while not os.path.islink(self.link):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("hx715-radio did not start:\n" + self.log_text())
            time.sleep(0.05)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def log_text(self):
        self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("latin-1")

    def codeplug(self):
        """The 512 codeplug bytes as the radio's memory file holds them."""
        with open(self.memory, "rb") as f:
            data = f.read()
        assert len(data) == MEMORY_SIZE, len(data)
        return data[CODEPLUG_BASE:CODEPLUG_BASE + CODEPLUG_SIZE]


def write_configuration(directory, device):
    """The utility's configuration file in `directory`, naming its serial line."""
    with open(os.path.join(directory, "K7Q_UTIL.CFG"), "w") as cfg:
        cfg.write("serial_device %s\n" % device)


def srec_file(codeplug):
    """A codeplug file as the utility writes it: header, 32 data records, end."""
    lines = ["S00600004844521B"]
    for offset in range(0, CODEPLUG_SIZE, 16):
        address = CODEPLUG_BASE + offset
        data = codeplug[offset:offset + 16]
        total = 0x13 + (address >> 8) + (address & 0xFF) + sum(data)
        lines.append("S113%04X%s%02X" % (address, "".join("%02X" % b for b in data),
                                         0xFF - (total & 0xFF)))
    lines.append("S9030000FC")
    return "".join(line + "\r\n" for line in lines)


def srec_bytes(text):
    """The codeplug bytes of a file in that form."""
    image = bytearray(CODEPLUG_SIZE)
    for line in text.splitlines():
        if not line.startswith("S1"):
            continue
        count = int(line[2:4], 16)
        address = int(line[4:8], 16)
        for k in range(count - 3):
            if CODEPLUG_BASE <= address + k < CODEPLUG_BASE + CODEPLUG_SIZE:
                image[address + k - CODEPLUG_BASE] = int(line[8 + 2 * k:10 + 2 * k], 16)
    return bytes(image)


REGIONS = ((0x000, 0x011), (0x012, 0x03F), (0x040, 0x1FF))  # data from, checksum cell


def with_checksums(codeplug):
    """The codeplug with its three checksum cells made right."""
    image = bytearray(codeplug)
    for first, checksum_cell in REGIONS:
        image[checksum_cell] = (-sum(image[first:checksum_cell])) & 0xFF
    return bytes(image)


def memory_image(codeplug, pass_byte=0x2A):
    """A whole radio memory holding the codeplug and the pass byte."""
    memory = bytearray(MEMORY_SIZE)
    memory[CODEPLUG_BASE:CODEPLUG_BASE + CODEPLUG_SIZE] = codeplug
    memory[0xFFBF] = pass_byte
    return bytes(memory)


def dos_path(host_path):
    """A host directory as the utility names it: drive C: is the root."""
    return "C:" + os.path.abspath(host_path).upper().replace("/", "\\")
