// Order site rules: which of the order pass's site-dependent rules apply at a site.
//
// Computed from the installation identifier and company code as read at the start of
// an order (nothing writes System during the run, so one reading serves every test of
// that order). Whole-identifier matches everywhere except the production closing
// rule, which applies to the whole of family A.
#pragma once

#include <string_view>

#include "app/SiteProfiles.h"

namespace quorvane {

struct OrderSiteRules {
  bool skipClosedAndShipped = false;    // SiteA1: closed orders with shipments are left alone
  bool addProductTotals = false;        // SiteA, SiteA3, SiteC: Product rows add to production
  bool shippedNeedsShippedHeader = false;  // SiteA2, SiteC, SiteB unless company "02"
  bool commPaidWhenShipped = false;     // all but SiteA and SiteD
  bool closeWhenShipped = false;        // all but SiteD
  bool closeWhenProduced = false;       // family A
  bool commPaidByFinishedStock = false;  // SiteA
};

// The company code at which SiteB counts every shipment line as shipped.
inline constexpr std::string_view kCompanyShipsAllLines = "02";

OrderSiteRules OrderSiteRulesFor(const SiteIdentifiers& sites, std::string_view identifier,
                                 std::string_view company);

}  // namespace quorvane
