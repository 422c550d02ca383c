// Benchmark of the language services on the text of the code editor's speed goal (run by hand, not
// a test): a 10 MB VBScript text of 200,000 lines. Prints, each beside its anchor and goal:
// - tokenising the whole text (what colouring everything on open costs), against one pass that
//   only reads every character into the class buffer;
// - the formatter's share of one typed character: tokenising and scanning for block-comment
//   markers the touched line in the middle and at the end (goal: far under the 16 ms of a frame);
// - the undo list's memory for 40 snapshot steps of that text, against the 80 copies uncapped.
#include "QSCmdProc.h"
#include "QSJScriptFormater.h"
#include "QSVBScriptFormater.h"
#include "BenchSupport.h"

using namespace bench;

namespace {

// The line around a character position, as the control recolours it after a keystroke.
std::pair<size_t, size_t> lineAt(const std::wstring& text, size_t pos)
{
    size_t start = text.rfind(L'\n', pos);
    start = start == std::wstring::npos ? 0 : start + 1;
    size_t end = text.find(L'\r', pos);
    return {start, end == std::wstring::npos ? text.size() : end};
}

class SnapshotSize : public CQSCommand {
public:
    explicit SnapshotSize(SIZE_T bytes) : m_bytes(bytes) {}
    BOOL Execute() override { return TRUE; }
    BOOL Undo() override { return TRUE; }
    SIZE_T GetMemorySize() const override { return m_bytes; }

private:
    SIZE_T m_bytes;
};

} // namespace

int wmain()
{
    std::wstring text = makeScript(200000);
    const double mb = text.size() * sizeof(wchar_t) / 1048576.0;
    std::printf("text: %zu characters, %.1f MB as UTF-16, 200000 lines\n", text.size(), mb);

    CQSVBScriptFormater vb;
    CQSJScriptFormater js;
    std::vector<WORD> classes(text.size());
    volatile WORD sink = 0;
    double anchor = median(3, [&] {
        for (size_t i = 0; i < text.size(); i++) classes[i] = (WORD)(text[i] & 1);
        sink = sink + classes[text.size() / 2];
    });
    double whole = median(3, [&] { vb.ParseLine(text.c_str(), (int)text.size(), classes.data()); });
    std::printf("tokenise whole text:  %8.1f ms   anchor (read every character) %6.1f ms   ratio %.1f\n", whole,
                anchor, whole / anchor);

    for (size_t pos : {text.size() / 2, text.size() - 3}) {
        auto [start, end] = lineAt(text, pos);
        int length = (int)(end - start);
        double perKey = median(101, [&] {
            vb.ParseLine(text.c_str() + start, length, classes.data());
            CQSMLCOMMENTPOSArray markers;
            js.FindCommentMarkers(text.c_str() + start, length, markers);
        });
        std::printf("one keystroke's line (%s): %8.4f ms   goal 16 ms   ratio %.5f\n",
                    pos == text.size() - 3 ? "end" : "middle", perKey, perKey / 16.0);
    }

    CQSCmdProc capped(40);
    for (int i = 0; i < 40; i++) capped.AddCommand(new SnapshotSize(text.size() * sizeof(wchar_t) * 2), TRUE);
    double kept = capped.GetMemorySize() / 1048576.0;
    double uncapped = 40 * 2 * mb;
    std::printf("undo memory, 40 steps: %6.1f MB kept (%d steps)   uncapped %6.1f MB   ratio %.3f   cap %.0f MB\n", kept,
                (int)capped.GetCount(), uncapped, kept / uncapped, capped.GetMaxBytes() / 1048576.0);
    return sink == 0xFFFF ? 1 : 0;
}
