// Ids of the grid documents' resources: the two snapshot templates' document strings.
#pragma once

#define IDR_KV_GRID_TEMPLATE 201
#define IDR_KV_DXGRID_TEMPLATE 211
