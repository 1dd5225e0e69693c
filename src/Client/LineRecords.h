// Between the service's line records and the lines the client keeps (favourites, recent
// lines, the address history): the fields a kept line has, taken from either answer.
#pragma once

#include "Network/RandomLine.h"
#include "Network/ServiceLine.h"
#include "Storage/SavedLine.h"

class LineRecords
{
public:
    static SavedLine saved(const ServiceLine &line);
    static SavedLine saved(const RandomLine &line);
    // The kept line as the record the line screens and the connection cycle pass around.
    static ServiceLine record(const SavedLine &line);
};
