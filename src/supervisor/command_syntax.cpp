#include "supervisor/command_syntax.h"

#include "supervisor/command_output.h"

#include <algorithm>

namespace vandril::launchctl {

namespace {

constexpr int kUsageStatus = 64;

} // namespace

int usage()
{
    printErr(QStringLiteral(
        "Usage: launchctl <subcommand> ...\n"
        "Subcommands:\n"
        "\tenable gui/<uid>/<label>       Marks a service as enabled.\n"
        "\tbootstrap gui/<uid> <plist>    Loads a service and starts it when it runs at load.\n"
        "\tkickstart [-k] gui/<uid>/<label>\n"
        "\t                               Starts a loaded service; -k stops a running one first.\n"
        "\tbootout gui/<uid>/<label>      Stops a service and unloads it.\n"
        "\tlist <label>                   Shows a loaded service.\n"
        "\tprint gui/<uid>/<label>        Describes a loaded service.\n"
        "\tload-login-agents              Loads the user's LaunchAgents folder (run at login):\n"
        "\t                               $XDG_DATA_HOME/LaunchAgents, ~/.local/share/LaunchAgents when unset."));
    return kUsageStatus;
}

std::optional<Target> parseTarget(const QString& text, bool withLabel)
{
    const QString prefix = QStringLiteral("gui/");
    if (!text.startsWith(prefix))
        return std::nullopt;
    const QString rest = text.mid(prefix.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (withLabel == (slash < 0))
        return std::nullopt;
    const QString uidText = withLabel ? rest.left(slash) : rest;
    if (uidText.isEmpty() || std::any_of(uidText.cbegin(), uidText.cend(), [](QChar c) { return !c.isDigit(); }))
        return std::nullopt;
    bool ok = false;
    const uint uid = uidText.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    Target target{static_cast<uid_t>(uid), withLabel ? rest.mid(slash + 1) : QString()};
    if (withLabel && target.label.isEmpty())
        return std::nullopt;
    return target;
}

} // namespace vandril::launchctl
