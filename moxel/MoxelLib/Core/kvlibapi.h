// Export and import of the core library's classes, functions and static data.
#pragma once

#ifdef KVLIB_BUILD
#define KVLIB_API __declspec(dllexport)
#else
#define KVLIB_API __declspec(dllimport)
#endif
