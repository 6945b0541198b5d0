// `vandril-companion`: the command line runs here, without widgets or the
// web engine; with no arguments the process becomes the tray application.
#include "cli/cli_front.h"
#include "platform/bundle_exec.h"

int main(int argc, char** argv)
{
    // Any argument makes this a command-line run, which needs no display.
    if (argc > 1)
        return vandril::app::runCommandLineFront(argc, argv);
    // The tray's executable is in the bundle's libexec, beside this bin.
    return vandril::platform::execInBundle("libexec/vandril-companion", argv);
}
