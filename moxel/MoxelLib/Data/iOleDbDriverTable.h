// Private to the data engine (its driver lookups); its tests build the source, so that installed sets
// of their own are tried without a seam in the library.
#pragma once

#include "kvafx.h"
#include "iOleDbDriver.h"

// Whether the provider or driver of a row is installed.
using iOleDbDriverProbe = bool (*)(const iOleDbDriver& row);

// The recognised providers and drivers, ended by the null-product row.
iOleDbDriver* iOleDbDriverRows();
// Sets every row's installed flag by the probe, then iOleDbProvider's version texts from the first
// installed row of each family.
void iOleDbDriverMarkInstalled(iOleDbDriverProbe probe);
// The first installed row of a product (case-blind), else its last row, else null.
iOleDbDriver* iOleDbDriverOfProduct(const wchar_t* product);
// The CiMoxelOleDbEngine::eDsInstalled bits that the installed rows give a kind of data source.
int iOleDbDriverServedKinds(const wchar_t* kind);
