#pragma once

// How the global throwing forms of operator new fail (NewDelete.cpp): after the report they return
// null where the compiler tests every new-expression's result (gcc's -fcheck-new), and throw
// std::bad_alloc where it cannot be told to (clang before 17 takes those forms to never return null).
#if defined(__clang__) && __clang_major__ < 17
#define ZOLVA_NEW_THROWS_ON_FAILURE 1
#else
#define ZOLVA_NEW_THROWS_ON_FAILURE 0
#endif
