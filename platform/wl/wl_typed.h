// The character a key types on the US keyboard layout, with Shift as it
// is held now; 0 for a key that types none. Edit fields of the layer's
// users share it.
#pragma once

char WlTypedChar(int vk);
