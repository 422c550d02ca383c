// Loading a base snapshot and updating a drawing from a grid in its modes: DXF lines of the whole
// drawing (a partial grid joined into its template), the preview lists, the change script and the
// refusals; a golden DXF of a small grid joined into its template.
#include "UpdateFixture.h"
#include "MoxelDwgDxfText.h"
#include "MoxelDxfReader.h"
#include "TestSupport.h"

using namespace kvupdate;

namespace {

// The folder is added here, so tests pass bare names such as edited.dxf.
std::wstring fixture(const wchar_t* name) { return kvtest::testData(L"tests\\update\\fixtures\\" + std::wstring(name)); }

// rows and cols belong together: the index columnOf finds in cols is the position of that cell in
// each row. link receives the reader's own link record, which some tests hand on to update.
struct DxfGrid {
    IRbl rows, cols;
    IRb link;
};

// Reads a fixture drawing; combine joins repeated group codes into one cell, as the program does.
void readFixture(DxfGrid& g, const wchar_t* name, bool combine)
{
    // The reader's settings are static and outlive a test, so they go back to their defaults
    // before each read. Without this, a read with combine false would leave both flags off for the
    // next drawing.
    CiMoxelDxfReader::resetSettings();
    if (!combine)
        CiMoxelDxfReader::m_bCombineAll = CiMoxelDxfReader::m_bCombine320 = false;
    std::wstring path = fixture(name);
    CiMoxelDxfReader::m_sCurrentFile = path.c_str();
    // A fatal assertion ends this helper but not the test that called it, so after a failed read
    // the test goes on with whatever the grid holds.
    ASSERT_TRUE(CiMoxelDxfReader::DataLoadDxf(&g.rows, &g.cols, &g.link)) << std::string(CW2A(path.c_str()));
}

// matchColumn searches with a column record, so the name is wrapped as group 1. A negative result
// means there is no such column; callers that index cells with the result need the column to
// exist.
int columnOf(const IRbl& cols, const wchar_t* name)
{
    return CiMoxelDwgEngine::matchColumn(IRb(1, name, 0), &cols);
}

// The rows of one section, from its SECTION row to its ENDSEC.
IRbl sectionRows(const IRbl& rows, const IRbl& cols, const wchar_t* section)
{
    // Column 5020 holds the record type and column 2 the section name. Both have to match to open
    // a section, because every section starts with the same SECTION type.
    const int type = columnOf(cols, L"5020"), name = columnOf(cols, L"2");
    IRbl out;
    bool inside = false;
    const rblist* n = rows.getrbl();
    for (int i = 0; i < rows.count(); ++i, n = n->next) {
        // cells gives one entry for each position of a void run, so the column indexes stay right
        // in rows that hold runs.
        std::vector<std::wstring> c = cells(n->rb);
        if (c[static_cast<size_t>(type)] == L"SECTION" && c[static_cast<size_t>(name)] == section)
            inside = true;
        // This stands between the start test and the end test so that both marker rows are kept. A
        // section that is not in the drawing gives an empty list.
        if (inside)
            out.append(IRb(n->rb));
        if (inside && c[static_cast<size_t>(type)] == L"ENDSEC")
            break;
    }
    return out;
}

// Ends every line with CR LF, the last one too, so the result can be compared byte for byte with a
// file. The text is converted to UTF-8 whatever encoding the engine chose for the drawing.
std::string dxfText(const CStringArray& lines)
{
    std::string text;
    for (INT_PTR i = 0; i < lines.GetSize(); ++i)
        text += std::string(CW2A(lines[i], CP_UTF8)) + "\r\n";
    return text;
}

// Builds a link list of one row: group 2 is the drawing, group 4 the grid file and group 5 the
// handle seed. Later tests see group 2 come back as m_sDrawingFile, and group 4 as m_sBaseFile
// when no command file is set.
IRbl linkOf(const wchar_t* handseed)
{
    IRbl link;
    link.append(IRb(2, L"C:\\work\\d.dwg", 4, L"C:\\work\\d.dxf", 5, handseed, 0));
    return link;
}

// Holds the static update mode for one scope. The destructor also clears the command file and
// m_idHD, which tests set by hand, so a test left early by a failed ASSERT does not hand them to
// the next one. It goes back to eUpdateNone, not to the mode before, so scopes must follow each
// other and not nest.
struct ModeScope {
    explicit ModeScope(CiMoxelAgent::euUpdateType mode) { CiMoxelEngine::m_fUpdateType = mode; }
    ~ModeScope()
    {
        CiMoxelEngine::m_fUpdateType = CiMoxelAgent::eUpdateNone;
        CiMoxelEngine::m_sCommandFile.Empty();
        CiMoxelEngine::m_idHD = 0;
    }
};

} // namespace

