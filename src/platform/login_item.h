#pragma once

#include "platform/result.h"

#include <QString>

namespace vandril::platform {

// Whether the application starts when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual Result<void> registerItem() = 0;
    virtual Result<void> unregisterItem() = 0;
};

// An XDG autostart entry in `autostartFolder` (Folders::autostart) that runs
// `executable`.
class XdgAutostartLoginItem final : public LoginItem {
public:
    XdgAutostartLoginItem(QString autostartFolder, QString executable);
    [[nodiscard]] QString entryPath() const;

    Result<void> registerItem() override;
    Result<void> unregisterItem() override;

private:
    QString m_folder;
    QString m_executable;
};

} // namespace vandril::platform
