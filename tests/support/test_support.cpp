#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool WriteTextFile(const std::string& strPath, const std::string& strContent, bool bExecutable)
{
    const QString path = QString::fromStdString(strPath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (file.write(strContent.data(), static_cast<qint64>(strContent.size())) != static_cast<qint64>(strContent.size()))
        return false;
    file.close();
    if (bExecutable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return true;
}

std::string ReadTextFile(const std::string& strPath)
{
    QFile file(QString::fromStdString(strPath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return std::string(data.constData(), static_cast<size_t>(data.size()));
}
