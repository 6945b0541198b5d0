// Every text of the first-run sheet readable on the light, GNOME dark and KDE
// dark palettes, measured after the palette changed under the open sheet.

#include "desktop_palettes.h"
#include "firstrun/first_run_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>

#include <iostream>

namespace vandril::test {
namespace {

// Asks for the role the widget really draws its text with, which need not be WindowText, and for
// the Active group, so the result does not depend on whether the window has the focus.
QColor foreground(const QWidget* widget)
{
    return widget->palette().color(QPalette::Active, widget->foregroundRole());
}

TEST(FirstRunContrast, EveryTextStandsOutOnEachDesktopPalette)
{
    // The palette belongs to the whole application. It is put back at the end so that later tests
    // do not start with a dark one.
    const QPalette saved = QApplication::palette();
    QPixmap glyph(18, 18);
    glyph.fill(Qt::gray);
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "no answer");
        firstrun::FirstRunViewActions actions;
        actions.viewLogs = [] {};
        firstrun::FirstRunView view(QStringLiteral("http://127.0.0.1:8080"), running, QIcon(glyph), true,
                                    std::move(actions));
        view.show();
        QString table;
        for (const DesktopPalette& desktop : desktopPalettes()) {
            QApplication::setPalette(desktop.palette);
            // Lets the open sheet react to the new palette before it is drawn into the image; the
            // backgrounds are measured in those pixels.
            QCoreApplication::processEvents();
            const QImage rendered = view.grab().toImage();
            QList<TextSample> samples;
            for (const QLabel* label : view.findChildren<QLabel*>()) {
                if (!label->isVisibleTo(&view) || label->text().isEmpty())
                    continue;
                samples.append({label->text().left(24), foreground(label), backgroundOf(rendered, &view, label)});
            }
            // Guards against an empty pass: with no labels sampled there would be nothing
            // unreadable to find.
            EXPECT_GE(samples.size(), 2);
            table += expectReadable(desktop.name, samples);
        }
        std::cout << qPrintable(table);
    }
    QApplication::setPalette(saved);
}

} // namespace
} // namespace vandril::test
