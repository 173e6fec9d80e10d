#pragma once
// The string table.
#include <QString>

// The text of string resource nId; empty for an id the table does not hold.
QString LoadResourceString(int nId);
