// The purchase and account-record operations of the service: packages, price and order
// (the gateway), the Alipay and WeChat Pay pages, usage, last order and order list.
#pragma once

class ReferenceService;

class PurchaseRoutes
{
public:
    static void install(ReferenceService &service);
};
