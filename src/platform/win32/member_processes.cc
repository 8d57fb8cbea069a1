// A fleet's members on Windows: the program started again (CreateProcessW)
// for each, with the member's own arguments, its standard output and error
// into pipes the parent reads as they fill. Members share the parent's
// console, so Ctrl-C, Ctrl-Break and the console's close reach each of them
// from the system itself: nothing is relayed. The parent keeps going through
// a close until every member has ended and the summary is written (Windows
// allows about five seconds), then ends as a single program does.
#include "platform/member_processes.h"

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host_paths.h"
#include "platform/win32/wide.h"

namespace hx {

namespace {

struct Member {
    HANDLE process = nullptr;
    HANDLE out = nullptr;
    HANDLE err = nullptr;
    // A member's C runtime writes "\r\n" for each line end into its pipes;
    // the fleet hands on "\n", as the member meant it (a CR held back until
    // the next byte says whether a line end follows).
    bool out_cr = false;
    bool err_cr = false;
    bool reaped = false;
    int status = MEMBER_NOT_OURS;
};

// What the fleet's console control handler reaches. Program-wide because the
// handler runs in a thread of its own that the system starts, and can reach
// nothing else; a process runs one fleet.
struct FleetEnding {
    volatile LONG ending = 0;  // a close, log-off or shut-down came
    HANDLE done = nullptr;     // set once the summary is written
};
constinit FleetEnding fleet;

BOOL WINAPI on_fleet_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return TRUE;  // each member has it too, and ignores it as its break trap does
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        InterlockedExchange(&fleet.ending, 1);
        if (fleet.done != nullptr) WaitForSingleObject(fleet.done, 4500);
        return TRUE;
    default:
        return FALSE;
    }
}

// One argument as CreateProcessW's command line must have it for the C
// runtime to hand it back unchanged: quoted, with backslashes before a quote
// doubled.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

std::string last_error_text() {
    const DWORD error = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string shown = text ? utf8_from_wide(text) : "error " + std::to_string(error);
    if (text) LocalFree(text);
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r' || shown.back() == ' '))
        shown.pop_back();
    return shown;
}

bool member_start(const MemberHooks& hooks, std::size_t index, const std::wstring& program,
                  Member& m) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
    if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return false;
    if (!CreatePipe(&err_read, &err_write, &inherit, 0)) {
        CloseHandle(out_read);
        CloseHandle(out_write);
        return false;
    }
    // Only the write ends go to the member.
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

    std::wstring command = quoted(program);
    for (const std::string& arg : hooks.arguments(hooks.context, index)) {
        command += L" " + quoted(wide_from_utf8(arg));
    }
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = out_write;
    start.hStdError = err_write;
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &start, &info);
    const std::string why = started ? std::string() : last_error_text();
    CloseHandle(out_write);
    CloseHandle(err_write);
    if (!started) {
        CloseHandle(out_read);
        CloseHandle(err_read);
        hooks.not_started(hooks.context, index, why);
        return false;
    }
    CloseHandle(info.hThread);
    m.process = info.hProcess;
    m.out = out_read;
    m.err = err_read;
    return true;
}

// The bytes with every CR before an LF left out.
std::string line_ends_as_meant(const char* bytes, std::size_t size, bool& cr_held) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (cr_held && c != '\n') out += '\r';
        cr_held = c == '\r';
        if (!cr_held) out += c;
    }
    return out;
}

// What the member's pipe holds now; at its end, the end of that output.
// True when something was read.
bool drain(const MemberHooks& hooks, std::size_t index, HANDLE& pipe, bool to_error,
           bool& cr_held) {
    if (pipe == nullptr) return false;
    bool read_some = false;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) break;
        if (available == 0) return read_some;
        char buffer[4096];
        DWORD got = 0;
        const DWORD asked = available < sizeof buffer ? available : sizeof buffer;
        if (!ReadFile(pipe, buffer, asked, &got, nullptr) || got == 0) break;
        const std::string meant = line_ends_as_meant(buffer, got, cr_held);
        hooks.output(hooks.context, index, meant.data(), meant.size(), to_error, false);
        read_some = true;
    }
    // The member has closed its end (it ended): what was left is handed on.
    if (cr_held) hooks.output(hooks.context, index, "\r", 1, to_error, false);
    cr_held = false;
    hooks.output(hooks.context, index, nullptr, 0, to_error, true);
    CloseHandle(pipe);
    pipe = nullptr;
    return true;
}

void reap(Member& m) {
    if (m.out != nullptr || m.err != nullptr) return;
    if (WaitForSingleObject(m.process, 0) != WAIT_OBJECT_0) return;
    DWORD code = 0;
    m.status = GetExitCodeProcess(m.process, &code) ? member_exit_status(static_cast<int>(code))
                                                     : MEMBER_NOT_OURS;
    CloseHandle(m.process);
    m.process = nullptr;
    m.reaped = true;
}

}  // namespace

bool members_run(std::size_t count, const MemberHooks& hooks, MembersOutcome& outcome) {
    const std::wstring program = wide_from_utf8(host_program_path());
    if (program.empty()) {
        outcome.error = "the program's own file is not known";
        return true;
    }
    fleet.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    fleet.ending = 0;
    SetConsoleCtrlHandler(on_fleet_event, TRUE);
    std::fflush(nullptr);
    std::vector<Member> members(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!member_start(hooks, i, program, members[i])) members[i].reaped = true;
    }
    for (;;) {
        bool running = false;
        bool read_some = false;
        for (std::size_t i = 0; i < count; ++i) {
            Member& m = members[i];
            if (m.reaped) continue;
            read_some = drain(hooks, i, m.out, false, m.out_cr) || read_some;
            read_some = drain(hooks, i, m.err, true, m.err_cr) || read_some;
            reap(m);
            running = running || !m.reaped;
        }
        if (hooks.round_over) hooks.round_over(hooks.context);
        if (!running) break;
        // Pipes cannot be waited on: look again soon, or at once after output.
        if (!read_some) Sleep(2);
    }
    for (const Member& m : members) outcome.statuses.push_back(m.status);
    outcome.ending_signal = fleet.ending ? SIGTERM : 0;
    return true;
}

int member_exit_status(int wait_status) { return wait_status; }

std::string signal_short_name(int signal) {
    switch (signal) {
    case SIGINT:
        return "INT";
    case SIGTERM:
        return "TERM";
    case SIGABRT:
        return "ABRT";
    case SIGSEGV:
        return "SEGV";
    case SIGILL:
        return "ILL";
    case SIGFPE:
        return "FPE";
    default:
        return {};
    }
}

void end_as_signal(int signal) {
    std::fflush(nullptr);
    if (fleet.done != nullptr) SetEvent(fleet.done);
    ExitProcess(static_cast<UINT>(128 + signal));
}

}  // namespace hx
