// The OLE DB headers define their GUIDs (schemas, property sets, dialects) in one place: here.
#define DBINITCONSTANTS
#include <oledb.h>
