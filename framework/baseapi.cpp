// framework/baseapi.cpp
//
// What the function table (baseapi.h) defines by itself: the default of every operation not built
// yet, which runs the handle's call bracket and answers SQL_ERROR with HYC00, and the ids that
// SQLGetFunctions may offer. Marking an entry Built removes its default here and offers its id, so
// an operation is written exactly when the table says so, or the library does not link.
#include "framework/baseapigen.h"
#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/basestmt.h"

#define BASE_API_DEFAULT(type, function, id, operation, narrow, wide, parameters)                                      \
    BASE_API_DEFAULT_##narrow(type, SQL_API_SQL##id, operation, BASE_API_NARROW(parameters))                           \
        BASE_API_DEFAULT_##wide(type, SQL_API_SQL##id, operation##W, BASE_API_WIDE(parameters))
#define BASE_API_DEFAULT_Stub(type, api, operation, ...)                                                               \
    SQLRETURN type::operation(__VA_ARGS__) { return notImplemented(api); }
#define BASE_API_DEFAULT_OwnStub(type, api, operation, ...) BASE_API_DEFAULT_Stub(type, api, operation, __VA_ARGS__)
#define BASE_API_DEFAULT_Built(...)
#define BASE_API_DEFAULT_Own(...)
#define BASE_API_DEFAULT_OwnTwin(...)
#define BASE_API_DEFAULT_None(...)

#define BASE_API_DEFAULT_ENVIRONMENT(...) BASE_API_DEFAULT(BaseEnv, __VA_ARGS__)
#define BASE_API_DEFAULT_CONNECTION(...) BASE_API_DEFAULT(BaseConnection, __VA_ARGS__)
#define BASE_API_DEFAULT_STATEMENT(...) BASE_API_DEFAULT(BaseStatement, __VA_ARGS__)
#define BASE_API_DEFAULT_DESCRIPTOR(...) BASE_API_DEFAULT(BaseDescriptor, __VA_ARGS__)

BASE_API_ENVIRONMENT(BASE_API_DEFAULT_ENVIRONMENT)
BASE_API_CONNECTION(BASE_API_DEFAULT_CONNECTION)
BASE_API_STATEMENT(BASE_API_DEFAULT_STATEMENT)
BASE_API_DESCRIPTOR(BASE_API_DEFAULT_DESCRIPTOR)

// One case per ODBC function of the table, so that an id listed twice does not compile. The
// driver manager maps the ODBC 2 functions (SQLAllocConnect, SQLError, SQLTransact, ...) onto
// these itself and answers SQLDataSources and SQLDrivers on its own; no id of theirs is offered.
#define BASE_API_CASE(function, id, operation, narrow, wide, parameters) BASE_API_CASE_##narrow(SQL_API_SQL##id)
#define BASE_API_CASE_HANDWRITTEN(function, id, wide) BASE_API_CASE_Own(SQL_API_SQL##id)
#define BASE_API_CASE_Built(api)                                                                                       \
    case api:                                                                                                          \
        return true;
#define BASE_API_CASE_Own(api) BASE_API_CASE_Built(api)
#define BASE_API_CASE_Stub(api)                                                                                        \
    case api:                                                                                                          \
        return false;
#define BASE_API_CASE_OwnStub(api) BASE_API_CASE_Stub(api)

bool isBuiltFunction(std::uint16_t functionId)
{
    switch (functionId) {
        BASE_API_ENVIRONMENT(BASE_API_CASE)
        BASE_API_CONNECTION(BASE_API_CASE)
        BASE_API_STATEMENT(BASE_API_CASE)
        BASE_API_DESCRIPTOR(BASE_API_CASE)
        BASE_API_HANDWRITTEN(BASE_API_CASE_HANDWRITTEN)
    default: return false;
    }
}
