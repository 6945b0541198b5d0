#include "shared/translations.h"

#include "platform/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

#include <utility>

namespace vandril::app {

namespace {

// Far above any catalogue of ours or Qt's; a bigger file is not one.
constexpr qint64 kMaxTranslationBytes = 16 * 1024 * 1024;

const QLatin1StringView kSourceLanguage("en");

// QTranslator reads the catalogue in place: the bytes live as long as it.
class OwnedTranslator final : public QTranslator {
public:
    OwnedTranslator(QByteArray bytes, QObject* parent)
        : QTranslator(parent)
        , m_bytes(std::move(bytes))
    {
    }

    bool loadOwnBytes() { return load(reinterpret_cast<const uchar*>(m_bytes.constData()), int(m_bytes.size())); }

private:
    QByteArray m_bytes;
};

// The languages a folder serves, from the names of the files in it.
QStringList languagesIn(const QString& folder, const QString& baseName)
{
    const QString prefix = baseName + u'_';
    QStringList languages;
    const QStringList names = QDir(folder).entryList({prefix + QStringLiteral("*.qm")}, QDir::Files);
    for (const QString& name : names)
        languages << name.mid(prefix.size(), name.size() - prefix.size() - 3);
    return languages;
}

QString catalogueFile(const QString& folder, const QString& baseName, const QString& language)
{
    return folder + u'/' + baseName + u'_' + language + QStringLiteral(".qm");
}

} // namespace

QStringList translationFolders(const QString& bundlePath, const QStringList& dataFolders)
{
    const QLatin1StringView tail("/vandril-companion/translations");
    QStringList folders{bundlePath + QStringLiteral("/share") + tail};
    for (const QString& data : dataFolders) {
        if (QDir::isAbsolutePath(data))
            folders << QDir::cleanPath(data) + tail;
    }
    folders.removeDuplicates();
    return folders;
}

QString chooseLanguage(const QStringList& uiLanguages, const QStringList& available)
{
    for (const QString& wanted : uiLanguages) {
        QString name = wanted;
        name.replace(u'-', u'_');
        while (!name.isEmpty()) {
            for (const QString& served : available) {
                if (served.compare(name, Qt::CaseInsensitive) == 0)
                    return served;
            }
            if (name.compare(kSourceLanguage, Qt::CaseInsensitive) == 0)
                return {};
            const qsizetype cut = name.lastIndexOf(u'_');
            name.truncate(cut < 0 ? 0 : cut);
        }
    }
    return {};
}

QString chooseQtLanguage(const QStringList& uiLanguages, const QString& chosen, const QStringList& qtAvailable)
{
    for (const QString& wanted : uiLanguages) {
        const QString name = QString(wanted).replace(u'-', u'_');
        const bool sameLanguage =
            name.compare(chosen, Qt::CaseInsensitive) == 0 || name.startsWith(chosen + u'_', Qt::CaseInsensitive);
        if (!sameLanguage)
            continue;
        const QString served = chooseLanguage({wanted}, qtAvailable);
        if (!served.isEmpty())
            return served;
    }
    return chooseLanguage({chosen}, qtAvailable);
}

QTranslator* installTranslationFile(QCoreApplication& application, const QString& path)
{
    Result<QByteArray> bytes = platform::files::readProtectedFile(path, kMaxTranslationBytes);
    if (!bytes) {
        qWarning("translations: %s", qUtf8Printable(bytes.error().message));
        return nullptr;
    }
    auto* translator = new OwnedTranslator(std::move(bytes.value()), &application);
    if (!translator->loadOwnBytes()) {
        qWarning("translations: %s is not a translation file", qUtf8Printable(path));
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

InstalledTranslations installTranslations(QCoreApplication& application, const QString& bundlePath,
                                          const QStringList& qtCatalogues)
{
    const QString baseName = QString::fromLatin1(kTranslationBaseName);
    const QStringList folders =
        translationFolders(bundlePath, QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
    // The first folder that has a language is the one it is loaded from.
    QStringList available;
    QStringList availableFrom;
    for (const QString& folder : folders) {
        for (const QString& language : languagesIn(folder, baseName)) {
            if (!available.contains(language)) {
                available << language;
                availableFrom << folder;
            }
        }
    }

    InstalledTranslations installed;
    const QStringList uiLanguages = QLocale::system().uiLanguages();
    const QString language = chooseLanguage(uiLanguages, available);
    if (language.isEmpty())
        return installed;
    const QString ours = catalogueFile(availableFrom.at(available.indexOf(language)), baseName, language);

    // Qt's dialogs and context menus in the same language as ours, or not at
    // all: a window half in one language and half in another is worse. The
    // translator installed last is asked first: ours goes after Qt's.
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QList<QTranslator*> qtTranslators;
    for (const QString& catalogue : qtCatalogues) {
        const QString qtLanguage = chooseQtLanguage(uiLanguages, language, languagesIn(qtFolder, catalogue));
        const QString file = catalogueFile(qtFolder, catalogue, qtLanguage);
        if (qtLanguage.isEmpty())
            continue;
        if (QTranslator* translator = installTranslationFile(application, file)) {
            qtTranslators << translator;
            installed.files << file;
        }
    }
    if (!installTranslationFile(application, ours)) {
        qDeleteAll(qtTranslators);
        installed.files.clear();
        return installed;
    }
    installed.language = language;
    installed.files.prepend(ours);
    return installed;
}

} // namespace vandril::app
