/*
 * Builds the log tailer's path provider from the controller's paths, looking up the server log's
 * folder at each call.
 */
#include "shared/service_log_paths.h"

#include "service/service_controller.h"

#include <QPointer>

namespace vandril::app {

logs::LogTailer::PathProvider serviceLogPaths(service::ServiceController& controller)
{
    // The provider can outlive the controller: the guard then turns null, and the copied default
    // folder takes over.
    const QPointer<service::ServiceController> guard(&controller);
    const service::ServicePaths paths = controller.paths();
    return logs::LogTailer::standardPaths(
        [guard, dataFolder = paths.defaultDataFolder] {
            return service::ServicePaths::serverLog(guard ? guard->state().dataDirectory : dataFolder);
        },
        paths.standardOutput, paths.standardError);
}

} // namespace vandril::app
