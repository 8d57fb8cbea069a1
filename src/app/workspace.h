// What the program's screens work on, owned by the program for its whole run
// and handed to each screen by the main menu: the working codeplug and the
// bus message buffer. reset() puts everything back as at start-up.
#pragma once

#include "busmon/bus_monitor.h"
#include "codeplug/codeplug_image.h"
#include "link/bus_message.h"

namespace hx {

struct Workspace {
    WorkingCodeplug codeplug;
    BusMessage bus;
    RecallMessage recall;

    void reset() {
        codeplug.reset();
        bus.reset();
        recall.reset();
    }
};

}  // namespace hx
