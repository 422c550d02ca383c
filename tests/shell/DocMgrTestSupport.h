// The document manager tests' program: the application with the program's document manager and
// templates over the document classes that exist (a drawing snapshot stand-in under ".kvg", the
// Basic and JavaScript script documents, the script, text and patch text documents), a main MDI
// frame, services and a results callback that record what reaches them, and a temp folder.
#pragma once

#include "kvafx.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelDoc.h"
#include "CiMoxelDocManager.h"
#include "CiMoxelMultiDocTemplate.h"
#include "QSAppServices.h"
#include "CiMoxelApp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#define IDR_DM_MAIN 128
#define IDR_DM_SNAPSHOT 201
#define IDR_DM_BASIC 202
#define IDR_DM_TEXT 204
#define IDR_DM_SCRIPT 207
#define IDR_DM_JAVASCRIPT 209
#define IDR_DM_PATCH 210
#define IDR_DM_MACROMENU 300

namespace docmgrtest {

// Stands in for the drawing snapshot document: one line of text.
class SnapDoc : public CiMoxelDoc {
    DECLARE_DYNCREATE(SnapDoc)
public:
    void Serialize(CArchive& ar) override;
    CString m_strText;
    // What the new-document hook saw: the request's first string.
    CString m_strRequest1;
};

class SnapView : public CView {
    DECLARE_DYNCREATE(SnapView)
public:
    void OnDraw(CDC* pDC) override;
};

// The program's application object without its start-up: the tests build the manager, templates
// and frame themselves, and put their own agents in m_agents.
class TestApp : public CiMoxelApp {
public:
    TestApp();
    ~TestApp() override;
};

// An agent that reads one file type and makes no document itself (a new grid asks it through the
// request).
class SurveyAgent : public CiMoxelAgent {
    DECLARE_DYNCREATE(SurveyAgent)
public:
    CString GetName() override { return L"Survey Reader"; }
    CString GetFileFilter(const wchar_t*, CString*, CString*) override { return L"Survey files (*.svy)|*.svy|"; }
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*) override { return false; }
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
};
class LevelAgent : public SurveyAgent {
    DECLARE_DYNCREATE(LevelAgent)
public:
    CString GetName() override { return L"Level Book"; }
    CString GetFileFilter(const wchar_t*, CString*, CString*) override { return L"Level books (*.lvb)|*.lvb|Surveys (*.svy)|*.svy|"; }
};

class Services : public CQSAppServices {
public:
    void Output(const wchar_t* text, int flags) override;
    bool said(const std::wstring& part, int flags = 0) const;
    std::vector<std::pair<std::wstring, int>> m_out;
};

class DocMgrFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void pump();
    // Saves build/captures/<prefix>-<test>.bmp of the main frame.
    void capture(const wchar_t* prefix);
    // A file in the temp folder with the bytes.
    std::wstring file(const std::wstring& name, const std::string& bytes);
    // A script module in the archive form.
    std::wstring moduleFile(const std::wstring& name, const wchar_t* text, bool js);
    // Whether a results-callback text (PrintMessage, PrintError) contained part.
    static bool printed(const std::wstring& part);
    int openCount();
    bool visible(CDocument* doc);
    CDocTemplate* tmpl(UINT id);

    TestApp m_app;
    Services m_services;
    kvtest::TempFolder m_folder;
    CMDIFrameWnd* m_main = nullptr;
    CiMoxelDocManager* m_mgr = nullptr;
    static std::vector<std::wstring> s_printed;
};

} // namespace docmgrtest
