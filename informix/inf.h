// informix/inf.h
//
// The Informix driver's chief header. Map of the folder:
//   infconn     InfConnection: the driver's connection (keywords, connect, errors, texts)
//   infinfo     the driver's SQLGetInfo table and answers, its functions and version text
//   infattr     the driver's connection attributes: current catalog, isolation, cursor stability
//   infstmt     InfStatement: the driver's statement
//   infdriver   the BaseDriver this library installs
//
// This is the only folder that reaches the SQLI client (sqli/).
#pragma once

#include "informix/infconn.h"
#include "informix/infstmt.h"
