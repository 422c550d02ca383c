// A grid document of the .kvg template, without a window or a view: the targets that read files into
// one or paste text into one.
#pragma once

#include <CiMoxelGridDoc.h>

namespace kvfuzz {

struct FuzzGridDoc : CiMoxelGridDoc {
    void OnFinalRelease() override {}
};

struct GridFile {
    GridFile() : tpl(0, RUNTIME_CLASS(CiMoxelGridDoc), nullptr, nullptr)
    {
        tpl.m_strDocStrings = L"\nGrid\nGrid\nGrid (*.kvg)\n.kvg\nkorvane.fuzz.grid\nGrid";
        doc.m_pDocTemplate = &tpl;
    }
    ~GridFile() { doc.m_pDocTemplate = nullptr; }
    CMultiDocTemplate tpl;
    FuzzGridDoc doc;
};

} // namespace kvfuzz
