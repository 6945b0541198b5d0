/*
 * Turns the command line, minus the program's own name, into one runCommand call whose result
 * becomes the exit code.
 */
#include "supervisor/commands.h"

#include <QFile>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    vandril::launchctl::SystemSupervisorClock clock;
    return vandril::launchctl::runCommand(arguments, vandril::launchctl::Timing::fromEnvironment(), clock);
}
