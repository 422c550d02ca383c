// The modal UI seam: message boxes, with a scripted test hook and a batch mode.
#include "kvafx.h"
#include <deque>
#include <mutex>
#include <vector>

namespace {

// The one state behind all KvModal functions, guarded by lock. The switches installed and batch
// decide whether Intercept answers for the user, answers is the queue of scripted replies, used
// oldest first, and records lists what was asked. DoMessageBox goes through Intercept before
// showing a real box, and other dialogs can do the same.
struct ModalState {
    std::mutex lock;
    bool installed = false;
    bool batch = false;
    KvModal::BatchAnswerer answerer = nullptr;
    std::deque<int> answers;
    std::vector<KvModalRecord> records;
};

ModalState& state()
{
    // Allocated once and never freed, so a message box shown during shutdown still finds a valid
    // lock.
    static ModalState* s = new ModalState;
    return *s;
}

} // namespace

// Starts a fresh script: answers and records left from an earlier run are dropped.
void KvModal::Install()
{
    ModalState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.installed = true;
    s.answers.clear();
    s.records.clear();
}

// Unused answers are dropped, but the records stay so that they can still be read afterwards.
void KvModal::Remove()
{
    ModalState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.installed = false;
    s.answers.clear();
}

bool KvModal::IsInstalled()
{
    ModalState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.installed;
}

void KvModal::Push(int answer)
{
    ModalState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.answers.push_back(answer);
}

int KvModal::QueuedCount()
{
    ModalState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return (int)s.answers.size();
}

void KvModal::SetBatch(bool batch)
{
    ModalState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.batch = batch;
}

void KvModal::SetBatchAnswerer(BatchAnswerer answerer)
{
    ModalState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.answerer = answerer;
}

bool KvModal::IsBatch()
{
    ModalState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.batch;
}

int KvModal::GetCount()
{
    ModalState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return (int)s.records.size();
}

// Returns a copy, which stays valid when the records are cleared or grow. An index out of range
// throws.
KvModalRecord KvModal::GetRecord(int index)
{
    ModalState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (index < 0 || index >= (int)s.records.size()) AfxThrowInvalidArgException();
    return s.records[(size_t)index];
}

void KvModal::ClearRecords()
{
    ModalState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.records.clear();
}

// Returns true with the answer in pAnswer when no real dialog is to be shown, and false when the
// caller must show it. Scripted answers come first, and the batch answerer is asked only while no
// script is installed. If neither supplies an answer, the default applies.
bool KvModal::Intercept(Kind kind, LPCWSTR text, LPCWSTR caption, UINT flags, int defaultAnswer, int* pAnswer)
{
    ModalState& s = state();
    KvModalRecord record{kind, CString(text), CString(caption), flags, defaultAnswer};
    BatchAnswerer answerer = nullptr;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (!s.installed && !s.batch) return false;
        if (s.installed && !s.answers.empty()) {
            record.answer = s.answers.front();
            s.answers.pop_front();
        }
        // The pointer is copied under the lock so that it can be called after the lock is
        // released.
        if (!s.installed) answerer = s.answerer;
    }
    // Outside the lock: the answerer may show text that reaches this seam again.
    if (answerer) record.answer = answerer(record);
    {
        std::lock_guard<std::mutex> g(s.lock);
        // Recorded after the answerer has run, so a message raised inside it appears before the
        // outer one.
        s.records.push_back(record);
    }
    // answerShow asks for the real dialog, yet the request has been recorded all the same.
    if (record.answer == answerShow) return false;
    if (pAnswer) *pAnswer = record.answer;
    return true;
}

// Returns the button that Enter would press. The arrays list the buttons in the order the box
// shows them, and an unknown type is treated as a plain OK box.
int KvModal::DefaultMessageBoxAnswer(UINT nType)
{
    static const int ok[] = {IDOK};
    static const int okCancel[] = {IDOK, IDCANCEL};
    static const int abortRetryIgnore[] = {IDABORT, IDRETRY, IDIGNORE};
    static const int yesNoCancel[] = {IDYES, IDNO, IDCANCEL};
    static const int yesNo[] = {IDYES, IDNO};
    static const int retryCancel[] = {IDRETRY, IDCANCEL};
    static const int cancelTryContinue[] = {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    const int* buttons = ok;
    int count = 1;
    switch (nType & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = okCancel; count = 2; break;
    case MB_ABORTRETRYIGNORE: buttons = abortRetryIgnore; count = 3; break;
    case MB_YESNOCANCEL: buttons = yesNoCancel; count = 3; break;
    case MB_YESNO: buttons = yesNo; count = 2; break;
    case MB_RETRYCANCEL: buttons = retryCancel; count = 2; break;
    case MB_CANCELTRYCONTINUE: buttons = cancelTryContinue; count = 3; break;
    default: break;
    }
    // The default button number sits in bits 8 to 11. MB_YESNO with MB_DEFBUTTON2 gives index 1
    // and so IDNO. MB_OKCANCEL with MB_DEFBUTTON3 gives 2, which is past its two buttons, so it
    // falls back to IDOK.
    int index = (int)((nType & MB_DEFMASK) >> 8);
    if (index >= count) index = 0;
    return buttons[index];
}

int CWinApp::DoMessageBox(LPCWSTR lpszPrompt, UINT nType, UINT nIDPrompt)
{
    LPCWSTR caption = m_pszAppName ? m_pszAppName : L"";
    int answer;
    if (KvModal::Intercept(KvModal::kindMessageBox, lpszPrompt, caption, nType, KvModal::DefaultMessageBoxAnswer(nType), &answer))
        return answer;
    // An icon is chosen from the button set only if the caller gave none. This comes after
    // Intercept, so a record shows the flags as they were passed in.
    if ((nType & MB_ICONMASK) == 0) {
        switch (nType & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL: nType |= MB_ICONEXCLAMATION; break;
        case MB_YESNO:
        case MB_YESNOCANCEL: nType |= MB_ICONQUESTION; break;
        case MB_ABORTRETRYIGNORE:
        case MB_RETRYCANCEL: break;
        default: break;
        }
    }
    HWND owner = GetActiveWindow();
    return MessageBoxW(owner, lpszPrompt ? lpszPrompt : L"", caption, nType);
}

int AFXAPI AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT nIDHelp)
{
    CWinApp* app = AfxGetApp();
    return app->DoMessageBox(lpszText, nType, nIDHelp);
}

// If the string resource is missing, the ID itself is shown, as in "Message 123". A help ID of -1
// is replaced by the prompt's ID.
int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    CString text;
    if (!text.LoadString(nIDPrompt)) text.Format(L"Message %u", nIDPrompt);
    return AfxMessageBox(text, nType, nIDHelp == (UINT)-1 ? nIDPrompt : nIDHelp);
}
