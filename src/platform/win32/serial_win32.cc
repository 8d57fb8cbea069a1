#include "platform/win32/serial_win32.h"

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/win32/wide.h"

namespace hx {

namespace {

BYTE parity_of(int parity) {
    switch (parity) {
    case 1:
        return ODDPARITY;
    case 2:
        return EVENPARITY;
    default:
        return NOPARITY;
    }
}

// The port's open error as the program's messages speak of it: a port
// another program has open is busy, not forbidden.
int open_error(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EBUSY;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    default:
        return errno_from_win32(error);
    }
}

}  // namespace

Win32Serial::~Win32Serial() { close(); }

int Win32Serial::open(const std::string& path, const LineSettings& line) {
    close();
    const HANDLE h = CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) return open_error(GetLastError());

    DCB saved{};
    saved.DCBlength = sizeof saved;
    COMMTIMEOUTS saved_timeouts{};
    if (!GetCommState(h, &saved) || !GetCommTimeouts(h, &saved_timeouts)) {
        const int err = errno_from_win32(GetLastError());
        CloseHandle(h);
        return err == EIO ? ENOTTY : err;  // not a serial port at all
    }
    DCB dcb = saved;
    dcb.BaudRate = static_cast<DWORD>(line.baud);
    dcb.ByteSize = static_cast<BYTE>(line.data_bits);
    dcb.Parity = parity_of(line.parity);
    dcb.StopBits = line.stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = line.parity != 0;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    // A read returns at once with what the port holds (Windows), or stays
    // pending until a character comes (Wine); waits end at their own
    // deadline, on the timer.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 1000;
    // Wine on a pseudo-terminal refuses settings the line already holds (as
    // its C library's tcsetattr does), and reads back 8 bits without parity
    // whatever was set: the rate must hold. The character format is not
    // checked; only the data bits matter, which reads and writes keep to
    // themselves.
    SetCommState(h, &dcb);
    DCB got{};
    got.DCBlength = sizeof got;
    const bool holds = GetCommState(h, &got) && got.BaudRate == dcb.BaudRate;
    if (!holds || !SetCommTimeouts(h, &timeouts) || !SetCommMask(h, EV_RXCHAR)) {
        SetCommState(h, &saved);
        CloseHandle(h);
        return EINVAL;
    }
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    EscapeCommFunction(h, SETDTR);
    EscapeCommFunction(h, SETRTS);

    port_ = h;
    opener_ = GetCurrentThreadId();
    saved_ = saved;
    saved_timeouts_ = saved_timeouts;
    char_mask_ = static_cast<uint8_t>((1u << line.data_bits) - 1);
    head_ = tail_ = 0;
    read_ = OVERLAPPED{};
    read_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    write_ = OVERLAPPED{};
    write_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    event_ = OVERLAPPED{};
    event_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    read_pending_ = false;
    event_pending_ = false;
    if (read_.hEvent == nullptr || write_.hEvent == nullptr || event_.hEvent == nullptr) {
        const int err = errno_from_win32(GetLastError());
        close();
        return err;
    }
    return 0;
}

void Win32Serial::close() {
    if (port_ == INVALID_HANDLE_VALUE) return;
    if (read_pending_ || event_pending_) {
        // The waits were started by the thread that opened the port; the
        // console control handler's thread may close it too. (Wine is slow
        // to cancel another thread's read: CancelIoEx only then.) The
        // cancelled waits are waited for, but never for long.
        if (GetCurrentThreadId() == opener_) {
            CancelIo(port_);
        } else {
            CancelIoEx(port_, nullptr);
        }
        DWORD ignored = 0;
        for (OVERLAPPED* waiting : {read_pending_ ? &read_ : nullptr,
                                    event_pending_ ? &event_ : nullptr}) {
            if (waiting != nullptr && WaitForSingleObject(waiting->hEvent, CANCEL_WAIT_MS) ==
                                          WAIT_OBJECT_0) {
                GetOverlappedResult(port_, waiting, &ignored, FALSE);
            }
        }
        read_pending_ = false;
        event_pending_ = false;
    }
    EscapeCommFunction(port_, CLRDTR);
    EscapeCommFunction(port_, CLRRTS);
    SetCommState(port_, &saved_);
    SetCommTimeouts(port_, &saved_timeouts_);
    CloseHandle(port_);
    port_ = INVALID_HANDLE_VALUE;
    for (HANDLE* event : {&read_.hEvent, &write_.hEvent, &event_.hEvent}) {
        if (*event != nullptr) CloseHandle(*event);
        *event = nullptr;
    }
    head_ = tail_ = 0;
}

bool Win32Serial::write_char(uint8_t ch) {
    if (port_ == INVALID_HANDLE_VALUE) return false;
    const uint8_t c = ch & char_mask_;  // a UART sends only the data bits
    DWORD written = 0;
    ResetEvent(write_.hEvent);
    if (!WriteFile(port_, &c, 1, &written, &write_)) {
        if (GetLastError() != ERROR_IO_PENDING) return false;
        if (!GetOverlappedResult(port_, &write_, &written, TRUE)) return false;
    }
    return written == 1;
}

uint8_t Win32Serial::line_errors() {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(port_, &errors, &status)) return 0;
    uint8_t marks = 0;
    if (errors & CE_RXPARITY) marks |= RX_PARITY;
    if (errors & CE_FRAME) marks |= RX_FRAMING;
    if (errors & (CE_OVERRUN | CE_RXOVER)) marks |= RX_OVERRUN;
    return marks;
}

