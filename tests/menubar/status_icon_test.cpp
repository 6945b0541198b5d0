// The tray mark: which look each service state gets, and that every look can
// be seen on dark and light panels and told apart without colour.

#include "menubar/status_icon.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace vandril::test {
namespace {

using menubar::ServiceLook;

TEST(StatusIcon, StateDecidesLookAndToolTip)
{
    struct Case {
        bool installed, working, running;
        const char* lastError;
        bool responding;
        ServiceLook look;
        const char* toolTip;
    };
    const Case cases[] = {
        {true, false, true, "", true, ServiceLook::Running, "Vandril \u2014 Running on port 8080"},
        {true, false, false, "", true, ServiceLook::Stopped, "Vandril \u2014 Stopped"},
        {true, true, true, "", true, ServiceLook::Working, "Vandril \u2014 Working..."},
        {true, true, false, "", true, ServiceLook::Working, "Vandril \u2014 Working..."},
        // The error look says why in words too.
        {true, false, false, "launchctl exited with code 5", true, ServiceLook::Error,
         "Vandril \u2014 Stopped: launchctl exited with code 5"},
        {true, false, false, "Port 8080 is in use by python3 (pid 1234).\nsecond line", true, ServiceLook::Error,
         "Vandril \u2014 Stopped: Port 8080 is in use by python3 (pid 1234)."},
        // An error outlives the run that raised it until the next operation.
        {true, false, true, "port in use", true, ServiceLook::Error,
         "Vandril \u2014 Running on port 8080: port in use"},
        // An operation in progress wins over the error it is about to clear.
        {true, true, false, "old error", true, ServiceLook::Working, "Vandril \u2014 Working..."},
        {false, false, false, "", true, ServiceLook::Stopped, "Vandril \u2014 Not installed"},
        {false, true, false, "", true, ServiceLook::Working, "Vandril \u2014 Installing\u2026"},
        // A server that stopped answering (SIGSTOP) while it runs.
        {true, false, true, "", false, ServiceLook::Error, "Vandril \u2014 Not responding on port 8080"},
        // Only a running server can be not responding.
        {true, false, false, "", false, ServiceLook::Stopped, "Vandril \u2014 Stopped"},
        {true, true, true, "", false, ServiceLook::Working, "Vandril \u2014 Working..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toolTip);
        EXPECT_EQ(menubar::serviceLook(c.working, c.running, QString::fromUtf8(c.lastError), c.responding), c.look);
        service::ServiceState state;
        state.installed = c.installed;
        state.working = c.working;
        state.running = c.running;
        state.responding = c.responding;
        state.port = 8080;
        state.lastError = QString::fromUtf8(c.lastError);
        EXPECT_EQ(menubar::trayToolTip(state), QString::fromUtf8(c.toolTip));
    }
}

// The session bus frozen, restarting or down: whether the server runs is
// not known, and the panel says neither "Running" nor "Stopped".
TEST(StatusIcon, AManagerThatDoesNotAnswerIsSaidSo)
{
    struct Case {
        const char* name;
        bool working, running; // running: what the manager said last
        const char* line;
    };
    const Case cases[] = {
        {"last seen running", false, true, "The service manager does not answer"},
        {"last seen stopped", false, false, "The service manager does not answer"},
        {"during an operation", true, true, "Working..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service::ServiceState state;
        state.installed = true;
        state.working = c.working;
        state.running = c.running;
        state.managerAnswers = false;
        state.port = 8080;
        const menubar::StatusLine line = menubar::statusLine(state);
        EXPECT_EQ(line.text, QString::fromUtf8(c.line));
        EXPECT_EQ(line.colour, menubar::StatusColour::Orange);
    }
}

// Relative luminance and contrast ratio as the accessibility guidelines
// define them.
double luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QImage onPanel(const QImage& mark, QColor panel)
{
    QImage shown(mark.size(), QImage::Format_RGB32);
    shown.setDevicePixelRatio(mark.devicePixelRatio());
    shown.fill(panel);
    QPainter painter(&shown);
    painter.drawImage(0, 0, mark);
    return shown;
}

struct Visibility {
    double strongest = 0;    // best contrast of any pixel of the mark with the panel
    double outlineShare = 0; // share of the silhouette's edge where the eye finds it
};

// The eye finds the icon by its outline. On a dark panel that is the light
// rim; on a light one the dark disc just inside it. So an edge pixel counts
// as seen when a pixel at 3:1 or better against the panel lies within the
// rim's width (plus one pixel) of it.
Visibility measure(const QImage& mark, QColor panel)
{
    const QImage shown = onPanel(mark, panel);
    const double background = luminance(panel.rgb());
    const int w = mark.width(), h = mark.height();
    const int reach = static_cast<int>(std::ceil(std::max(w / 14.0, 1.0))) + 1;
    const auto opaque = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && qAlpha(mark.pixel(x, y)) >= 128;
    };
    const auto strong = [&](int x, int y) {
        return opaque(x, y) && contrast(luminance(shown.pixel(x, y)), background) >= 3.0;
    };
    Visibility v;
    int edge = 0, seen = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!opaque(x, y))
                continue;
            v.strongest = std::max(v.strongest, contrast(luminance(shown.pixel(x, y)), background));
            if (opaque(x + 1, y) && opaque(x - 1, y) && opaque(x, y + 1) && opaque(x, y - 1))
                continue;
            ++edge;
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy)
                for (int dx = -reach; dx <= reach && !found; ++dx)
                    found = dx * dx + dy * dy <= reach * reach && strong(x + dx, y + dy);
            seen += found ? 1 : 0;
        }
    }
    v.outlineShare = edge ? double(seen) / edge : 0;
    return v;
}

