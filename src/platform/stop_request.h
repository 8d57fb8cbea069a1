// A run that goes on until it is told to stop (the production line of
// --repeat) is told so by SIGINT (Ctrl-C) and, while it only waits, by
// SIGTERM: their handlers only note the signal, and the run looks between its
// steps. While a radio is worked on, SIGTERM goes back to the handler it had
// (the program's own end, which brings the bus back first). Nothing here
// ends the program.
#pragma once

namespace hx {

// SIGINT noted from now on; SIGTERM noted too with `terminate_too`, else
// given back to the handler it had before the first call. The change is
// made with both signals held, so none is lost between the two handlers.
void stop_request_watch(bool terminate_too);
// Both signals back as they were before the first stop_request_watch.
void stop_request_end();
// The first signal noted (SIGINT or SIGTERM), 0 while none was.
int stop_requested();
// No signal noted (for tests, and a new run).
void stop_request_reset();

}  // namespace hx
