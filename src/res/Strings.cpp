/*
 * Looks texts up by a switch; unknown ids give a null QString.
 */
#include "res/Strings.h"

#include "res/resource.h"

QString LoadResourceString(int nId)
{
    switch (nId) {
    case IDS_ABOUTBOX:
        return QStringLiteral("&About Forgeworks 2008...");
    default:
        return QString();
    }
}
