/*
 * Meets the platform interface by doing nothing, whichever policy is given.
 */
#include "platform/activation_policy.h"

namespace vandril::platform {

void setActivationPolicy(ActivationPolicy)
{
}

} // namespace vandril::platform
