/*
 * Walks a laid-out widget tree and reports texts that skipped the translation or do not fit their
 * widget. Both checks gather the root and its shown descendants in the same window and return one
 * readable line for each finding, so an empty list means success. The first relies on the bracket
 * marks that the pseudo-translation puts around texts, so it tells something only while a
 * PseudoTranslation is alive; inEnglishAndTranslated() arranges that for its second run. The
 * second compares size hints with real sizes and needs the layout to be done.
 */
#include "pseudo_translation.h"

#include "shared/translations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QTranslator>
#include <QWidget>

namespace vandril::test {

namespace {

constexpr QChar kOpenMark(0x27e6);
constexpr QChar kCloseMark(0x27e7);
constexpr QChar kEllipsis(0x2026);

// Data, not words: numbers, versions, addresses and paths.
bool isWordless(const QString& text)
{
    // The whole text must fit one form: no letters at all ("8080"), a version ("v1.2.0 (45)"), a
    // URL, a path without spaces, or a bare log, zip or json file name. "Port 8080" fits none and
    // has to be translated.
    static const QRegularExpression wordless(QStringLiteral(
        R"(^\s*(?:[^\p{L}]*|v?\d[\w.+-]*(?: \(\d+\))?|[a-z][a-z0-9+.-]*://\S*|~?/\S*|[\w.-]+\.(?:log|zip|json))\s*$)"));
    return wordless.match(text).hasMatch();
}

QString describe(const QWidget* widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += u'#' + widget->objectName();
    return name;
}

// The texts of one widget that the user sees or hears, by what they are.
QList<std::pair<const char*, QString>> textsOf(const QWidget* widget)
{
    // Empty texts are collected too; untranslatedTexts() drops them.
    QList<std::pair<const char*, QString>> texts;
    if (widget->isWindow())
        texts.append({"window title", widget->windowTitle()});
    texts.append({"tooltip", widget->toolTip()});
    if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget))) {
        texts.append({"accessible name", accessible->text(QAccessible::Name)});
        texts.append({"accessible description", accessible->text(QAccessible::Description)});
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        texts.append({"text", label->text()});
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        texts.append({"text", button->text()});
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        texts.append({"placeholder", field->placeholderText()});
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        for (int i = 0; i < combo->count(); ++i)
            texts.append({"item", combo->itemText(i)});
    }
    return texts;
}

QList<const QWidget*> shownWidgets(const QWidget* root)
{
    QList<const QWidget*> widgets{root};
    // isVisibleTo() asks whether the child would show if the root did, so the root itself need not
    // be on screen.
    for (const QWidget* child : root->findChildren<QWidget*>()) {
        // Another window (a menu, a dialog) is checked on its own.
        if (child->isVisibleTo(root) && child->window() == root->window())
            widgets.append(child);
    }
    return widgets;
}

// Elided at the end or in the middle (a path), with the whole in the tooltip.
bool cutOnPurpose(const QString& shown, const QString& toolTip)
{
    // A tooltip that only repeats the shortened text does not count, nor does an ellipsis without
    // a tooltip; such labels are still measured.
    return !toolTip.isEmpty() && shown.contains(kEllipsis) && toolTip != shown;
}

// The part of `widget` that its parents up to `root` leave in view, in
// `widget`'s coordinates.
QRect visiblePart(const QWidget* widget, const QWidget* root)
{
    QRect part = widget->rect();
    QPoint offset;
    // The offset adds up to the widget's position in the current parent, and shifting the parent's
    // rectangle back by it gives widget coordinates. A widget 100 wide at x 50 in a parent 120
    // wide keeps 0 to 69, so 70 pixels are in view. The root's own rectangle is the last to clip.
    for (const QWidget* child = widget; child != root && child->parentWidget(); child = child->parentWidget()) {
        offset += child->pos();
        part &= child->parentWidget()->rect().translated(-offset);
    }
    return part;
}

} // namespace

