// Ids of the application object's resources: the document templates' strings and its messages.
#pragma once

#define IDR_KV_BASIC_TEMPLATE 202
#define IDR_KV_TEXT_TEMPLATE 204
#define IDR_KV_SCR_TEMPLATE 207
#define IDR_KV_JAVASCRIPT_TEMPLATE 209
#define IDR_KV_PATCH_TEMPLATE 210
#define IDP_KV_OLE_INIT_FAILED 230
#define IDP_KV_FAILED_TO_REGISTER 61833
