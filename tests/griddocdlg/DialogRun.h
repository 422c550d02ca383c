// What both dialog tests share: a dialog shown for real through the modal seam and driven by steps,
// and the message boxes the seam answered meanwhile.
#pragma once

#include "kvafx.h"
#include "DlgInput.h"
#include "Driver.h"
#include "kvmodal.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gridocdlg {

// Shows the dialog for real (the seam's first answer); the further answers go to the modal UI it
// opens in turn (file dialogs, message boxes). The seam stays installed for the caller's checks.
inline INT_PTR runShown(CDialog& dlg, std::vector<kvtest::Driver::Step> steps, std::vector<int> answers = {})
{
    KvModal::Install();
    KvModal::Push(KvModal::answerShow);
    for (int answer : answers)
        KvModal::Push(answer);
    INT_PTR result;
    {
        kvtest::Driver driver(std::move(steps));
        result = dlg.DoModal();
        EXPECT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    }
    return result;
}

// The texts of the message boxes the seam answered since it was installed.
inline std::vector<std::wstring> boxTexts()
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < KvModal::GetCount(); ++i)
        if (KvModal::GetRecord(i).kind == KvModal::kindMessageBox)
            texts.push_back(KvModal::GetRecord(i).text.GetString());
    return texts;
}

} // namespace gridocdlg
