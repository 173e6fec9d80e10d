#pragma once
// The build script "Forgekit.ini" and its in-memory form.
#include "platform/basic_types.h"

#include <string>
#include <utility>
#include <vector>

// One build item, copied by value. Each text is held whole, whatever its length:
// a value cut to a fixed width could turn a command into another one.
struct BUILDITEM
{
    std::string szComponent;
    std::string szComments;
    std::string szCommand;  // as written: "%basedir%" is put in when it runs
    std::string szSelect;
};

// The check state an item's "Select" value stands for: 1 for a value beginning with
// "yes", 0 for one beginning with "no" (both without regard to case), -1 otherwise.
int CheckStateFromSelect(const char* pszSelect);

// The "Select" text written back for a check state: "yes", "no", or "" for any
// other state.
const char* SelectFromCheckState(int nCheckState);

class CBuildScript
{
public:
    // Fixes m_strPath as "Forgekit.ini" in the current directory; it stays empty
    // when the current directory cannot be found, so nothing is read or written.
    CBuildScript();
    virtual ~CBuildScript();

    // Reads the whole script into the object, replacing what it held. A missing or
    // unreadable file gives the defaults and no items. Always TRUE.
    BOOL Read();

    // Replaces every "%basedir%", found in any mix of case, by pszBaseDir, scanning
    // left to right without overlap; the inserted text is not scanned again and the
    // rest of str keeps its case.
    // This is how a command line is shown; directory lists are expanded so.
    static void ExpandBaseDir(std::string& str, const char* pszBaseDir);

    // "%basedir%". A command line runs with it replaced in each word after the line
    // is split (CProcessRunner::m_pszBaseDir), so the base directory stays
    // characters of the word where the marker stood, whatever it holds.
    static const char* BaseDirMarker();

    // The write-back: the key "Select" written with each (section, value) pair in
    // order, as one CIniFile::WriteString per pair would, but with one scan and
    // one replacement of the file, which must exist: a
    // script deleted or moved away since it was read is not made again. No pairs:
    // nothing is touched. FALSE, with the reason in GetLastErrorCode() (ENOENT for
    // a script that is gone), when the file could not be written.
    BOOL WriteSelections(const std::vector<std::pair<std::string, std::string>>& sectionValuePairs);

    // The section ("Item%d") record i of m_Items was read from, which differs from
    // its position + 1 after a missing item section. A record not read from the file
    // is named after its position.
    std::string ItemSection(size_t i) const;

    // Every text whole. The directory lists hold the base directory put in; the
    // pre- and post-build command lines are kept as written, as item commands are.
    std::string m_strPath;
    std::string m_szProject;
    std::string m_szAuthor;
    int m_nItems;
    std::string m_szComments;
    std::string m_szBaseDir;
    std::string m_szPreCompile;
    std::string m_szPostCompile;
    std::string m_szIncDir;
    std::string m_szLibDir;
    std::string m_szExeDir;
    // "Terminal" in "Common" begins with yes (as "Select" is read): each step
    // writes to a pseudo-terminal instead of a pipe.
    bool m_bTerminal = false;
    std::vector<BUILDITEM> m_Items;

private:
    std::vector<std::string> m_ItemSections;  // parallel to m_Items
};
