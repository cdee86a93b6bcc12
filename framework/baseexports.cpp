// The exported ODBC functions.
