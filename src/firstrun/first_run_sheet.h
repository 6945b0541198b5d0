#pragma once

#include "firstrun/first_run_view.h"

#include <QIcon>
#include <QString>

class QDialog;
class QWidget;

namespace vandril::firstrun {

struct FirstRunSheetContent {
    bool serverReady = false;
    QString serverAddress;
    QIcon menuBarIcon;
    // The icon is in the tray now, not the panel in its window.
    bool trayShown = true;
    // A border of its own and no title bar (see app::drawsOwnFrame): the
    // toolkit's would offer to minimise and maximise it.
    bool ownFrame = false;
};

// The sheet on `window`, made now and attached one turn later, and only to a
// window still there to see. It has no close control: its buttons end it;
// "Got It" closes it and then runs `actions.dismiss`. Null without a window.
[[nodiscard]] QDialog* attachFirstRunSheet(QWidget* window, const FirstRunSheetContent& content,
                                           FirstRunViewActions actions);

} // namespace vandril::firstrun
