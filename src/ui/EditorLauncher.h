#pragma once
// Opens a file at a line in the user's editor:
//  - FORGEKIT_EDITOR, a command line whose words may hold {file}, {line} and
//    {column} (column 1 when the location names none); without {file} the
//    file is added as the last word;
//  - else $VISUAL, with the file as its last word;
//  - else the desktop's default application for the file.
// The command is split as the build's command lines are, and started as a
// program of the tool's own: it outlives the tool, and stopping a build
// never ends it.
#include <QString>

// TRUE when the editor started; FALSE with a sentence for the user.
bool OpenInEditor(const QString& strFile, int nLine, int nColumn, QString& strError);

// One word of FORGEKIT_EDITOR with {file}, {line} and {column} replaced in one
// pass: what a field puts in is never searched for fields again. *pbFile, if
// given, is set when the word held {file}.
QString ReplaceEditorFields(const QString& strWord, const QString& strFile, int nLine, int nColumn, bool* pbFile);
