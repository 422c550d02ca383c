// Ids of the application's settings and registration texts (CiMoxelAppSettings.rc).
#pragma once

#define IDS_KV_REGISTER_ADMIN 61834
