// The reference service's beacon at "quessa/bg.gif", as the public file hosts would serve it.
#pragma once

class ReferenceService;

class BeaconRoute
{
public:
    // Builds the beacon on every request from the service's settings and its beaconDomains
    // option, or from the service's own address when that option is empty.
    static void install(ReferenceService &service);
};