void Win32Serial::read_take(DWORD got) {
    if (got == 0) return;
    if (head_ > 0) {
        std::move(buffer_ + head_, buffer_ + tail_, buffer_);
        tail_ -= head_;
        head_ = 0;
    }
    const uint8_t errors = line_errors();
    for (DWORD i = 0; i < got && tail_ < std::size(buffer_); ++i) {
        buffer_[tail_++] = RxChar{static_cast<uint8_t>(incoming_[i] & char_mask_), errors};
    }
}

bool Win32Serial::read_start() {
    if (read_pending_) return true;
    ResetEvent(read_.hEvent);
    DWORD got = 0;
    const DWORD room = static_cast<DWORD>(
        std::min<std::size_t>(sizeof incoming_, std::size(buffer_) - (tail_ - head_)));
    if (room == 0) return true;
    if (ReadFile(port_, incoming_, room, &got, &read_)) {
        read_take(got);
        return true;
    }
    if (GetLastError() != ERROR_IO_PENDING) return false;
    // Pending: finished at once after all (Windows), or when a character
    // comes (Wine).
    if (WaitForSingleObject(read_.hEvent, 0) == WAIT_OBJECT_0) {
        if (GetOverlappedResult(port_, &read_, &got, FALSE)) read_take(got);
        return true;
    }
    read_pending_ = true;
    return true;
}

// What to wait on when nothing came: the pending read where there is one,
// else a character's arrival (WaitCommEvent); CAME when one has come
// already, UNTOLD when the port cannot tell.
Win32Serial::Arrival Win32Serial::arrival(HANDLE& wait_on) {
    if (read_pending_) {
        wait_on = read_.hEvent;
        return Arrival::WAIT_ON;
    }
    if (!event_pending_) {
        ResetEvent(event_.hEvent);
        event_mask_ = 0;
        if (WaitCommEvent(port_, &event_mask_, &event_)) return Arrival::CAME;
        if (GetLastError() != ERROR_IO_PENDING) return Arrival::UNTOLD;
        event_pending_ = true;
    }
    wait_on = event_.hEvent;
    return Arrival::WAIT_ON;
}

bool Win32Serial::fill(int64_t deadline_us, Keyboard* keys, bool* key_waiting) {
    Clock& clock = platform_clock();
    for (;;) {
        const std::size_t before = tail_ - head_;
        if (!read_start()) {
            // The device failed: nothing will come, but the wait lasts.
            clock.sleep_until_us(deadline_us);
            return false;
        }
        if (tail_ - head_ > before) return true;
        if (keys && keys->waiting()) {
            *key_waiting = true;
            return false;
        }
        const int64_t left = deadline_us - clock.now_us();
        if (left <= 0) return false;
        HANDLE come = nullptr;
        const Arrival how = arrival(come);
        if (how == Arrival::CAME) continue;  // a character is there: read it
        const int64_t slice = keys ? std::min<int64_t>(left, KEY_LOOK_MS * 1000) : left;
        if (how == Arrival::UNTOLD) {
            // Nothing to wait on: look again after a while, never at once.
            timer_.sleep(std::min<int64_t>(slice, POLL_US));
            continue;
        }
        HANDLE waits[2] = {come, timer_.handle()};
        DWORD r;
        if (timer_.arm(slice)) {
            r = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        } else {
            r = WaitForSingleObject(come, static_cast<DWORD>((slice + 999) / 1000));
        }
        if (r != WAIT_OBJECT_0) continue;
        DWORD got = 0;
        if (come == read_.hEvent) {
            read_pending_ = false;
            if (GetOverlappedResult(port_, &read_, &got, FALSE)) read_take(got);
            if (tail_ - head_ > before) return true;
        } else {
            event_pending_ = false;
            GetOverlappedResult(port_, &event_, &got, FALSE);
        }
    }
}

bool Win32Serial::read_char(RxChar& out, int64_t deadline_us) {
    if (port_ == INVALID_HANDLE_VALUE) return false;
    for (;;) {
        if (head_ < tail_) {
            out = buffer_[head_++];
            return true;
        }
        if (!fill(deadline_us, nullptr, nullptr)) return false;
    }
}

bool Win32Serial::read_char_or_key(RxChar& out, int64_t deadline_us, Keyboard& keys,
                                   bool& key_waiting) {
    key_waiting = false;
    if (port_ == INVALID_HANDLE_VALUE) {
        return SerialDevice::read_char_or_key(out, deadline_us, keys, key_waiting);
    }
    for (;;) {
        if (head_ < tail_) {
            out = buffer_[head_++];
            return true;
        }
        if (!fill(deadline_us, &keys, &key_waiting)) return false;
    }
}

void Win32Serial::discard_input() {
    if (port_ == INVALID_HANDLE_VALUE) return;
    head_ = tail_ = 0;
    // A read that has finished meanwhile holds characters to drop too; one
    // still pending stays, for what comes next.
    if (read_pending_ && WaitForSingleObject(read_.hEvent, 0) == WAIT_OBJECT_0) {
        DWORD got = 0;
        read_pending_ = false;
        GetOverlappedResult(port_, &read_, &got, FALSE);
    }
    PurgeComm(port_, PURGE_RXCLEAR);
    ClearCommError(port_, nullptr, nullptr);
}

}  // namespace hx
