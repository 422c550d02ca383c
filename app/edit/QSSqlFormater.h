// CQSSqlFormater: colouring of SQL scripts: words without case, -- and /* */ comments, quoted
// literals, the common statement words, types and functions.
#pragma once

#include "QSGenericFormater.h"

class CQSSqlFormater : public CQSGenericFormater {
    DECLARE_DYNAMIC(CQSSqlFormater)
public:
    CQSSqlFormater();
};
