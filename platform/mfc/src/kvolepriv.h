// Private helpers shared by the OLE sources.
#pragma once

#include "kvafx.h"

// The class id of the template server connected to the template; false when none is.
bool kvTemplateClassID(const CDocTemplate* pTemplate, CLSID* pClassID);
