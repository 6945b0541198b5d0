#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace vandril::updates {

// One release listed in the update feed (an RSS document, one <item> per
// release; see docs/update-feed.md).
struct AppcastItem {
    QString title;
    QString version;      // the build, compared with CFBundleVersion
    QString shortVersion; // shown to the user; falls back to `version`
    QUrl link;            // release page or download, http(s) only; may be empty
};

// The release with the highest `version`. Items without a version are
// skipped; a feed that does not parse or lists no version is an error.
[[nodiscard]] Result<AppcastItem> newestAppcastItem(const QByteArray& xml);

// Dotted version comparison: numeric parts as numbers, other parts as text,
// missing parts as 0. Negative, zero or positive like strcmp.
[[nodiscard]] int compareVersions(const QString& left, const QString& right);

} // namespace vandril::updates
