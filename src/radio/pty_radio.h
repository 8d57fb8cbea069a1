// The emulated radio on a pseudo-terminal, in real time: the utility opens the
// pty's slave end as its serial port, and this front plays the line behind it.
// Every character the utility writes goes on the simulated line at the rate
// the utility set on the pty (a pty carries the rate but not the character
// format, which is the bus's 7E1), takes its ten bit-times there, comes back as its
// echo and reaches the radio garbled when the rates differ; what the line
// delivers to the utility is written back as a tty driver would hand it over
// (parity errors marked, ignored or nulled as the utility's settings ask).
// It may also play the USB serial adapter most shops reach the radio through
// (adapter_delay.h): the utility's characters then go on the line a latency
// after they arrived, and what the line delivers reaches the utility in
// bursts, one write each. It waits in ppoll() until the next thing on the
// line or in the adapter is due; it never spins.
// The pty runs in packet mode, so a change of the utility's settings wakes it
// rather than being looked for on every pass. The memory file is written once
// a burst of memory writes has ended: before the answer to the next request
// that writes nothing, when the utility's port is reopened or closed, after a
// quiet while, and on exit.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial_device.h"
#include "radio/adapter_delay.h"
#include "radio/bus_line.h"
#include "radio/radio_model.h"

namespace hx {

// A burst of memory writes that no request follows is written to the memory
// file after this long without another write.
constexpr int64_t MEMORY_SAVE_IDLE_NS = 500'000'000;

// The line settings a termios structure describes; baud 0 for a hung-up line
// (B0) or a rate that has no number here.
LineSettings pty_line_settings(const termios& t);

// The bytes a tty driver hands its reader for one received character, under
// the reader's termios input flags (INPCK, IGNPAR, PARMRK, ISTRIP). When the
// line discipline passes bytes through untouched (EXTPROC), `raw` is true and
// a plain 0xFF is doubled here as PARMRK requires; otherwise the line
// discipline doubles it itself.
std::vector<uint8_t> pty_deliver(const RxChar& c, const termios& t, bool raw);

class PtyRadio {
  public:
    explicit PtyRadio(RadioModel& radio);
    ~PtyRadio();
    PtyRadio(const PtyRadio&) = delete;
    PtyRadio& operator=(const PtyRadio&) = delete;

    // Opens the pty pair and makes link_path a symbolic link to its slave (an
    // old symbolic link there is replaced, anything else is left alone and is
    // an error). 0 on success, else an errno value with a message in err.
    int open(const std::string& link_path, std::string& err);
    const std::string& slave_path() const { return slave_path_; }

    // Keep the memory in this raw image file: written at the end of every
    // burst of memory writes (see above).
    void keep_memory_in(const std::string& path) { memory_path_ = path; }
    // Every character on the line to stderr.
    void trace(bool on) { trace_ = on; }
    // Plays a USB serial adapter of this latency between the utility and the
    // line (0, the default: none). Set before run().
    void set_latency_ns(int64_t ns) { adapter_.set_latency_ns(ns); }

    // Runs until *stop is set. The signals that set it are to be blocked by the
    // caller; they are let through only while waiting (wait_mask), so none is
    // missed between a check and a wait. 0, or an errno value on a fatal error.
    int run(const volatile sig_atomic_t* stop, const sigset_t* wait_mask);

    // Removes the link if it still points to this pty. Also done on destruction.
    void remove_link();

    // Writes the memory file now if a write is pending; false on failure.
    bool save_memory();

  private:
    int64_t now_ns() const;
    void save_memory_once();
    void refresh_settings();
    bool settings_announced() const;
    void take_status(uint8_t status);
    bool read_master();
    int64_t transmitter_ready_ns() const;
    bool take_input(int64_t now_ns);
    bool delayed() const { return adapter_.latency_ns() > 0; }
    bool adapter_has_room() const;
    void read_into_adapter(int64_t now_ns);
    void feed_line_from_adapter(int64_t now_ns);
    int64_t adapter_ready_ns() const;
    void hand_over(int64_t now_ns);
    void deliver(const RxChar& c, std::vector<uint8_t>& out);
    void trace_new_events();
    void peer_closed();

    RadioModel& radio_;
    BusLine line_;
    AdapterDelay adapter_;
    std::vector<RxChar> burst_;  // the burst being handed over
    std::vector<uint8_t> out_;   // ... as the bytes written to the master
    int master_ = -1;
    int keeper_ = -1;  // our own hold on the slave, so the master never sees a hang-up
    int closes_ = -1;  // inotify: a program closed the slave (or ended holding it)
    std::string slave_path_;
    std::string link_path_;
    std::string memory_path_;
    bool memory_dirty_ = false;
    bool save_failed_ = false;  // the last save failed: reported, not retried until a new write
    bool wrote_in_request_ = false;  // the request being dealt with wrote memory
    bool save_after_echo_ = false;   // a request ended a burst: save once its echo is out
    int64_t last_write_ns_ = 0;
    bool readable_ = true;   // the last wait saw something to read on the master
    bool has_held_ = false;  // held_ is a character read and not yet on the line
    uint8_t held_ = 0;
    bool trace_ = false;
    termios tio_{};         // the utility's settings, as read last
    int64_t start_ns_ = 0;  // the open, on the monotonic clock: the line's time 0
};

}  // namespace hx
