// Export and import of the core library's classes, functions and static data.
#pragma once

#ifdef KVLIB_BUILD
#define KVLIB_API __declspec(dllexport)
#elif defined(KVLIB_STATIC)
// Sources of the library compiled into another module (the AutoCAD plug-in's patch reader).
#define KVLIB_API
#else
#define KVLIB_API __declspec(dllimport)
#endif
