/*
 * Holds zooms in memory: remember() fills the table silently, while setValue() and remove() change
 * it and then pass the change to the relay.
 */
#include "webwindow/relayed_zoom.h"

namespace vandril::webwindow {

namespace {

bool isZoomKey(const QString& key)
{
    return key.startsWith(QLatin1String("vandril.zoom."));
}

} // namespace

void RelayedZoom::remember(const QString& key, std::optional<double> zoom)
{
    if (isZoomKey(key))
        m_zoom.insert(key, zoom);
}

QVariant RelayedZoom::value(const QString& key) const
{
    // An unknown key yields an empty optional, just like a removed one.
    const std::optional<double> zoom = m_zoom.value(key);
    return zoom ? QVariant(*zoom) : QVariant();
}

void RelayedZoom::setValue(const QString& key, const QVariant& value)
{
    bool ok = false;
    const double zoom = value.toDouble(&ok);
    // A value that does not convert to a number is ignored, leaving the old zoom in place.
    if (!isZoomKey(key) || !ok)
        return;
    m_zoom.insert(key, zoom);
    if (m_relay)
        m_relay(key, zoom);
}

void RelayedZoom::remove(const QString& key)
{
    if (!isZoomKey(key))
        return;
    m_zoom.insert(key, std::nullopt);
    if (m_relay)
        m_relay(key, std::nullopt);
}

} // namespace vandril::webwindow
