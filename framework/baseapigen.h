// framework/baseapigen.h
//
// What the entries of the function table (baseapi.h) expand into: the parameter lists of both
// forms, the virtual operation declarations a handle class places in its body, and the answer
// of SQLGetFunctions. The exports and the default operations are expanded where they are
// defined (baseexports.cpp, baseapi.cpp) from the same pieces.
#pragma once

#include <cstdint>
#include <type_traits>

#include "framework/base.h"
#include "framework/baseapi.h"

// The character of a text parameter: SQLCHAR in the narrow form, SQLWCHAR in the wide one.
struct BaseChar;

template <class T, bool Wide>
struct BaseApiForm {
    using type = T;
};
template <bool Wide>
struct BaseApiForm<BaseChar*, Wide> {
    using type = std::conditional_t<Wide, SQLWCHAR, SQLCHAR>*;
};
template <class T>
using BaseNarrow = typename BaseApiForm<T, false>::type;
template <class T>
using BaseWide = typename BaseApiForm<T, true>::type;

// Walks of a parameter sequence (a)(b)(c): each step expands one pair and names the other step,
// which the next pair invokes, so a sequence of any length needs no recursion; the step left
// over at the end is pasted with _END into nothing.
#define BASE_API_END(...) BASE_API_END_(__VA_ARGS__)
#define BASE_API_END_(...) __VA_ARGS__##_END
#define BASE_API_REST(...) BASE_API_REST_(__VA_ARGS__)
#define BASE_API_REST_(first, ...) __VA_ARGS__

#define BASE_API_NARROW_A(type, name) , BaseNarrow<type> name BASE_API_NARROW_B
#define BASE_API_NARROW_B(type, name) , BaseNarrow<type> name BASE_API_NARROW_A
#define BASE_API_NARROW_A_END
#define BASE_API_NARROW_B_END
#define BASE_API_WIDE_A(type, name) , BaseWide<type> name BASE_API_WIDE_B
#define BASE_API_WIDE_B(type, name) , BaseWide<type> name BASE_API_WIDE_A
#define BASE_API_WIDE_A_END
#define BASE_API_WIDE_B_END
#define BASE_API_ARGS_A(type, name) , name BASE_API_ARGS_B
#define BASE_API_ARGS_B(type, name) , name BASE_API_ARGS_A
#define BASE_API_ARGS_A_END
#define BASE_API_ARGS_B_END

// The parameters of the narrow and the wide operation, and the arguments that call either. The
// _TAIL forms start with a comma, for a list that follows the handle.
#define BASE_API_NARROW_TAIL(parameters) BASE_API_END(BASE_API_NARROW_A parameters)
#define BASE_API_WIDE_TAIL(parameters) BASE_API_END(BASE_API_WIDE_A parameters)
#define BASE_API_ARGS_TAIL(parameters) BASE_API_END(BASE_API_ARGS_A parameters)
#define BASE_API_NARROW(parameters) BASE_API_REST(BASE_API_NARROW_TAIL(parameters))
#define BASE_API_WIDE(parameters) BASE_API_REST(BASE_API_WIDE_TAIL(parameters))
#define BASE_API_ARGS(parameters) BASE_API_REST(BASE_API_ARGS_TAIL(parameters))

// A handle class declares its operations with BASE_API_<SECTION>(BASE_API_DECLARE) in its body:
// every narrow form, and the twin of every wide form that has an operation.
#define BASE_API_DECLARE(function, id, operation, narrow, wide, parameters)                                            \
    virtual SQLRETURN operation(BASE_API_NARROW(parameters));                                                          \
    BASE_API_DECLARE_##wide(operation, parameters)
#define BASE_API_DECLARE_Built(operation, parameters) virtual SQLRETURN operation##W(BASE_API_WIDE(parameters));
#define BASE_API_DECLARE_Stub(operation, parameters) BASE_API_DECLARE_Built(operation, parameters)
#define BASE_API_DECLARE_Own(operation, parameters)
#define BASE_API_DECLARE_OwnTwin(operation, parameters) BASE_API_DECLARE_Built(operation, parameters)
#define BASE_API_DECLARE_None(operation, parameters)

// Whether the function with this SQL_API id is exported and built (its narrow form Built or Own):
// the driver's part of the SQLGetFunctions answer.
bool isBuiltFunction(std::uint16_t functionId);
