// Feeds arbitrary bytes to the profile-file reader and checks what must hold for
// any input: the text comes back byte for byte, no lookup reads or writes outside
// its buffer, and a written key reads back as written without disturbing others.
#include "platform/profile_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool bHolds)
{
    if (!bHolds)
        std::abort();
}

void ProbeBuffers(const CProfileFile& file, const char* pszSection, const char* pszKey)
{
    for (DWORD nSize : {0u, 1u, 2u, 3u, 90u, 255u}) {
        // Exactly nSize bytes on the heap, so the sanitizer sees any byte beyond.
        std::vector<char> buffer(nSize ? nSize : 1);
        const DWORD nCopied = file.GetString(pszSection, pszKey, "default", nSize ? buffer.data() : nullptr, nSize);
        Check(nSize == 0 ? nCopied == 0 : nCopied < nSize);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string strText(reinterpret_cast<const char*>(pData), nSize);
    CProfileFile file;
    file.Parse(strText);
    Check(file.Text() == strText);

    std::vector<std::string> sections = file.SectionNames();
    if (sections.size() > 8)
        sections.resize(8);
    sections.push_back("Common");
    sections.push_back("Item1");

    ProbeBuffers(file, nullptr, nullptr);
    std::vector<std::string> components;
    for (const std::string& strSection : sections) {
        ProbeBuffers(file, strSection.c_str(), nullptr);
        ProbeBuffers(file, strSection.c_str(), "Select");
        std::string strValue;
        file.FindValue(strSection, "Component", strValue);
        components.push_back(strValue);
        Check(file.HasKeys(strSection) || !file.FindValue(strSection, "Component", strValue));
        // The one-lookup read of a section agrees with the single lookups.
        std::vector<std::string> values;
        std::string strSelect;
        file.FindValue(strSection, "Select", strSelect);
        Check(file.FindValues(strSection, {"Component", "Select"}, values) == file.HasKeys(strSection));
        Check(values.size() == 2 && values[0] == components.back() && values[1] == strSelect);
    }

    // Write a tick into one of the sections (picked by the input) and read the result anew.
    const std::string& strTarget = sections[nSize % sections.size()];
    const std::string strTick = nSize % 3 == 0 ? std::string(" quoted' ") : nSize % 3 == 1 ? "yes" : "";
    CProfileFile changed(file);
    if (!changed.SetString(strTarget, "Select", strTick))
        return 0;
    CProfileFile reread;
    reread.Parse(changed.Text());
    std::string strValue;
    Check(reread.FindValue(strTarget, "Select", strValue) && strValue == strTick);
    for (size_t i = 0; i < sections.size(); ++i) {
        reread.FindValue(sections[i], "Component", strValue);
        Check(strValue == components[i]);
    }
    return 0;
}