// ---- Writing the DXF lines ------------------------------------------------------------------------

TEST(Update, PartialGridJoinedIntoItsTemplateGivesTheGoldenDrawing)
{
    // The order of these locals matters, since they are destroyed in reverse: the mode is put back
    // and the agent unregistered before the engine data are cleared, and the capture, made first,
    // outlasts them all.
    Capture capture;
    EngineReset reset;
    TestAgent agent;
    ModeScope mode(CiMoxelAgent::eUpdate);
    DxfGrid tpl, edited;
    // Read without joining repeated groups, the edited circle has columns 330-2 and 102-2, which share
    // their labels with 330 and 102; the template, read the same way, has neither.
    readFixture(tpl, L"template.dxf", false);
    readFixture(edited, L"edited.dxf", false);
    // These two checks hold the premise of the test: the grid brings a column the template lacks.
    // Without that, the golden comparison would say nothing about adding columns in a join.
    ASSERT_GE(columnOf(edited.cols, L"330-2"), 0);
    ASSERT_LT(columnOf(tpl.cols, L"330-2"), 0);
    agent.serveGrid(tpl.rows, tpl.cols);
    // Only the entities go to update, so every other section of the golden drawing has to come
    // from the template the agent serves.
    IRbl grid = sectionRows(edited.rows, edited.cols, L"ENTITIES");

    ASSERT_TRUE(CiMoxelDwgEngine::update(&grid, edited.cols, linkOf(L"31"))) << capture.all();
    EXPECT_EQ(agent.loads, 1);
    EXPECT_TRUE(capture.has(L"Joining 1 sections with template.")) << capture.all();
    const std::string expected = kvtest::readFileBytes(fixture(L"joined.dxf"));
    // A byte comparison, so line ends, number formats and the order of the groups all count.
    EXPECT_EQ(dxfText(CiMoxelDwgEngine::m_asDXF), expected);
    // The template rows live only for the call.
    EXPECT_EQ(CiMoxelDwgEngine::m_prblDXF, nullptr);
}

TEST(Update, RealDrawingsJoinedFromTheirOwnSectionsAreUnchanged)
{
    Capture capture;
    EngineReset reset;
    TestAgent agent;
    ModeScope mode(CiMoxelAgent::eUpdate);
    for (const wchar_t* sample : {L"sample-files\\dxf\\autocad2017\\2Dhatch.dxf",
                                  L"ezdxf\\examples_dxf\\acad_table_with_blk_ref.dxf",
                                  L"ACadSharp\\samples\\dynamic-blocks\\BLOCKVISIBILITYPARAMETER.dxf"}) {
        DxfGrid whole;
        CiMoxelDxfReader::resetSettings();
        std::wstring path = kvtest::samplesFolder() + sample;
        CiMoxelDxfReader::m_sCurrentFile = path.c_str();
        ASSERT_TRUE(CiMoxelDxfReader::DataLoadDxf(&whole.rows, &whole.cols, &whole.link));
        IRbl link;
        link.append(whole.link);
        // The engine's lines are static and update runs twice for each sample, so they are cleared
        // before each call and no result depends on lines left by the one before.
        CiMoxelDwgEngine::clearData();
        ASSERT_TRUE(CiMoxelDwgEngine::update(&whole.rows, whole.cols, link)) << capture.all();
        // The reference is the program's own output for the whole drawing, not the bytes of the
        // sample file. That way a difference below comes from the join and not from how the writer
        // formats values.
        const std::string expected = dxfText(CiMoxelDwgEngine::m_asDXF);

        // The blocks and the entities as the grid, the drawing itself as the template.
        IRbl grid = sectionRows(whole.rows, whole.cols, L"BLOCKS");
        IRbl entities = sectionRows(whole.rows, whole.cols, L"ENTITIES");
        // Two sections in one grid, each with its own SECTION and ENDSEC rows, which gives the
        // count of 2 in the message below.
        grid.append(&entities);
        agent.serveGrid(whole.rows, whole.cols);
        CiMoxelDwgEngine::clearData();
        ASSERT_TRUE(CiMoxelDwgEngine::update(&grid, whole.cols, link)) << capture.all();
        EXPECT_TRUE(capture.has(L"Joining 2 sections with template.")) << capture.all();
        EXPECT_EQ(dxfText(CiMoxelDwgEngine::m_asDXF), expected) << std::wstring(sample);
    }
}

