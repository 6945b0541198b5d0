// Every text of the panel, and its status dot, readable on the light, GNOME
// dark and KDE dark palettes, measured after the palette changed under the
// running panel.

#include "desktop_palettes.h"
#include "menu_bar_fixture.h"
#include "menubar/panel_widgets.h"

#include <QApplication>
#include <QTest>

#include <iostream>

namespace vandril::test {
namespace {

// Keeps one panel alive while the application palette is swapped under it, and for each desktop
// palette compares the colours its widgets draw with against pixels of the rendered panel.
// Foregrounds come from widget palettes and roles, backgrounds from the grabbed image; both go as
// samples to expectReadable, whose output is gathered into one table. The palette belongs to the
// whole application, so it is copied at construction and put back in TearDown.
class PanelContrast : public MenuBarFixture {
protected:
    void TearDown() override
    {
        QApplication::setPalette(saved);
        MenuBarFixture::TearDown();
    }

    QPalette saved = QApplication::palette();
};

QColor foreground(const QWidget* widget)
{
    return widget->palette().color(QPalette::Active, widget->foregroundRole());
}

TEST_F(PanelContrast, EveryTextAndTheStatusDotStandOutOnEachDesktopPalette)
{
    build(true);
    view->setServerAddress(QStringLiteral("http://127.0.0.1:8080"));
    QString table;
    for (const DesktopPalette& desktop : desktopPalettes()) {
        QApplication::setPalette(desktop.palette);
        // Lets events queued by the palette change run, so that the grab shows the panel in its
        // new colours.
        QCoreApplication::processEvents();
        const QImage rendered = view->grab().toImage();
        QList<TextSample> samples;
        for (const QLabel* label : view->findChildren<QLabel*>()) {
            // Asks about visibility relative to the view, so the view itself need not be on
            // screen; hidden or empty labels draw nothing to measure.
            if (!label->isVisibleTo(view.get()) || label->text().isEmpty())
                continue;
            samples.append({label->text().left(24), foreground(label), backgroundOf(rendered, view.get(), label)});
        }
        QLineEdit* field = portField();
        const QColor base = pixelUnder(rendered, view.get(), field, QPoint(4, field->height() / 2));
        samples.append({QStringLiteral("port field"), field->palette().color(QPalette::Active, QPalette::Text), base});
        samples.append({QStringLiteral("port placeholder"),
                        field->palette().color(QPalette::Active, QPalette::PlaceholderText), base});
        const auto* dot = view->findChild<menubar::StatusDot*>(QStringLiteral("statusDot"));
        // Sampled beside the dot, since a pixel on it would compare the colour with itself. Dot
        // and symbols pass 3.0 where texts keep the sample's default.
        samples.append(
            {QStringLiteral("status dot"), dot->colour(), pixelUnder(rendered, view.get(), dot, QPoint(-2, 0)), 3.0});
        for (const auto* symbol : view->findChildren<menubar::SymbolView*>()) {
            if (symbol->isVisibleTo(view.get()))
                samples.append({QStringLiteral("symbol ") + symbol->symbol(),
                                menubar::style::colour(symbol->tone(), symbol),
                                backgroundOf(rendered, view.get(), symbol->parentWidget()), 3.0});
        }
        table += expectReadable(desktop.name, samples);
    }
    std::cout << qPrintable(table);
}

} // namespace
} // namespace vandril::test
