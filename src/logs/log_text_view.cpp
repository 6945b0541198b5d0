/*
 * Shows the log as selectable text, with a find bar below it that stays hidden until the find
 * shortcut is pressed. The constructor builds the widgets, then attaches the text widget to a new
 * coordinator before the first lines are applied. Later descriptions go to that same coordinator,
 * as an ordinary update or, when the jump number has changed, as a jump. Searching relies on the
 * text widget's own cursor.
 */
#include "logs/log_text_view.h"

#include "logs/log_viewer_widgets.h"
#include "shared/readable_colors.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <utility>

namespace vandril::logs {

namespace {

QFont logFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(11.5);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

LogTextView::LogTextView(const Description& description, FollowingBinding isFollowing, const platform::Clock* clock,
                         QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_textView = new LogPlainTextEdit(this);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A word wider than the view breaks at any character; with the horizontal scroll bar off, its
    // end would otherwise be out of sight.
    m_textView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_textView->setReadOnly(true);
    // setReadOnly replaces the interaction flags, so keyboard selection has to be added after it.
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // An undo stack would keep every replaced text alive.
    m_textView->setUndoRedoEnabled(false);
    m_textView->setFont(logFont());
    m_textView->document()->setDocumentMargin(8);
    m_textView->setAccessibleName(tr("Log"));
    layout->addWidget(m_textView);

    m_findBar = new QWidget(this);
    auto* findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(8, 4, 8, 4);
    m_findField = new QLineEdit(m_findBar);
    m_findField->setPlaceholderText(tr("Find"));
    m_findField->setAccessibleName(tr("Find"));
    m_findField->setClearButtonEnabled(true);
    app::useReadablePlaceholder(m_findField);
    findLayout->addWidget(m_findField);
    m_findBar->hide();
    layout->addWidget(m_findBar);

    auto* findShortcut = new QShortcut(QKeySequence::Find, this);
    findShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(findShortcut, &QShortcut::activated, this, &LogTextView::showFindBar);
    // Limited to the bar, so Escape pressed in the log text does not trigger it.
    auto* closeShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), m_findBar);
    closeShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(closeShortcut, &QShortcut::activated, this, [this] {
        m_findBar->hide();
        m_textView->setFocus();
    });
    // The signal carries no modifiers, so Shift is read from the application's keyboard state:
    // Shift+Return searches backwards.
    connect(m_findField, &QLineEdit::returnPressed, this,
            [this] { findNext(QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier)); });

    m_coordinator = std::make_unique<Coordinator>(std::move(isFollowing), description.maxDisplayLines, clock);
    m_coordinator->attach(m_textView);
    m_coordinator->apply(description.lines, description.filterSignature, true);
}

// The coordinator is destroyed before the QWidget base deletes its children, so the text widget it
// is attached to still exists then.
LogTextView::~LogTextView() = default;

void LogTextView::setDescription(const Description& description)
{
    // Any difference counts as a jump. With 3 recorded, a description carrying 4 jumps and records
    // 4, so later ones still carrying 4 are ordinary updates.
    if (description.jumpRequest == m_coordinator->lastJumpRequest()) {
        m_coordinator->apply(description.lines, description.filterSignature, false);
        return;
    }
    m_coordinator->setLastJumpRequest(description.jumpRequest);
    m_coordinator->clearLastFilterSignature();
    m_coordinator->apply(description.lines, description.filterSignature, true);
}

void LogTextView::showFindBar()
{
    m_findBar->show();
    m_findField->setFocus();
    m_findField->selectAll();
}

void LogTextView::findNext(bool backwards)
{
    const QString text = m_findField->text();
    if (text.isEmpty())
        return;
    const QTextDocument::FindFlags flags = backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // A match becomes the selection and moves the cursor, so the next call continues from there.
    if (m_textView->find(text, flags))
        return;
    // Wrap around once, as a find bar does.
    QTextCursor cursor = m_textView->textCursor();
    cursor.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
    m_textView->setTextCursor(cursor);
    m_textView->find(text, flags);
}

} // namespace vandril::logs