TEST(Update, LinesAndFileBytesAreEncodedAsTheWrittenDrawingEvenWhenItsHeaderComesFromTheTemplate)
{
    Capture capture;
    EngineReset reset;
    TestAgent agent;
    ModeScope mode(CiMoxelAgent::eUpdate);
    DxfGrid whole;
    CiMoxelDxfReader::resetSettings();
    const std::wstring path = kvtest::testData(L"tests\\fixtures\\dxfout\\text_ANSI_1251_R2004.dxf");
    CiMoxelDxfReader::m_sCurrentFile = path.c_str();
    ASSERT_TRUE(CiMoxelDxfReader::DataLoadDxf(&whole.rows, &whole.cols, &whole.link));
    IRbl link;
    link.append(whole.link);
    // The entities alone carry no release: the template's header decides.
    IRbl grid = sectionRows(whole.rows, whole.cols, L"ENTITIES");
    // For the entities alone the answer is UTF-8, so the 1251 seen after update can only have come
    // from the served template.
    EXPECT_EQ(kvdwg::dxfTextEncoding(&grid, &whole.cols), static_cast<UINT>(CP_UTF8));
    agent.serveGrid(whole.rows, whole.cols);
    CiMoxelDwgEngine::clearData();
    ASSERT_TRUE(CiMoxelDwgEngine::update(&grid, whole.cols, link)) << capture.all();
    EXPECT_EQ(kvdwg::m_nDXFEncoding, 1251u);
    std::string bytes;
    ASSERT_TRUE(kvdwg::dxfFileBytes(&bytes, CiMoxelDwgEngine::m_asDXF, kvdwg::m_nDXFEncoding));
    // The searched bytes include the line ends on both sides, so the text must fill a line of its
    // own. The six Cyrillic letters take one byte each here; in UTF-8 they would take twelve.
    EXPECT_NE(bytes.find("\r\n\xD0\xE0\xE7\xEC\xE5\xF0\r\n"), std::string::npos); // the TEXT in code page 1251

    // The file's bytes straight from update: the same, their lines counted, no lines kept.
    const INT_PTR count = CiMoxelDwgEngine::m_asDXF.GetSize();
    // The line count is taken before this, because the direct form of update below leaves m_asDXF
    // empty.
    CiMoxelDwgEngine::clearData();
    std::string direct;
    // A start value no real count can have, so a count left unset would show.
    int lines = -1;
    ASSERT_TRUE(CiMoxelDwgEngine::update(&grid, whole.cols, link, &direct, &lines)) << capture.all();
    EXPECT_EQ(direct, bytes);
    EXPECT_EQ(lines, count);
    EXPECT_EQ(CiMoxelDwgEngine::m_asDXF.GetSize(), 0);
    EXPECT_EQ(kvdwg::m_nDXFEncoding, 1251u);

    // A character the code page cannot hold goes as its escape; half of a surrogate pair alone, which
    // nothing holds, gives no bytes, the object named.
    const int type = columnOf(whole.cols, L"5020"), text = columnOf(whole.cols, L"1");
    // row points into grid itself, so the edits below change what update receives. The search has
    // no end test and relies on the section holding a TEXT row.
    rblist* row = grid.getrbl();
    while (cells(row->rb)[static_cast<size_t>(type)] != L"TEXT")
        row = row->next;
    // U+4E2D is a Chinese character with no place in code page 1251, so the writer has to spell it
    // as \U+4E2D. The call still succeeds.
    rbsetats(row->rb, text, L"\u4E2D", RTSTR, true);
    CiMoxelDwgEngine::clearData();
    EXPECT_TRUE(CiMoxelDwgEngine::update(&grid, whole.cols, link, &direct, &lines)) << capture.all();
    EXPECT_NE(direct.find("\r\n\\U+4E2D\r\n"), std::string::npos);
    rbsetats(row->rb, text, L"\xDC00", RTSTR, true);
    CiMoxelDwgEngine::clearData();
    // direct still holds the bytes of the successful call before, so this also shows that a
    // failure empties the output instead of leaving old bytes in it.
    EXPECT_FALSE(CiMoxelDwgEngine::update(&grid, whole.cols, link, &direct, &lines));
    EXPECT_TRUE(direct.empty());
    EXPECT_NE(capture.all().find("U+DC00"), std::string::npos) << capture.all();
    EXPECT_NE(capture.all().find("code page 1251"), std::string::npos) << capture.all();
    CiMoxelDwgEngine::clearData();
    // clearData puts the encoding back to UTF-8 as well, so the next drawing does not inherit
    // 1251.
    EXPECT_EQ(kvdwg::m_nDXFEncoding, static_cast<UINT>(CP_UTF8));
}

