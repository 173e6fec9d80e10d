#include "ui/DesktopIdentity.h"

#include <QGuiApplication>

#include <cstring>

const char* const kDesktopAppId = "org.forgekit.Forgekit";

void PrepareDesktopIdentity(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("RESOURCE_NAME"))
        return;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-name") == 0 || std::strcmp(argv[i], "--name") == 0)
            return;
    }
    // Only the X11 platform reads it, so children that inherit it lose
    // nothing: a Qt program among the build's steps keeps its own name as
    // long as it sets one.
    qputenv("RESOURCE_NAME", kDesktopAppId);
}

void ApplyDesktopIdentity()
{
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopAppId));
}
