#pragma once
// A small handle on one profile file. The file is scanned once, at the first
// lookup, and every later lookup of the same object is answered from that scan.
#include "platform/basic_types.h"
#include "platform/profile_file.h"

#include <string>
#include <utility>
#include <vector>

class CIniFile
{
public:
    CIniFile();

    // Binds the object to a file; the next lookup scans it.
    void SetPath(const std::string& strPath);
    const std::string& GetPath() const { return m_strPath; }

    // The whole value, whatever its length, up to a NUL byte it may hold; empty when
    // the key, the section or the file is missing.
    std::string ReadString(const char* pszSection, const char* pszKey);

    // TRUE when the section holds at least one key.
    bool HasSection(const char* pszSection);

    // HasSection, and ReadString of each of keys into values (values[i] for
    // keys[i]), with one lookup of the section: a large script reads in one pass.
    bool ReadSection(const char* pszSection, const std::vector<std::string>& keys, std::vector<std::string>& values);

    // Every section name of the file once, in file order.
    std::vector<std::string> SectionNames();

    // Writes one key: the file is scanned anew, the key replaced or added, and the
    // file replaced atomically. Later lookups of this object see the write.
    BOOL WriteString(const char* pszSection, const char* pszKey, const char* pszValue);

    // What a write does when the file is not there.
    enum EMissingFile { CREATE_MISSING, EXISTING_ONLY };

    // Writes pszKey with each (section, value) pair in order, as that many
    // WriteString calls would, but with one scan and one replacement of the file.
    // A pair whose names cannot be written is skipped and makes the result FALSE;
    // the others are written. No pairs: the file is not touched. With
    // EXISTING_ONLY a missing file is not created: FALSE with ENOENT. On FALSE,
    // GetLastErrorCode() holds the reason.
    BOOL WriteStrings(const char* pszKey, const std::vector<std::pair<std::string, std::string>>& sectionValuePairs,
                      EMissingFile nMissing = CREATE_MISSING);

private:
    void EnsureLoaded();

    std::string m_strPath;
    CProfileFile m_Profile;
    bool m_bLoaded;
};