TEST(Update, WholeDrawingIsWrittenWithoutTemplateInEveryWriteMode)
{
    Capture capture;
    EngineReset reset;
    TestAgent agent;
    DxfGrid edited;
    readFixture(edited, L"edited.dxf", true);
    for (auto m : {CiMoxelAgent::eUpdate, CiMoxelAgent::eView, CiMoxelAgent::eWriteDxf, CiMoxelAgent::eValidate}) {
        CiMoxelDwgEngine::clearData();
        // The scope ends with each pass, so every mode starts from eUpdateNone.
        ModeScope mode(m);
        ASSERT_TRUE(CiMoxelDwgEngine::update(&edited.rows, edited.cols, linkOf(L"30"))) << capture.all();
        // edited.dxf is both the input and the expected output: read with joined groups and
        // written again, it must not change by a byte.
        EXPECT_EQ(dxfText(CiMoxelDwgEngine::m_asDXF), kvtest::readFileBytes(fixture(L"edited.dxf"))) << m;
    }
    // A grid that is a whole drawing asks for no template. The agent would have refused one, as
    // serve is false.
    EXPECT_EQ(agent.loads, 0);
    // Any other mode only checks the grid.
    CiMoxelDwgEngine::clearData();
    ModeScope none(CiMoxelAgent::eUpdateNone);
    // True with no lines: in this mode success says that the grid passed its check, not that a
    // drawing was written.
    EXPECT_TRUE(CiMoxelDwgEngine::update(&edited.rows, edited.cols, linkOf(L"30")));
    EXPECT_EQ(CiMoxelDwgEngine::m_asDXF.GetSize(), 0);
}

TEST(Update, RefusalsLeaveNoDrawingLines)
{
    Capture capture;
    EngineReset reset;
    DxfGrid edited;
    readFixture(edited, L"edited.dxf", true);
    ModeScope mode(CiMoxelAgent::eUpdate);
    // No drawing agent, or nothing to write.
    EXPECT_FALSE(CiMoxelDwgEngine::update(&edited.rows, edited.cols, linkOf(L"30")));
    TestAgent agent;
    IRbl empty;
    // The next two calls each leave one input empty, first the rows and then the columns, so each
    // refusal is seen alone.
    EXPECT_FALSE(CiMoxelDwgEngine::update(&empty, edited.cols, linkOf(L"30")));
    EXPECT_FALSE(CiMoxelDwgEngine::update(&edited.rows, IRbl(), linkOf(L"30")));

    // A partial grid whose template cannot be read.
    IRbl grid = sectionRows(edited.rows, edited.cols, L"ENTITIES");
    // serve is false, so DataLoad counts the call and returns false, which stands for an
    // unreadable template.
    EXPECT_FALSE(CiMoxelDwgEngine::update(&grid, edited.cols, linkOf(L"30")));
    EXPECT_TRUE(capture.has(L"Cannot read DXF template.")) << capture.all();

    // A row whose groups cannot be written: the output stops and no line of it is left.
    IRbl bad(edited.rows);
    // The .ordinals cell lists the groups a row writes: in the tables of the next test, 0,2 goes
    // with a type and a name and 0,5 with a type and a handle. Here the fourth row asks for a
    // group 1234 it cannot supply, after three good rows.
    rbsetats(rblat(bad.getrbl(), 3)->rb, columnOf(edited.cols, L".ordinals"), L"0,1234", RTSTR, true);
    EXPECT_FALSE(CiMoxelDwgEngine::update(&bad, edited.cols, linkOf(L"30")));
    EXPECT_TRUE(capture.has(L"Could not create DXF output.")) << capture.all();
    EXPECT_EQ(CiMoxelDwgEngine::m_asDXF.GetSize(), 0);
    // Of all the calls with an agent, only the partial grid got as far as asking for a template.
    EXPECT_EQ(agent.loads, 1);
}

