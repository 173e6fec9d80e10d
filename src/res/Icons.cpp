/*
 * Builds icons and pixmaps from PNG resources whose path encodes id and size. One function
 * collects the sizes that exist; the other picks one and scales it if needed.
 */
#include "res/Icons.h"

#include <QFile>
#include <QString>

namespace {

QString IconResourcePath(int nId, int nSize)
{
    return QStringLiteral(":/icon_%1_%2.png").arg(nId).arg(nSize);
}

}  // namespace

QIcon LoadIconResource(int nId)
{
    QIcon icon;
    const auto addSize = [&icon, nId](int nSize) {
        const QString strPath = IconResourcePath(nId, nSize);
        // Without this check addFile could leave the icon non-null for an id with no artwork.
        if (QFile::exists(strPath))
            icon.addFile(strPath, QSize(nSize, nSize));
    };
    for (int nSize : kIconResourceSizes)
        addSize(nSize);
    for (int nSize : kIconScaledSizes)
        addSize(nSize);
    return icon;
}

QPixmap LoadIconPixmap(int nId, int nSize)
{
    if (nSize <= 0)
        return QPixmap();
    QPixmap pixmap(IconResourcePath(nId, nSize));
    if (!pixmap.isNull())
        return pixmap;

    // No artwork of that size: scale the closest one, preferring to shrink.
    QPixmap best;
    // Relies on ascending sizes: for 20, 16 is kept first, then 24 replaces it and ends the
    // search; for 100, 48 remains and is enlarged.
    for (int nCandidate : kIconResourceSizes) {
        QPixmap candidate(IconResourcePath(nId, nCandidate));
        if (candidate.isNull())
            continue;
        const bool bBestTooSmall = best.isNull() || best.width() < nSize;
        if (bBestTooSmall)
            best = candidate;
        if (nCandidate >= nSize)
            break;
    }
    if (best.isNull())
        return best;
    return best.scaled(nSize, nSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
