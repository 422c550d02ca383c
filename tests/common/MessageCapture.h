// What the engine prints, collected for a test: while the object lives, the agent manager's results
// callback gathers every text and message boxes are answered by the modal seam's queue (the default
// button unless a test queues answers).
#pragma once

#include <string>
#include <vector>

#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "kvmodal.h"

namespace kvtest {

class MessageCapture {
public:
    MessageCapture()
    {
        messages().clear();
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
        CiMoxelAgent::GetManager()->m_pfnResults = [](const wchar_t* t, bool, bool, bool, bool, bool) {
            messages().push_back(t);
        };
        KvModal::Install();
    }
    ~MessageCapture()
    {
        KvModal::Remove();
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    static std::vector<CString>& messages()
    {
        static std::vector<CString> texts;
        return texts;
    }

    // Whether a printed text contains the part.
    bool has(const wchar_t* part) const
    {
        for (const CString& m : messages())
            if (m.Find(part) >= 0)
                return true;
        return false;
    }
    bool hasExactly(const wchar_t* text) const
    {
        for (const CString& m : messages())
            if (m == text)
                return true;
        return false;
    }
    bool hasPrefix(const wchar_t* text) const
    {
        for (const CString& m : messages())
            if (m.Left(static_cast<int>(wcslen(text))) == text)
                return true;
        return false;
    }
    // Every printed text, for a failing assertion's message.
    CString all() const
    {
        CString s;
        for (const CString& m : messages())
            s += m + L" | ";
        return s;
    }
    std::string allUtf8() const { return std::string(CW2A(all(), CP_UTF8)); }
    // The texts of the message boxes shown.
    std::vector<CString> boxes() const
    {
        std::vector<CString> texts;
        for (int i = 0; i < KvModal::GetCount(); ++i)
            texts.push_back(KvModal::GetRecord(i).text);
        return texts;
    }
};

} // namespace kvtest
