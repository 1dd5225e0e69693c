// The line operations of the service: provinces, cities, the paged and searched line list,
// a random line, and complaints about a line.
#pragma once

class ReferenceService;

class LineRoutes
{
public:
    static void install(ReferenceService &service);
};
