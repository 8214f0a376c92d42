#pragma once
// The one list of every module's part of the client's tables (client/core/AppTables.h): the
// program calls it before it starts; test programs and fuzz targets call it before they build
// an application. Calling it again adds nothing twice.
void AddFeatures();
