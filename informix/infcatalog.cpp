// informix/infcatalog.cpp
//
// The Informix statement's part of the catalog results: the values the framework keeps for a
// catalog result reach the application through the conversion engine, like any fetched value.
#include "informix/infstmt.h"

#include "statement/baseconvert.h"

int InfStatement::convertCatalogValue(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out, const void* data,
                                      std::size_t length, int kind)
{
    return convertColumnValue(*this, column, cType, out, data, length, kind);
}
