/*
 * Gives a window the built-in kApplIcon picture with its dimensions.
 */
#include "sampler/appl_icon.h"

#include "icons/kApplIcon.h"
#include "platform/wl/wl_icon.h"

void SetApplIcon(WlHandle window) { WlSetWindowIcon(window, kApplIcon, kApplIconWidth, kApplIconHeight); }