TEST(Update, TemplateJoinRefusalsLeaveTheTemplateAsItWas)
{
    Capture capture;
    EngineReset reset;
    // Columns: .bookmark .key .ordinals 5020 2 5.
    IRbl cols = snapshotColumns({L"5020", L"2", L"5"});
    // Section markers carry keys made of S or Z and the section name, such as SENTITIES and
    // ZENTITIES, while an object carries its handle. The join uses these keys to find the section
    // to replace.
    IRbl tpl = table({textRow({L"1", L"SHEADER", L"0,2", L"SECTION", L"HEADER", nullptr}),
                      textRow({L"2", L"ZHEADER", L"0", L"ENDSEC", nullptr, nullptr}),
                      textRow({L"3", L"SENTITIES", L"0,2", L"SECTION", L"ENTITIES", nullptr}),
                      textRow({L"4", L"2A", L"0,5", L"LINE", nullptr, L"2A"}),
                      textRow({L"5", L"ZENTITIES", L"0", L"ENDSEC", nullptr, nullptr}),
                      textRow({L"6", L"ZEOF", L"0", L"EOF", nullptr, nullptr})});
    IRb entities = textRow({L"1", L"SENTITIES", L"0,2", L"SECTION", L"ENTITIES", nullptr});
    // Handle 2B differs from the template's 2A, so the last check can tell which LINE is in the
    // result.
    IRb line = textRow({L"2", L"2B", L"0,5", L"LINE", nullptr, L"2B"});
    IRb endsec = textRow({L"3", L"ZENTITIES", L"0", L"ENDSEC", nullptr, nullptr});
    // The cases in order: no opening marker, so row 1 is refused; no ENDSEC after the last row,
    // row 2; a SECTION with an empty key; OBJECTS markers whose keys the template does not have;
    // and a SECTION keyed 2A, which the template does have, but on its LINE row.
    struct Case {
        IRbl grid;
        const wchar_t* message;
    } cases[] = {
        {table({line, endsec}), L"SECTION, TABLE, or BLOCK expected at row: 1"},
        {table({entities, line}), L"ENDSEC expected at row: 2"},
        {table({textRow({L"1", L"", L"0,2", L"SECTION", L"ENTITIES", nullptr}), line, endsec}),
         L"Cannot merge with template. DXF line numbers are required for section markers."},
        {table({textRow({L"1", L"SOBJECTS", L"0,2", L"SECTION", L"OBJECTS", nullptr}), line,
                textRow({L"3", L"ZOBJECTS", L"0", L"ENDSEC", nullptr, nullptr})}),
         L"Cannot merge with template. DXF line numbers must match for all section markers (SECTION and ENDSEC)."},
        {table({textRow({L"1", L"2A", L"0,2", L"SECTION", L"ENTITIES", nullptr}), line, endsec}),
         L"Matching SECTION expected at line: 2A"},
    };
    CArray<int, int> keys;
    // Index 1 is .key. Template and grid share one column layout, so the same list serves as the
    // key columns of both.
    keys.Add(1);
    for (Case& c : cases) {
        // Cleared for each case, so a message from an earlier case cannot satisfy this one.
        messages().clear();
        // The join works on its first two arguments in place, so each case gets fresh copies and
        // tpl stays as the reference. A refusal must come before any row is replaced or any column
        // added.
        IRbl rows(tpl), tplCols(cols);
        EXPECT_FALSE(Dwg::dxfApplyTemplate(&rows, &tplCols, c.grid, cols, linkOf(L"30"), keys, keys));
        EXPECT_TRUE(capture.has(c.message)) << capture.all();
        EXPECT_TRUE(rows == tpl);
        EXPECT_EQ(tplCols.count(), cols.count());
    }
    // The same grid with its markers right replaces the template's entities.
    IRbl rows(tpl), tplCols(cols);
    ASSERT_TRUE(Dwg::dxfApplyTemplate(&rows, &tplCols, table({entities, line, endsec}), cols, linkOf(L"30"), keys,
                                      keys));
    // Two header rows, the three rows of the new section and EOF make six again: one LINE has
    // taken the place of one LINE.
    EXPECT_EQ(rows.count(), 6);
    EXPECT_EQ(cells(rblat(rows.getrbl(), 3)->rb)[1], L"2B");
}

// ---- Comparing with the base ----------------------------------------------------------------------

// The four preview lists, filled by an update in preview mode.
struct Preview {
    IRbl update, append, del, cols;
    // Preview mode lasts as long as this object, and its end puts the mode back.
    ModeScope mode{CiMoxelAgent::ePreview};
    Preview()
    {
        // The engine is given the addresses of these members, so the object must stay in place and
        // live through the update call.
        CiMoxelDwgEngine::m_prblPreviewUpdate = &update;
        CiMoxelDwgEngine::m_prblPreviewAppend = &append;
        CiMoxelDwgEngine::m_prblPreviewDelete = &del;
        CiMoxelDwgEngine::m_prblPreviewCols = &cols;
    }
};

