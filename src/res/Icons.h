#pragma once
// Icon resources by id, from the artwork in the Qt resource system
// (":/icon_<id>_<size>.png").
#include <QIcon>
#include <QPixmap>

// The sizes every icon resource is drawn at, in pixels.
constexpr int kIconResourceSizes[] = {16, 24, 32, 48};

// All sizes of icon nId in one icon; a null icon when the id has no artwork.
QIcon LoadIconResource(int nId);

// Icon nId at nSize x nSize pixels: the artwork of that size when there is
// one, otherwise the nearest larger (else largest) size scaled smoothly.
// A null pixmap when the id has no artwork or nSize is not positive.
QPixmap LoadIconPixmap(int nId, int nSize);
