// What the program's screens work on, owned by the program for its whole run
// and handed to each screen by the main menu: the bus session (the port and
// the link), the working codeplug, the file dialogs' state and the codeplug
// file's, the bus message buffer, the simulators' auto key release and the
// monitor's copy of the last message sent, the help viewer that F1 opens, and
// the settings the configuration and the options filled, which the program's
// unattended runs work on too. reset() puts everything but the bus session,
// the help viewer and the settings back as at start-up.
#pragma once

#include "busmon/bus_monitor.h"
#include "codeplug/codeplug_image.h"
#include "codeplug/srec.h"
#include "config/settings.h"
#include "files/files_state.h"
#include "help/help.h"
#include "link/bus_message.h"
#include "link/bus_session.h"
#include "sim/sim_keys.h"

namespace hx {

struct Workspace {
    BusSession bus_session;
    Settings settings;
    WorkingCodeplug codeplug;
    FileDialogState files;
    SrecState srec;
    BusMessage bus;
    SimSettings sim;
    BusMessage recall;  // the monitor's recall copy
    HelpViewer help;

    void reset() {
        codeplug.reset();
        files.reset();
        srec.reset();
        bus.reset();
        sim.reset();
        recall.reset();
    }
};

}  // namespace hx