TEST(Update, PreviewListsChangedDeletedAndAppendedObjects)
{
    Capture capture;
    EngineReset reset;
    TestAgent agent;
    DxfGrid tpl, edited;
    readFixture(tpl, L"template.dxf", true);
    readFixture(edited, L"edited.dxf", true);
    // In this mode the served grid is the base to compare with, not a template to join into.
    agent.serveGrid(tpl.rows, tpl.cols);
    Preview preview;
    IRbl &pUpdate = preview.update, &pAppend = preview.append, &pDelete = preview.del, &pCols = preview.cols;
    // This file takes precedence over group 4 of the link, as the m_sBaseFile check below shows;
    // ChangeScriptIsTheDrawingPatch covers the case without it.
    CiMoxelEngine::m_sCommandFile = L"C:\\work\\base.dxf";
    CDocument doc;
    doc.SetPathName(L"C:\\work\\grid.kvg");
    CiMoxelDwgEngine::m_pDoc = &doc;

    ASSERT_TRUE(CiMoxelDwgEngine::update(&edited.rows, edited.cols, linkOf(L"30"))) << capture.all();
    EXPECT_EQ(CiMoxelDwgEngine::m_sBaseFile, L"C:\\work\\base.dxf");
    EXPECT_EQ(CiMoxelDwgEngine::m_sDrawingFile, L"C:\\work\\d.dwg");
    EXPECT_EQ(CiMoxelDwgEngine::m_sGridFile, L"C:\\work\\grid.kvg");
    EXPECT_TRUE(capture.has(L"Reading merge base: C:\\work\\base.dxf.")) << capture.all();
    // The listed rows follow the columns in pCols, so the indexes are looked up there and not in
    // the columns of either input.
    const int key = columnOf(pCols, L".key");
    ASSERT_GE(key, 0);
    ASSERT_EQ(pUpdate.count(), 1) << capture.all();
    EXPECT_EQ(cells(pUpdate.getrbl()->rb)[static_cast<size_t>(key)], L"2A");
    // Only the moved end point is a change.
    const int end = columnOf(pCols, L"11");
    EXPECT_EQ(cells(pUpdate.getrbl()->rb)[static_cast<size_t>(end)], L"4.0,4.0,0.0");
    ASSERT_EQ(pDelete.count(), 1);
    EXPECT_EQ(cells(pDelete.getrbl()->rb)[static_cast<size_t>(key)], L"2B");
    ASSERT_EQ(pAppend.count(), 1);
    EXPECT_EQ(cells(pAppend.getrbl()->rb)[static_cast<size_t>(key)], L"2C");
    // The base learnt the circle's radius and reactor columns.
    EXPECT_GE(columnOf(pCols, L"40"), 0);
    EXPECT_TRUE(capture.has(L"New group codes: 40,102")) << capture.all();
    EXPECT_EQ(CiMoxelDwgEngine::m_asDXF.GetSize(), 0);
}

TEST(Update, ChangeScriptIsTheDrawingPatch)
{
    Capture capture;
    EngineReset reset;
    TestAgent agent;
    DxfGrid tpl, edited;
    readFixture(tpl, L"template.dxf", true);
    readFixture(edited, L"edited.dxf", true);
    agent.serveGrid(tpl.rows, tpl.cols);
    // DataLoad writes this into group 5 of the link row, as the real reader does. It equals the
    // seed passed to update below.
    agent.serveSeed = L"30";
    CStringArray patch;
    CiMoxelDwgEngine::m_pasCmd = &patch;
    ModeScope mode(CiMoxelAgent::eChangeScript);
    ASSERT_TRUE(CiMoxelDwgEngine::update(&edited.rows, edited.cols, linkOf(L"30"))) << capture.all();
    CString text;
    for (INT_PTR i = 0; i < patch.GetSize(); ++i)
        text += patch[i] + L"\n";
    // Each pattern starts with a line feed, so it must match from the start of a line. A change
    // gives the key, the type in brackets, the group and the new value; a deletion stops after the
    // type; a new object has its type without brackets, followed by its groups.
    EXPECT_NE(text.Find(L"\n2A\t(LINE)\t11\t4.0,4.0,0.0\n"), -1) << std::string(CW2A(text));
    EXPECT_NE(text.Find(L"\n2B\t(LINE)\n"), -1);
    EXPECT_NE(text.Find(L"\n2C\tCIRCLE\t"), -1);
    // Without a file handed over, the base is the link's grid file.
    EXPECT_EQ(CiMoxelDwgEngine::m_sBaseFile, L"C:\\work\\d.dxf");
    EXPECT_EQ(CiMoxelDwgEngine::m_asDXF.GetSize(), 0);
}

