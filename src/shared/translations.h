#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;
class QTranslator;

namespace vandril::app {

// The application's translations are <base>_<language>.qm, Qt's own
// qtbase_<language>.qm.
inline constexpr char kTranslationBaseName[] = "vandril_companion";

// Where the application's translations may be, in the order they are tried:
// the bundle's own, then share/vandril-companion/translations under each XDG
// data folder (most wanted first, as QStandardPaths lists them), where a
// translator can try a language without building the application.
[[nodiscard]] QStringList translationFolders(const QString& bundlePath, const QStringList& dataFolders);

// The language to load: the first of the user's languages (`uiLanguages`,
// most wanted first, as QLocale::uiLanguages() names them: "pt-BR") that one
// of `available` serves, exactly or less specifically ("pt_BR", then "pt").
// Empty when English comes first, since the sources are English, or when
// none is served.
[[nodiscard]] QString chooseLanguage(const QStringList& uiLanguages, const QStringList& available);

// The language of Qt's own catalogues to go with ours (`chosen`, served for
// `uiLanguages`): the user's own form of that language where Qt has it (pt_BR
// for a user of pt-BR whom ours serves in pt), else the nearest Qt has; empty
// when Qt has none of it.
[[nodiscard]] QString chooseQtLanguage(const QStringList& uiLanguages, const QString& chosen,
                                       const QStringList& qtAvailable);

// What installTranslations loaded: the language and its files, ours first.
struct InstalledTranslations {
    QString language; // empty: English
    QStringList files;
};

// Installs the application's translation for the system's languages, from
// the translation folders of `bundlePath` and the XDG data folders, and Qt's
// own catalogues (`qtCatalogues`, e.g. "qtbase") for the same language from
// Qt's translations folder where the system has them. A file is read only
// when it is this user's or root's and nobody else may change it.
InstalledTranslations installTranslations(QCoreApplication& application, const QString& bundlePath,
                                          const QStringList& qtCatalogues = {QStringLiteral("qtbase")});

// Installs one compiled translation file, as installTranslations does with
// the one it chose: the translator, which the application owns and which
// uninstalls itself when deleted, or null when the file cannot be read or
// is not a translation.
QTranslator* installTranslationFile(QCoreApplication& application, const QString& path);

} // namespace vandril::app
