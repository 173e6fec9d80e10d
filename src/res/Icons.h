#pragma once
// Icon resources by id, from the artwork in the Qt resource system
// (":/icon_<id>_<size>.png").
#include <QIcon>
#include <QPixmap>

// The sizes every icon resource is drawn at, in pixels.
constexpr int kIconResourceSizes[] = {16, 24, 32, 48};
// Larger sizes that an icon drawn as a scalable picture also has (the banner
// icon, rendered from its SVG): its system size at two and three device
// pixels per pixel.
constexpr int kIconScaledSizes[] = {64, 96};

// All sizes of icon nId in one icon, the larger ones included where it has
// them; a null icon when the id has no artwork.
QIcon LoadIconResource(int nId);

// Icon nId at nSize x nSize pixels: the artwork of that size when there is
// one, otherwise the nearest larger (else largest) size scaled smoothly.
// A null pixmap when the id has no artwork or nSize is not positive.
QPixmap LoadIconPixmap(int nId, int nSize);
