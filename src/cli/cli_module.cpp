// The service's commands as a module of the bundle: the command executable
// loads it only for the commands that need the service, so that formatting a
// log file never loads the session bus's or the property lists' libraries.
#include "cli/cli_main.h"

extern "C" __attribute__((visibility("default"))) int vandril_run_service_command(const vandril::app::CommandLine* command)
{
    return vandril::app::runCommand(*command);
}
