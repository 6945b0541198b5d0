/*
 * Looks up each diagnostic tool by name in a list of folders and keeps the path of the first
 * executable found. The fixed system folders and a caller's own list go through the same search.
 */
#include "platform/diagnostic_tools.h"

#include "platform/files.h"

namespace vandril::platform {

namespace {

// The order of the folders decides: with a copy in both /usr/sbin and /usr/bin, find() gives the
// one in /usr/sbin.
QString firstExecutable(const QStringList& folders, const QString& name)
{
    for (const QString& folder : folders) {
        const QString candidate = folder + QLatin1Char('/') + name;
        if (files::isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

} // namespace

DiagnosticTools DiagnosticTools::find()
{
    return findIn({QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"),
                   QStringLiteral("/bin")});
}

DiagnosticTools DiagnosticTools::findIn(const QStringList& folders)
{
    DiagnosticTools tools;
    tools.lsof = firstExecutable(folders, QStringLiteral("lsof"));
    tools.ss = firstExecutable(folders, QStringLiteral("ss"));
    tools.ufw = firstExecutable(folders, QStringLiteral("ufw"));
    tools.nft = firstExecutable(folders, QStringLiteral("nft"));
    tools.iptables = firstExecutable(folders, QStringLiteral("iptables"));
    tools.journalctl = firstExecutable(folders, QStringLiteral("journalctl"));
    return tools;
}

} // namespace vandril::platform
