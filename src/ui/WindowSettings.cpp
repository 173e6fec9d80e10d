#include "ui/WindowSettings.h"

#include <QSettings>
#include <QVariant>

namespace {

const char kSizeKey[] = "MainDialog/Size";

// Named here rather than through the application object's names, so every
// program that links the dialog (tests included) reads the same file.
QSettings UserSettings()
{
    return QSettings(QStringLiteral("Forgekit"), QStringLiteral("Forgekit"));
}

} // namespace

QSize LoadMainDialogSize()
{
    const QVariant value = UserSettings().value(kSizeKey);
    if (!value.canConvert<QSize>())
        return QSize();
    const QSize size = value.toSize();
    return size.isValid() ? size : QSize();
}

void SaveMainDialogSize(const QSize& size)
{
    QSettings settings = UserSettings();
    if (size.isValid())
        settings.setValue(kSizeKey, size);
    else
        settings.remove(kSizeKey);
    settings.sync();
}
