#pragma once

namespace vandril::platform {

// Whether the application shows as an ordinary application (task switcher,
// dock) or as a tray icon only. Windows ask for `regular` while one is shown
// and for `accessory` when the last one closes.
enum class ActivationPolicy { regular, accessory };

// Linux desktops list windows, not applications: a tray application with a
// window open already shows like any other, so this changes nothing here.
void setActivationPolicy(ActivationPolicy policy);

} // namespace vandril::platform
