// Benchmark of cell access through the object model (run by hand, not a test): a VBScript loop that
// reads and writes 100,000 cells of a 10,000 x 10 grid through Grid.Cell and a JScript loop that
// reads them (JScript cannot put a property with arguments), each
// beside the same loop over a plain dispatch object that keeps the cells in an array (the anchor:
// what one dispatch call costs the engine). The grid document keeps its cells in an array too, so
// the difference is what the model adds: the Grid object's lookup of its document and the call on
// into it. Goal: at most 2 times the anchor's time per call.
#include "CiXGrid.h"
#include "GridTestDoc.h"
#include "ScriptRun.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

const long kRows = 10000;
const long kCols = 10;

// Cells in an array, as a plain automation object and as the grid document's storage.
struct CellArray {
    std::vector<long> cells = std::vector<long>(kRows * kCols, 0);
    long* at(const VARIANT& col, long row)
    {
        VARIANT c;
        VariantInit(&c);
        if (FAILED(VariantChangeType(&c, const_cast<VARIANT*>(&col), 0, VT_I4)) || V_I4(&c) < 1 || V_I4(&c) > kCols ||
            row < 1 || row > kRows)
            return nullptr;
        return &cells[(row - 1) * kCols + (V_I4(&c) - 1)];
    }
};

// A hand-written IDispatch with one member, Cell(col, row), read and write.
class PlainGrid : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override
    {
        *ppv = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch)
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_ref; }
    STDMETHODIMP_(ULONG) Release() override { return --m_ref; }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (count != 1 || _wcsicmp(names[0], L"Cell") != 0)
            return DISP_E_UNKNOWNNAME;
        ids[0] = 5;
        return S_OK;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* dp, VARIANT* result, EXCEPINFO*,
                        UINT*) override
    {
        bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
        UINT first = put ? 1 : 0;
        if (id != 5 || dp->cArgs != first + 2)
            return DISP_E_MEMBERNOTFOUND;
        VARIANT row;
        VariantInit(&row);
        if (FAILED(VariantChangeType(&row, &dp->rgvarg[first], 0, VT_I4)))
            return DISP_E_TYPEMISMATCH;
        long* cell = m_cells.at(dp->rgvarg[first + 1], V_I4(&row));
        if (!cell)
            return DISP_E_BADINDEX;
        if (put) {
            VARIANT v;
            VariantInit(&v);
            if (FAILED(VariantChangeType(&v, &dp->rgvarg[0], 0, VT_I4)))
                return DISP_E_TYPEMISMATCH;
            *cell = V_I4(&v);
        } else if (result) {
            V_VT(result) = VT_I4;
            V_I4(result) = *cell;
        }
        return S_OK;
    }

    CellArray m_cells;
    LONG m_ref = 1;
};

// The test grid document with its cells in an array (no row walk, no command history).
class ArrayGridDoc : public CGridTestDoc {
public:
    ArrayGridDoc() : CGridTestDoc({L"A"}, {}) {}
    VARIANT GetCell(const VARIANT& col, long row) override
    {
        VARIANT v;
        VariantInit(&v);
        if (long* cell = m_cells.at(col, row)) {
            V_VT(&v) = VT_I4;
            V_I4(&v) = *cell;
        }
        return v;
    }
    void SetCell(const VARIANT& col, long row, const VARIANT& value) override
    {
        VARIANT v;
        VariantInit(&v);
        long* cell = m_cells.at(col, row);
        if (cell && SUCCEEDED(VariantChangeType(&v, const_cast<VARIANT*>(&value), 0, VT_I4)))
            *cell = V_I4(&v);
    }
    CellArray m_cells;
};

double secondsOf(const wchar_t* language, const wchar_t* loop, IDispatch* grid, const wchar_t* check)
{
    ScriptRun run(language);
    if (!run.ok())
        return -1;
    run.add(L"Grid", grid);
    auto start = std::chrono::steady_clock::now();
    std::wstring result = run(loop, check);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result != L"1")
        std::printf("  (%ls loop answered %ls)\n", language, result.c_str());
    return s;
}

// The VBScript loop's calls made by a C++ client through IDispatch::Invoke; seconds.
double secondsOfClient(IDispatch* grid)
{
    auto start = std::chrono::steady_clock::now();
    DISPID put = DISPID_PROPERTYPUT;
    for (long r = 1; r <= kRows; r++)
        for (long c = 1; c <= kCols; c++) {
            VARIANT args[3];
            VariantInit(&args[0]);
            V_VT(&args[1]) = VT_I4;
            V_I4(&args[1]) = r;
            V_VT(&args[2]) = VT_I4;
            V_I4(&args[2]) = c;
            DISPPARAMS get = {&args[1], nullptr, 2, 0};
            grid->Invoke(5, IID_NULL, 0, DISPATCH_PROPERTYGET, &get, &args[0], nullptr, nullptr);
            VariantChangeType(&args[0], &args[0], 0, VT_I4);
            V_I4(&args[0]) += 1;
            DISPPARAMS set = {args, &put, 3, 1};
            grid->Invoke(5, IID_NULL, 0, DISPATCH_PROPERTYPUT, &set, nullptr, nullptr, nullptr);
        }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int wmain()
{
    if (FAILED(OleInitialize(nullptr)))
        return 1;
    const struct {
        double calls;
        const wchar_t* language;
        const wchar_t* loop;
        const wchar_t* check;
    } loops[] = {
        {2.0 * kRows * kCols, L"VBScript", L"For r = 1 To 10000\nFor c = 1 To 10\nGrid.Cell(c, r) = Grid.Cell(c, r) + 1\nNext\nNext",
         L"Grid.Cell(10, 10000)"},
        // JScript has no syntax for a put with arguments: its loop reads only.
        {1.0 * kRows * kCols, L"JScript", L"var s = 0; for (var r = 1; r <= 10000; r++) for (var c = 1; c <= 10; c++) s += Grid.Cell(c, r) + 1;",
         L"s == 100000 ? 1 : 0"},
    };
    std::printf("10,000 x 10 cells: VBScript reads and writes each (200,000 calls), JScript reads each (100,000)\n");
    for (const auto& l : loops) {
        PlainGrid plain;
        ArrayGridDoc doc;
        CiXGrid* grid = new CiXGrid(&doc);
        double anchor = secondsOf(l.language, l.loop, &plain, l.check);
        double model = secondsOf(l.language, l.loop, grid->GetIDispatch(FALSE), l.check);
        grid->ExternalRelease();
        std::printf("%-8ls Grid.Cell %9.0f calls/s   anchor (plain dispatch object) %9.0f calls/s   ratio %.2f (goal <= 2)\n",
                    l.language, l.calls / model, l.calls / anchor, model / anchor);
    }
    {
        PlainGrid plain;
        ArrayGridDoc doc;
        CiXGrid* grid = new CiXGrid(&doc);
        double anchor = secondsOfClient(&plain);
        double model = secondsOfClient(grid->GetIDispatch(FALSE));
        grid->ExternalRelease();
        double calls = 2.0 * kRows * kCols;
        std::printf("C++      Grid.Cell %9.0f calls/s   anchor (plain dispatch object) %9.0f calls/s   ratio %.2f\n",
                    calls / model, calls / anchor, model / anchor);
    }
    OleUninitialize();
    return 0;
}
