// Export control of the shared sources: they are compiled into korvane.dll (exported) and into the
// AutoCAD plug-in and the drawing database library (internal, KV_SHARED_STATIC).
#pragma once

#if defined(KV_SHARED_STATIC)
#define KVSHARED_API
#elif defined(KVLIB_BUILD)
#define KVSHARED_API __declspec(dllexport)
#else
#define KVSHARED_API __declspec(dllimport)
#endif