TEST(StatusIcon, EveryLookStandsOutOnDarkAndLightPanels)
{
    const std::array<std::optional<ServiceLook>, 5> looks = {std::nullopt, ServiceLook::Running, ServiceLook::Stopped,
                                                            ServiceLook::Working, ServiceLook::Error};
    // Dark panels of common desktops, and light ones.
    const QColor panels[] = {QColor(0x20, 0x20, 0x20), QColor(0x00, 0x00, 0x00), QColor(0x30, 0x38, 0x40),
                             QColor(0xf0, 0xf0, 0xf0), QColor(0xff, 0xff, 0xff), QColor(0xd6, 0xd6, 0xd6)};
    struct Size {
        int side;
        qreal ratio;
    };
    const Size sizes[] = {{16, 1}, {22, 1}, {24, 1}, {32, 1}, {48, 1}, {22, 2}, {24, 1.5}};
    for (const auto& look : looks) {
        for (const Size& size : sizes) {
            const QImage mark = menubar::drawServiceMark(look, size.side, size.ratio);
            ASSERT_EQ(mark.width(), std::lround(size.side * size.ratio));
            for (const QColor& panel : panels) {
                SCOPED_TRACE(QStringLiteral("look %1, %2 px @%3, panel %4")
                                 .arg(look ? int(*look) : -1)
                                 .arg(size.side)
                                 .arg(size.ratio)
                                 .arg(panel.name())
                                 .toStdString());
                const Visibility v = measure(mark, panel);
                EXPECT_GE(v.strongest, 7.0);
                EXPECT_GE(v.outlineShare, 0.95);
            }
        }
    }
}

// Grey only, as a colour-blind user might see it: every pair of looks still
// differs in a good part of the badge.
TEST(StatusIcon, LooksDifferWithoutColour)
{
    const std::array<ServiceLook, 4> looks = {ServiceLook::Running, ServiceLook::Stopped, ServiceLook::Working,
                                             ServiceLook::Error};
    for (const int side : {16, 22, 32}) {
        std::array<QImage, 4> grey;
        for (std::size_t i = 0; i < looks.size(); ++i)
            grey[i] = onPanel(menubar::drawServiceMark(looks[i], side), QColor(0x80, 0x80, 0x80))
                          .convertToFormat(QImage::Format_Grayscale8);
        for (std::size_t a = 0; a < looks.size(); ++a) {
            for (std::size_t b = a + 1; b < looks.size(); ++b) {
                SCOPED_TRACE(QStringLiteral("%1 px, looks %2 and %3").arg(side).arg(a).arg(b).toStdString());
                int differing = 0;
                const int from = side / 2;
                for (int y = from; y < side; ++y)
                    for (int x = from; x < side; ++x)
                        differing += std::abs(qGray(grey[a].pixel(x, y)) - qGray(grey[b].pixel(x, y))) > 60 ? 1 : 0;
                const int badge = (side - from) * (side - from);
                EXPECT_GE(double(differing) / badge, 0.06);
            }
        }
    }
}

TEST(StatusIcon, IconDrawsAtTheSizeAsked)
{
    const QIcon icon = menubar::serviceMarkIcon(ServiceLook::Running);
    EXPECT_FALSE(icon.isMask());
    for (const int side : {16, 22, 48}) {
        const QPixmap pixmap = icon.pixmap(QSize(side, side), 2.0);
        EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(side, side));
        EXPECT_EQ(pixmap.width(), side * 2);
    }
}

} // namespace
} // namespace vandril::test
