#pragma once
// Profile (INI) files: sections in square brackets, "key=value" lines below them.
//
// Reading follows the rules the build script relies on:
//  - section and key names are compared without regard to ASCII case;
//  - blanks (space, tab, CR, VT, FF) around names and values are dropped, then one
//    pair of matching surrounding quotes (" or ') is dropped from a value;
//  - a line whose first non-blank character is ';' is a comment;
//  - a line is a section header when its first non-blank character is '[' and it
//    holds a ']'; the name is what lies between them, trimmed;
//  - a line with '=' and a non-empty name before it is a key; any other line, and any
//    key above the first section, is kept but means nothing;
//  - the first section of a name wins, and within it the first key of a name; a later
//    section of the same name is never looked into;
//  - a UTF-8 byte-order mark before the first line is kept but not part of it.
// The file is bytes: no decoding is done, NUL bytes and invalid UTF-8 are data.
//
// A CProfileFile scans the file once into its lines and can write them back byte for
// byte, so one object answers any number of lookups and batches any number of
// changes into a single replacement of the file.
#include "platform/basic_types.h"

#include <memory>
#include <string>
#include <vector>

class CProfileFile
{
public:
    CProfileFile();
    ~CProfileFile();
    CProfileFile(const CProfileFile& other);
    CProfileFile& operator=(const CProfileFile& other);

    // Reads and scans the file at strPath and binds the object to that path for Save.
    // A missing file reads as an empty one and is no failure. Returns FALSE when the
    // file exists but cannot be read (no permission, not a regular file, an I/O
    // error); the object is then empty and bound to no path, so Save cannot replace
    // a file whose contents were never seen.
    BOOL Load(const std::string& strPath);

    // Scans text held in memory; the object is bound to no path.
    void Parse(const std::string& strText);

    // The lines as they stand now, with their own line endings.
    std::string Text() const;

    // The lookup of the platform's profile call. Copies the value of pszKey in
    // pszSection, or pszDefault (NULL meaning "") when there is no such key, into
    // pszBuffer, cut to nSize - 1 bytes and NUL-terminated; returns the number of
    // bytes copied without the NUL.
    // With pszKey NULL it lists the key names of the section instead, each followed
    // by a NUL and the list by one more; with pszSection NULL it lists the section
    // names. A list that does not fit is cut, ends in two NULs, and the result is
    // then nSize - 2. The result is 0 for an empty list and when nSize is 0.
    DWORD GetString(const char* pszSection, const char* pszKey, const char* pszDefault,
                    char* pszBuffer, DWORD nSize) const;

    // The whole value, without any buffer limit. FALSE (and strValue empty) when the
    // section or key is missing.
    BOOL FindValue(const std::string& strSection, const std::string& strKey, std::string& strValue) const;

    // FindValue for each of keys, with one lookup of the section: values[i] is the
    // whole value of keys[i], empty when it is missing. TRUE when the section exists
    // and holds at least one key (as HasKeys).
    BOOL FindValues(const std::string& strSection, const std::vector<std::string>& keys,
                    std::vector<std::string>& values) const;

    // TRUE when the section exists and holds at least one key.
    BOOL HasKeys(const std::string& strSection) const;

    // Every section name once, as first written, in file order.
    std::vector<std::string> SectionNames() const;

    // Changes the lines in memory: replaces the value of the key in its first line,
    // or adds "key=value" after the last key of the section, or adds the section with
    // the key at the end. New lines take the file's line ending (that of its first
    // line; LF for a file without one). A value that would not read back as written
    // (surrounding blanks or quotes) is written in double quotes.
    // Returns FALSE, changing nothing, when a name or the value holds a line break or
    // NUL, when the section name is empty, has surrounding blanks or holds ']', or
    // when the key is empty, has surrounding blanks, holds '=' or starts with ';' or '['.
    BOOL SetString(const std::string& strSection, const std::string& strKey, const std::string& strValue);

    // Replaces the file bound by Load with Text(), atomically: a temporary file is
    // written beside the target, flushed to disk and renamed over it, so the file is
    // either the old one or the new one. A symbolic link is written through to its
    // target. The temporary file is created with no more than the owner's bits of
    // the file's mode and given its owner, group, extended attributes (POSIX ACLs
    // among them) and mode before it takes the file's place. Where that cannot be
    // done (the directory is not writable, or the owner or an attribute cannot be
    // carried over, as for another user's file), the text is written over the file
    // itself and flushed, which keeps all of them. Temporary files that writers no
    // longer alive left beside the target are removed first; none of this write is
    // left on failure. A new file gets 0666 less the umask.
    // FALSE, with the reason in GetLastErrorCode() and the file untouched, when the
    // object is bound to no path, the file is read-only (no write bit or no write
    // access), is not a regular file, or cannot be written at all.
    BOOL Save() const;

    // A file that must be written over in place (see above, and a file of
    // several hard links, which a replacement would split) is guarded by a
    // copy of its old text in the user's state directory
    // ($XDG_STATE_HOME/forgekit), kept until the new text is on disk; without
    // a place for that copy, nothing is written.
    // Save for a file that exists only: when it is gone (deleted or moved away
    // since it was read) nothing is written and the result is FALSE with ENOENT.
    BOOL SaveExisting() const;

    // Text() written to strPath in the same way as Save.
    BOOL SaveAs(const std::string& strPath) const;

private:
    struct CData;
    std::unique_ptr<CData> m_pData;
    std::string m_strPath;
};

// One-shot forms of the two platform calls, each scanning the file anew.
DWORD GetProfileString(const char* pszSection, const char* pszKey, const char* pszDefault,
                       char* pszBuffer, DWORD nSize, const char* pszPath);
BOOL WriteProfileString(const char* pszSection, const char* pszKey, const char* pszValue, const char* pszPath);

// Puts back the old text of a file whose write over itself was cut short (a
// kill half-way through Save's in-place way), from the copy kept for it, and
// removes the copy. TRUE when the file was put back, with a sentence for the
// user in *pstrNotice; FALSE when there was nothing to put back (no copy, or
// the file holds the old or the whole new text, whose copy then goes).
BOOL RestoreInterruptedRewrite(const std::string& strPath, std::string* pstrNotice);

