#pragma once
// Finds the file location a compiler, linker, interpreter or make names at
// the start of a diagnostic line, so the pane can offer it as a link:
//
//   gcc, clang, ld   src/main.c:12:5: error: ...      path:line[:column]:
//                    In file included from a.h:3:     (and "  from b.h:4:")
//   rustc            ' --> src/main.rs:3:9'
//   Python           '  File "tool.py", line 7, in <module>'
//   make             make: *** [Makefile:12: all] Error 1   (also make[2])
//
// The text rules are separate from the file system: FindDiagnosticLocation
// only reads the line; ResolveDiagnosticFile says whether the file exists.
#include <QString>
#include <QStringView>

struct CDIAGNOSTICLINK
{
    int nFrom = 0;      // columns of the line shown as the link
    int nTo = 0;
    QString strFile;    // as written, then resolved
    int nLine = 0;
    int nColumn = 0;    // 0 when the line names none
};

// TRUE with the location when the line starts with one of the forms above.
bool FindDiagnosticLocation(QStringView line, CDIAGNOSTICLINK& link);

// Makes link.strFile absolute against strBaseDir (when relative) and clean;
// TRUE when it names an existing file that is not a directory.
bool ResolveDiagnosticFile(const QString& strBaseDir, CDIAGNOSTICLINK& link);
