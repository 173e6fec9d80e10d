#pragma once
// Opens a file at a line in the user's editor:
//  - FORGEKIT_EDITOR, a command line whose words may hold {file}, {line} and
//    {column} (column 1 when the location names none); without {file} the
//    file is added as the last word;
//  - else $VISUAL, with the file as its last word;
//  - else the desktop's default application for the file.
// The command is split as the build's command lines are, and started
// detached, so the editor outlives the tool.
#include <QString>

// TRUE when the editor started; FALSE with a sentence for the user.
bool OpenInEditor(const QString& strFile, int nLine, int nColumn, QString& strError);