TEST(Update, UnmatchableKeysAreReportedOnce)
{
    Capture capture;
    EngineReset reset;
    TestAgent agent;
    DxfGrid tpl, edited;
    readFixture(tpl, L"template.dxf", true);
    readFixture(edited, L"edited.dxf", true);
    // Two base rows with the same key.
    rbsetats(rblat(tpl.rows.getrbl(), tpl.rows.count() - 3)->rb, columnOf(tpl.cols, L".key"), L"2A", RTSTR, true);
    agent.serveGrid(tpl.rows, tpl.cols);
    Preview preview;
    IRbl& pUpdate = preview.update;
    CiMoxelEngine::m_sCommandFile = L"C:\\work\\base.dxf";
    EXPECT_FALSE(CiMoxelDwgEngine::update(&edited.rows, edited.cols, linkOf(L"30")));
    EXPECT_TRUE(capture.hasPrefix(L"Could not match .key values between drawings. ")) << capture.all();
    // The cause is kept apart from the printed message, in the delayed error text.
    EXPECT_EQ(CiMoxelEngine::m_sDelayedErrorMessage, L"Values in key columns (.key) are not unique.");
    // The keys are checked before any object is listed, so a refused update shows no partial
    // preview.
    EXPECT_EQ(pUpdate.count(), 0);
}

// ---- Loading the base ------------------------------------------------------------------------------

namespace {

// The snapshot file the program's reader hands out.
struct SnapshotFile {
    IRbl props, rows, cols;
    IRb header;
    int reads = 0;
};
// The reader hook is a plain function pointer without a context argument, so it finds its data in
// this global.
SnapshotFile g_file;

// Ignores the path, so the files named in the tests need not exist. The count of reads lets a test
// show that a path was refused before any reading.
bool readSnapshot(const wchar_t*, IRbl* links, IRbl* rows, IRbl* columns, IRb* header)
{
    ++g_file.reads;
    links->copy(g_file.props);
    rows->copy(g_file.rows);
    columns->copy(g_file.cols);
    *header = g_file.header;
    return true;
}

void snapshotFile(const wchar_t* owner, const wchar_t* sections)
{
    // props and rows are appended to below, so what an earlier case left must go first; cols is
    // overwritten by a copy.
    g_file.reads = 0;
    g_file.props.empty();
    g_file.rows.empty();
    g_file.header = IRb(3, owner, 0);
    g_file.props.append(IRb(2, L"C:\\work\\d.dwg", 300, sections, 0));
    g_file.cols.copy(snapshotColumns({L"5020", L"2", L"5"}));
    // The key x is not the form a section marker has, which makes rekeying visible when it
    // happens.
    g_file.rows.append(textRow({L"1", L"x", L"0,2", L"SECTION", L"ENTITIES", nullptr}));
    CiMoxelAgent::GetManager()->m_pfnReadData = readSnapshot;
}

} // namespace

TEST(BaseLoad, SnapshotFilesByExtensionOwnerAndSections)
{
    Capture capture;
    EngineReset reset;
    // The cases show the rules: the extension and the section names are compared without regard to
    // case; the owner in group 3 must be the drawing agent; and a missing link asks for all
    // sections, so it fits a snapshot with an empty section text but not one limited to ENTITIES.
    struct Case {
        const wchar_t* path;
        const wchar_t* owner;
        const wchar_t* sections;    // of the snapshot
        const wchar_t* wanted;      // of the caller's link; nullptr: no link
        bool ok;
        const wchar_t* message;
    } cases[] = {
        {L"C:\\b\\base.DXG", L"CiMoxelAgentDwg", L"", nullptr, true, nullptr},
        {L"C:\\b\\base.kvg", L"CiMoxelAgentDwg", L"entities", L"ENTITIES", true, nullptr},
        {L"C:\\b\\base.kvg", L"CiMoxelAgentCsv", L"", nullptr, false, L"C:\\b\\base.kvg is not a Korvane grid file."},
        {L"C:\\b\\base.kvg", L"CiMoxelAgentDwg", L"ENTITIES", nullptr, false,
         L"C:\\b\\base.kvg selected sections do not match: \"ENTITIES\" != \"* - All\""},
        {L"C:\\b\\base.kvg", L"CiMoxelAgentDwg", L"ENTITIES", L"TABLES", false,
         L"C:\\b\\base.kvg selected sections do not match: \"ENTITIES\" != \"TABLES\""},
    };
    for (const Case& c : cases) {
        messages().clear();
        snapshotFile(c.owner, c.sections);
        IRbl link;
        if (c.wanted)
            link.append(IRb(2, L"C:\\work\\d.dwg", 300, c.wanted, 0));
        IRbl rows, cols, props;
        // The last argument is false here. The next test passes true and sees the row keys
        // rewritten.
        bool ok = CiMoxelDwgEngine::dataload(c.path, L"", &rows, &cols, &props, c.wanted ? &link : nullptr, true,
                                             false);
        EXPECT_EQ(ok, c.ok) << std::wstring(c.path) << L" " << c.sections << capture.all();
        if (c.message) {
            EXPECT_TRUE(capture.has(c.message)) << capture.all();
        }
        if (ok) {
            EXPECT_EQ(rows.count(), 1);
            EXPECT_EQ(props.count(), 1);
        }
    }
}

