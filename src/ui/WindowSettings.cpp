/*
 * Keeps one size entry in an INI state file and falls back to an older settings file when the
 * state file has no entry. Loading can therefore write: the fallback copies the old value over
 * before removing it there. Saving touches the state file alone, and an empty path means that file
 * is skipped.
 */
#include "ui/WindowSettings.h"

#include "platform/state_directory.h"
#include "platform/user_dirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

namespace {

const char kSizeKey[] = "MainDialog/Size";

QString FromBase(const std::string& strBase, const char* pszRest)
{
    // An empty base stays empty, since appending would give a path at the root, such as
    // "/window.conf".
    if (strBase.empty())
        return QString();
    return QFile::decodeName(strBase.c_str()) + QLatin1String(pszRest);
}

QSize SizeFrom(const QVariant& value)
{
    if (!value.isValid() || !value.canConvert<QSize>())
        return QSize();
    const QSize size = value.toSize();
    // isValid() needs both sides to be at least 0, so a stored -1 x 300 counts as no size.
    return size.isValid() ? size : QSize();
}

// A size kept where earlier versions kept it goes to the state file, once.
// It leaves the old file only when the state file took it, so a state
// directory that cannot be made loses nothing.
QSize MoveOldSize()
{
    const QString strOld = OldSettingsPath();
    if (strOld.isEmpty() || !QFileInfo::exists(strOld))
        return QSize();
    QSettings old(strOld, QSettings::IniFormat);
    const QVariant value = old.value(kSizeKey);
    if (!value.isValid())
        return QSize();
    const QSize size = SizeFrom(value);
    const QString strState = WindowStatePath();
    if (strState.isEmpty() || !QDir().mkpath(QFileInfo(strState).absolutePath()))
        return size;
    {
        QSettings state(strState, QSettings::IniFormat);
        // An unusable value is not copied, yet it still leaves the old file below.
        if (size.isValid())
            state.setValue(kSizeKey, size);
        // Writes now, so that a failure shows in status() before the old entry is removed.
        state.sync();
        if (state.status() != QSettings::NoError)
            return size;
    }
    old.remove(kSizeKey);
    old.sync();
    if (old.allKeys().isEmpty()) {
        QFile::remove(strOld);
        QDir().rmdir(QFileInfo(strOld).absolutePath()); // only when nothing else is in it
    }
    return size;
}

} // namespace

QString WindowStatePath()
{
    return FromBase(StateDirectory(), "/window.conf");
}

QString OldSettingsPath()
{
    return FromBase(UserConfigHome(), "/Forgekit/Forgekit.conf");
}

QSize LoadMainDialogSize()
{
    const QString strState = WindowStatePath();
    if (!strState.isEmpty() && QFileInfo::exists(strState)) {
        const QVariant value = QSettings(strState, QSettings::IniFormat).value(kSizeKey);
        // An entry that is no size also ends the search, so the old file is not consulted.
        if (value.isValid())
            return SizeFrom(value);
    }
    return MoveOldSize();
}

void SaveMainDialogSize(const QSize& size)
{
    const QString strState = WindowStatePath();
    if (strState.isEmpty())
        return;
    if (!size.isValid() && !QFileInfo::exists(strState))
        return; // nothing kept, nothing to remove
    if (!QDir().mkpath(QFileInfo(strState).absolutePath()))
        return;
    QSettings settings(strState, QSettings::IniFormat);
    if (size.isValid())
        settings.setValue(kSizeKey, size);
    else
        settings.remove(kSizeKey);
    settings.sync();
}