// The application object must exist already, because its instance is dereferenced here.
PseudoTranslation::PseudoTranslation()
    : m_translator(
        app::installTranslationFile(*QCoreApplication::instance(), QString::fromUtf8(VANDRIL_PSEUDO_TRANSLATION)))
{
}

// Defined here because the header only forward-declares QTranslator, and unique_ptr needs the
// complete type to delete it. Deleting the translator also takes it out of the application.
PseudoTranslation::~PseudoTranslation() = default;

void inEnglishAndTranslated(const std::function<void(bool translated)>& check)
{
    {
        SCOPED_TRACE("English");
        check(false);
    }
    SCOPED_TRACE("translated");
    // Lives until the second check returns. Texts looked up earlier stay English unless they are
    // fetched again, so the check should build its widgets itself.
    const PseudoTranslation pseudo;
    if (!pseudo.loaded()) {
        // Without the translation every text would look untranslated, so one clear failure
        // replaces the second run.
        ADD_FAILURE() << "the pseudo-translation is missing: " << VANDRIL_PSEUDO_TRANSLATION;
        return;
    }
    check(true);
}

bool isPseudoTranslated(const QString& text)
{
    // The marks may sit anywhere, since arguments or data can surround the translated part. "⟦Öpén
    // th…" passes without its closing mark because it ends in an ellipsis.
    const qsizetype open = text.indexOf(kOpenMark);
    // A text cut short keeps its start, not its end.
    return open >= 0 && (text.indexOf(kCloseMark, open) > open || text.trimmed().endsWith(kEllipsis));
}

QStringList untranslatedTexts(const QWidget* root, const QStringList& allowed)
{
    QStringList found;
    for (const QWidget* widget : shownWidgets(root)) {
        for (const auto& [what, text] : textsOf(widget)) {
            if (text.trimmed().isEmpty() || isPseudoTranslated(text) || isWordless(text) || allowed.contains(text))
                continue;
            const QString entry = describe(widget) + u' ' + QLatin1String(what) + QStringLiteral(": ") + text;
            // Widgets of the same class and object name with the same text give one entry, not one
            // each.
            if (!found.contains(entry))
                found.append(entry);
        }
    }
    return found;
}

QStringList cutOffTexts(const QWidget* root)
{
    QStringList found;
    for (const QWidget* widget : shownWidgets(root)) {
        QString text;
        QSize wanted;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            // A label showing a picture is not measured as text.
            if (label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            text = label->text();
            if (cutOnPurpose(text, label->toolTip()))
                continue;
            // A wrapping label needs the height its lines take at its width.
            wanted = label->wordWrap() ? QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()))
                                       : label->sizeHint();
        } else if (qobject_cast<const QPushButton*>(widget) || qobject_cast<const QToolButton*>(widget)
                   || qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget)) {
            // The cast holds because the four classes tested above all derive from
            // QAbstractButton.
            const auto* button = static_cast<const QAbstractButton*>(widget);
            if (button->text().isEmpty())
                continue;
            text = button->text();
            wanted = button->minimumSizeHint().expandedTo(button->sizeHint());
        } else {
            continue;
        }
        QString problem;
        // Size is tested first, so a widget gets one problem at most: a hint of 120x24 in a 100x24
        // button reads "wants 120x24, has 100x24", and clipping by parents is looked at only when
        // the size suffices.
        if (wanted.width() > widget->width() || wanted.height() > widget->height()) {
            problem = QStringLiteral("wants %1x%2, has %3x%4")
                          .arg(wanted.width())
                          .arg(wanted.height())
                          .arg(widget->width())
                          .arg(widget->height());
        } else if (visiblePart(widget, root) != widget->rect()) {
            const QRect part = visiblePart(widget, root);
            problem = QStringLiteral("only %1x%2 of %3x%4 in view")
                          .arg(part.width())
                          .arg(part.height())
                          .arg(widget->width())
                          .arg(widget->height());
        }
        if (!problem.isEmpty())
            found.append(describe(widget) + QStringLiteral(" (") + problem + QStringLiteral("): ") + text);
    }
    return found;
}

} // namespace vandril::test