TEST(BaseLoad, PreparedSnapshotIsRekeyed)
{
    Capture capture;
    EngineReset reset;
    snapshotFile(L"CiMoxelAgentDwg", L"");
    IRbl rows, cols;
    ASSERT_TRUE(CiMoxelDwgEngine::dataload(L"C:\\b\\base.dxg", L"", &rows, &cols, nullptr, nullptr, true, true))
        << capture.all();
    // The stored key x has become S and the section name, the marker form that joining and
    // comparing rely on. The two null arguments show that props and link may be left out.
    EXPECT_EQ(cells(rows.getrbl()->rb)[1], L"SENTITIES");
}

TEST(BaseLoad, OtherFilesAreNotFound)
{
    Capture capture;
    EngineReset reset;
    snapshotFile(L"CiMoxelAgentDwg", L"");
    for (const wchar_t* path : {L"C:\\b\\base.dwg", L"C:\\b\\base"}) {
        IRbl rows, cols;
        // A row put in beforehand shows that a refused path leaves the caller's lists alone.
        rows.append(textRow({L"kept"}));
        EXPECT_FALSE(CiMoxelDwgEngine::dataload(path, L"", &rows, &cols, nullptr, nullptr, true, true));
        EXPECT_TRUE(capture.has((L"Base drawing snapshot or DXF file not found: " + std::wstring(path)).c_str()));
        EXPECT_EQ(rows.count(), 1);
    }
    EXPECT_EQ(g_file.reads, 0);
}

TEST(BaseLoad, DxfBaseIsReadByTheAgentWithTheHandedOverSeed)
{
    Capture capture;
    EngineReset reset;
    TestAgent agent;
    agent.serve = true;
    agent.serveRows.append(textRow({L"1"}));
    agent.serveCols.append(IRb(1, L".key", 0));
    IRbl link;
    // Group 6 holds an old seed that must not reach the agent. With m_idHD 0 the agent sees an
    // empty text, and with 0x2A1 it sees 2A1, hexadecimal without a prefix.
    link.append(IRb(2, L"C:\\work\\d.dwg", 300, L"ENTITIES", 6, L"77", 0));
    struct Case {
        unsigned __int64 seed;
        const wchar_t* name;
        const wchar_t* group6;
        const wchar_t* message;
    } cases[] = {
        {0, L"", L"", L"Reading merge base: C:\\b\\base.dxf."},
        {0x2A1, L"merge base", L"2A1", L"Reading merge base: C:\\b\\base.dxf (merge base)."},
    };
    for (const Case& c : cases) {
        CiMoxelEngine::m_idHD = c.seed;
        IRbl rows, cols, props;
        props.append(IRb(1, L"earlier", 0));
        ASSERT_TRUE(CiMoxelDwgEngine::dataload(L"C:\\b\\base.dxf", c.name, &rows, &cols, &props, &link, true, true));
        // The messages are not cleared between the cases; the two texts differ and are compared
        // whole, so neither can pass for the other.
        EXPECT_TRUE(capture.has(c.message)) << capture.all();
        const resbuf* record = static_cast<resbuf*>(agent.lastLink);
        // The base takes the place of the drawing in group 2 and is the grid file in group 4 too,
        // while the section choice in group 300 is carried over from the caller's link.
        EXPECT_EQ(rbstring(rbfind(record, 2)), L"C:\\b\\base.dxf");
        EXPECT_EQ(rbstring(rbfind(record, 4)), L"C:\\b\\base.dxf");
        EXPECT_EQ(rbstring(rbfind(record, 5)), L"");
        EXPECT_EQ(rbstring(rbfind(record, 6)), c.group6);
        EXPECT_EQ(rbstring(rbfind(record, 300)), L"ENTITIES");
        // The link record follows what props held.
        ASSERT_EQ(props.count(), 2);
        EXPECT_EQ(rows.count(), 1);
    }
    // There is no ModeScope in this test to reset the seed, so it is done by hand.
    CiMoxelEngine::m_idHD = 0;
}
