#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace vandril::platform {

// Shows files in the user's file manager, selected.
class FileManager {
public:
    virtual ~FileManager() = default;
    virtual void reveal(const QString& path) = 0;
};

// Asks the desktop's file manager over D-Bus (org.freedesktop.FileManager1
// ShowItems); when none answers, opens the containing folder instead.
class DesktopFileManager final : public FileManager {
public:
    using UrlOpener = std::function<bool(const QUrl&)>;
    // `openFolder` defaults to the desktop's handler for the folder.
    explicit DesktopFileManager(UrlOpener openFolder = {});
    void reveal(const QString& path) override;

private:
    UrlOpener m_openFolder;
};

} // namespace vandril::platform
