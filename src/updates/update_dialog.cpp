/*
 * Turns a finished update check into a small window and keeps at most one such window current. The
 * dialog reads the result only while it is being constructed, choosing texts, icon and link from
 * the outcome, so the result need not outlive the constructor. The presenter builds a new dialog
 * for each result, and its guarded pointer goes null once a dialog is deleted.
 */
#include "updates/update_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vandril::updates {

namespace {

QLabel* makeLabel(QWidget* parent, const QString& objectName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    // Plain text keeps version strings and error messages from being read as markup; only the link
    // label switches to rich text later.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

UpdateDialog::UpdateDialog(const UpdateCheckResult& result, QWidget* parent)
    : QDialog(parent)
    , m_heading(makeLabel(this, QStringLiteral("heading")))
    , m_message(makeLabel(this, QStringLiteral("message")))
    , m_link(makeLabel(this, QStringLiteral("link")))
{
    setWindowTitle(tr("Software Update"));
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);

    using Outcome = UpdateCheckResult::Outcome;
    const QString newest = result.newest.shortVersion;
    switch (result.outcome) {
    case Outcome::UpdateAvailable:
        m_heading->setText(tr("A new version of Vandril is available!"));
        // Passing both values in one arg call fills the markers in a single pass, so a "%2" inside
        // the first value is left alone.
        m_message->setText(tr("Vandril %1 is available; you have %2. Install it with your system's "
                              "package manager or from the release page.")
                               .arg(newest, result.currentVersion));
        break;
    case Outcome::UpToDate:
        m_heading->setText(tr("You're up to date!"));
        // Names the running version, not the feed's, which may be older.
        m_message->setText(tr("Vandril %1 is the newest version available.").arg(result.currentVersion));
        break;
    case Outcome::Failed:
        m_heading->setText(tr("Vandril could not check for updates."));
        m_message->setText(result.problem);
        break;
    }

    // The link comes from the network: only http(s) addresses get this far,
    // and both parts are escaped so the feed cannot inject markup.
    if (result.outcome == Outcome::UpdateAvailable && !result.newest.link.isEmpty()) {
        // The encoded address can hold sequences such as "%2F"; the single two-value arg call
        // below keeps them from being taken for the "%2" marker.
        const QString address = result.newest.link.toString(QUrl::FullyEncoded);
        m_link->setTextFormat(Qt::RichText);
        m_link->setText(
            QStringLiteral("<a href=\"%1\">%2</a>")
                .arg(address.toHtmlEscaped(), tr("Open the release page for Vandril %1").arg(newest).toHtmlEscaped()));
        // The link text names only the version, so the tooltip is where the real target can be
        // read.
        m_link->setToolTip(address);
        m_link->setOpenExternalLinks(true);
        m_link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    } else {
        m_link->hide();
    }

    auto* icon = new QLabel(this);
    const QStyle::StandardPixmap kind = result.outcome == Outcome::Failed ? QStyle::SP_MessageBoxWarning
                                                                          : QStyle::SP_MessageBoxInformation;
    icon->setPixmap(style()->standardIcon(kind).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);

    // This layout and the row below start without a parent; adding them to an outer layout passes
    // on their ownership.
    auto* text = new QVBoxLayout;
    text->addWidget(m_heading);
    text->addWidget(m_message);
    text->addWidget(m_link);
    text->addStretch();

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addLayout(text, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

QString UpdateDialog::heading() const
{
    return m_heading->text();
}

QString UpdateDialog::message() const
{
    return m_message->text();
}

QString UpdateDialog::linkText() const
{
    // Tests for an explicit hide, because isVisible would also be false for a real link until the
    // dialog itself is shown.
    return m_link->isHidden() ? QString() : m_link->text();
}

void DialogUpdatePresenter::present(const UpdateCheckResult& result)
{
    // The guarded pointer is null if the user has already closed the previous dialog.
    if (m_dialog)
        m_dialog->close();
    m_dialog = new UpdateDialog(result);
    // The dialog has no parent, so this is what frees it, whether it is closed by the OK button,
    // the window frame or the next result.
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

} // namespace vandril::updates
