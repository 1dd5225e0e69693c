// What the service offers around the account: its web addresses, the health check, the jump
// page of the help and password links, its web pages, and the public-address lookups.
#pragma once

class ReferenceService;

class ClientRoutes
{
public:
    static void install(ReferenceService &service);
};
