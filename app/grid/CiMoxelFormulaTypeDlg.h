// CiMoxelFormulaTypeDlg: "Formula" (dialog 382), the choice of what the selected cells hold: their
// column's formula (Column Default), a global, column or cell procedure, an expression, or none (the
// computed values frozen as texts). OK closes with IDOK, "&Edit" with 100 (the kind's editor next).
#pragma once

#include "kvafx.h"

class CiMoxelFormulaTypeDlg : public CDialogEx {
public:
    enum : int { kColumnDefault = -1 };
    enum : INT_PTR { kEdit = 100 };

    explicit CiMoxelFormulaTypeDlg(CWnd* pParent = nullptr);

    int m_nChosen = kColumnDefault; // in: the current choice; out: the one chosen
    int m_nColumnType = 0;          // the column's formula type, shown beside Column Default
    // The radio buttons' states, exchanged with the dialog: Global, Column, Cell, Expression, None,
    // Column Default.
    BOOL m_bGlobal = FALSE, m_bColumn = FALSE, m_bCell = FALSE, m_bExpression = FALSE, m_bNone = FALSE,
         m_bDefault = FALSE;

    // The choice the radio states give: Column Default, then each later set radio winning.
    int ReadChoice() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnEdit();
    afx_msg void OnRadio();

private:
    // "&Edit" only for a kind with an editor: not None, and Column Default only over a formula column.
    void enableEdit();
    void close(INT_PTR result);

    DECLARE_MESSAGE_MAP()
};
