// The serial device on a Windows COM port (\\.\COMn): opened for this program
// alone, the character format and rate set with SetCommState (no flow
// control, DTR and RTS on while open), the port's own settings put back on
// close. Reads are overlapped and return what the port holds; a wait for more
// waits on the pending read (Wine keeps one pending until a character comes)
// or on WaitCommEvent, and ends at its deadline on a high-resolution timer,
// never on the 15.6 ms tick.
// Windows tells line errors per read rather than per character
// (ClearCommError): every character of a read that had one is marked.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial_device.h"
#include "platform/win32/wait_timer.h"

namespace hx {

class Win32Serial : public SerialDevice {
  public:
    Win32Serial() = default;
    ~Win32Serial() override;
    Win32Serial(const Win32Serial&) = delete;
    Win32Serial& operator=(const Win32Serial&) = delete;

    // 0, or an errno value: ENOENT for a port the system does not have,
    // EBUSY for one another program holds.
    int open(const std::string& path, const LineSettings& line) override;
    void close() override;
    bool is_open() const override { return port_ != INVALID_HANDLE_VALUE; }
    bool write_char(uint8_t ch) override;
    bool read_char(RxChar& out, int64_t deadline_us) override;
    // Looks at the keyboard at least every KEY_LOOK_MS while it waits.
    bool read_char_or_key(RxChar& out, int64_t deadline_us, Keyboard& keys,
                          bool& key_waiting) override;
    void discard_input() override;

    static constexpr int KEY_LOOK_MS = 10;
    // How long a close waits for its cancelled waits to end.
    static constexpr DWORD CANCEL_WAIT_MS = 200;
    // How often a port that cannot signal arrivals is looked at.
    static constexpr int64_t POLL_US = 1000;

  private:
    // Wait until the deadline for received characters; false when none came.
    bool fill(int64_t deadline_us, Keyboard* keys, bool* key_waiting);
    // Start the pending read when none is; take what a finished one holds.
    bool read_start();
    enum class Arrival { WAIT_ON, CAME, UNTOLD };
    Arrival arrival(HANDLE& wait_on);
    void read_take(DWORD got);
    uint8_t line_errors();

    HANDLE port_ = INVALID_HANDLE_VALUE;
    DWORD opener_ = 0;  // the thread that opened the port, and starts its waits
    DCB saved_{};
    COMMTIMEOUTS saved_timeouts_{};
    uint8_t char_mask_ = 0x7F;
    OVERLAPPED read_{};
    bool read_pending_ = false;
    uint8_t incoming_[256] = {};
    OVERLAPPED write_{};
    OVERLAPPED event_{};  // WaitCommEvent's, for EV_RXCHAR
    DWORD event_mask_ = 0;
    bool event_pending_ = false;
    WaitTimer timer_;
    RxChar buffer_[512];
    std::size_t head_ = 0;  // next unread character of buffer_
    std::size_t tail_ = 0;  // end of the characters in buffer_
};

}  // namespace hx
