/*
 * Shows download activity on one line, driven by three signals of the saver. Progress reports
 * update the label and bar, but a hidden strip appears only after a delay; saved and failed
 * reports go through showMessage, which appears at once. One label, one bar and two timers serve
 * all downloads, so the latest signal decides what is displayed.
 */
#include "webapp/download_strip.h"

#include "webapp/downloads.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

namespace vandril::webapp {

DownloadStrip::DownloadStrip(DownloadSaver& saver, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("downloadStrip"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("downloadText"));
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_progress = new QProgressBar(this);
    m_progress->setMaximumWidth(180);
    auto* dismiss = new QToolButton(this);
    dismiss->setText(QStringLiteral("\u2715"));
    dismiss->setToolTip(tr("Dismiss"));
    dismiss->setAccessibleName(tr("Dismiss"));
    row->addWidget(m_label, 1);
    row->addWidget(m_progress);
    row->addWidget(dismiss);
    connect(dismiss, &QToolButton::clicked, this, &QWidget::hide);
    hide();

    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    m_progressDelay.setSingleShot(true);
    m_progressDelay.setInterval(kProgressDelay);
    connect(&m_progressDelay, &QTimer::timeout, this, [this] {
        m_progress->show();
        show();
    });

    connect(&saver, &DownloadSaver::progressed, this,
            [this](quint32, const QString& name, qint64 received, qint64 total) {
                m_failed = false;
                // A countdown left from an earlier saved notice would otherwise hide the strip
                // during this download.
                m_hideTimer.stop();
                m_label->setText(tr("Downloading \u201c%1\u201d\u2026").arg(name));
                // The bar counts thousandths: 3 MB of 12 MB gives 250. With an unknown total the
                // range 0 to 0 makes it a busy indicator.
                m_progress->setRange(0, total > 0 ? 1000 : 0);
                if (total > 0)
                    m_progress->setValue(int(received * 1000 / total));
                // A running delay is not restarted, or frequent progress reports would keep
                // pushing it back.
                if (!isVisible() && !m_progressDelay.isActive())
                    m_progressDelay.start();
            });
    connect(&saver, &DownloadSaver::saved, this, [this](quint32, const QString& path) {
        const QFileInfo file(path);
        showMessage(
            tr("Saved \u201c%1\u201d in %2").arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath())),
            false);
        // Must follow showMessage, which stops this timer. Failures never start it, so they don't
        // time out.
        m_hideTimer.start(kSavedNoticeTime);
    });
    connect(&saver, &DownloadSaver::failed, this, [this](quint32, const QString& name, const QString& reason) {
        showMessage(tr("\u201c%1\u201d could not be saved: %2").arg(name, reason), true);
    });
}

// Hiding the strip does not clear the label, so this still returns the last message afterwards.
QString DownloadStrip::text() const
{
    return m_label->text();
}

void DownloadStrip::showMessage(const QString& text, bool failure)
{
    // Without this, a delay still pending from a short download would bring up the bar after the
    // outcome.
    m_progressDelay.stop();
    m_hideTimer.stop();
    m_failed = failure;
    m_label->setText(text);
    m_label->setStyleSheet(failure ? QStringLiteral("color: #c0392b; font-weight: bold;") : QString());
    m_progress->hide();
    show();
}

} // namespace vandril::webapp
