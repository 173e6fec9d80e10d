#pragma once
// What a line of build output says about the build: an error, a warning, a
// note or a line of context (an include chain, a traceback frame), and the
// directories make and ninja say they work in, which relative paths in the
// lines after them name.
#include <QString>
#include <QStringView>

#include <map>

enum class EProblemKind : unsigned char { None, Context, Note, Warning, Error };

// The kind of a line, from the forms of gcc, clang, ld, rustc, Python and
// make. kindBefore is the kind of the last line with one, which rustc's
// " --> file:line:col" lines belong to.
EProblemKind ClassifyProblemLine(QStringView line, EProblemKind kindBefore);

// The working directories of one step: make's levels (make[N], N = 0 for
// "make:") and ninja's, over the step's own directory.
class CDirectoryTracker
{
public:
    void Reset(const QString& strBase);
    // The directory taken before any step said its own (where the program is).
    void SetFallback(const QString& strDir) { m_strFallback = strDir; }
    // Looks at one line; TRUE when it was a directory line.
    bool Feed(QStringView line);
    // The directory relative paths of the line name: for make's own lines
    // ("make[N]: *** [Makefile:..."), the directory of that level, else the
    // deepest directory entered.
    QString DirectoryFor(QStringView line) const;
    const QString& Base() const { return m_strBase; }

private:
    const QString& BaseOr() const { return m_strBase.isEmpty() ? m_strFallback : m_strBase; }

    QString m_strBase;
    QString m_strFallback;
    std::map<int, QString> m_mapMake;
    QString m_strNinja;
};
