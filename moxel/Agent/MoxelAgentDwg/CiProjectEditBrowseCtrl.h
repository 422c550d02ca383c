// CiProjectEditBrowseCtrl: the central workshare's folder edit; it tells a folder picked with its
// browse button from typing, so that the dialog can name the workshare after the project.
#pragma once

#include "kvafx.h"
#include "kveditbrowse.h"

class CiProjectEditBrowseCtrl : public CMFCEditBrowseCtrl {
public:
    void OnBrowse() override;

    bool m_bBrowsing = false; // set while the folder browser runs and its choice is applied
};
