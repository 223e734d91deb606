#pragma once
// Whether a key is held down right now. On X11 the server is asked for its key
// map: a held key's auto-repeat comes as release-press pairs whose repeat flag
// not every X server lets Qt see, so a release event alone does not say the key
// was let go. Elsewhere (or for a key with no native code) it is not known.
#include <QtGlobal>
#include <optional>

// The key with the native key code of its event (QKeyEvent::nativeScanCode():
// on X11 the key code): true held, false up, nothing when it cannot be told.
std::optional<bool> keyHeld(quint32 nativeKeyCode);
