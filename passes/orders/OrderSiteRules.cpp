/*
 * Turns one installation identifier and company code into the order pass's site flags. Each flag
 * is a fixed combination of whole-identifier profile tests, except closeWhenProduced, which tests
 * membership of family A.
 */
#include "passes/orders/OrderSiteRules.h"

namespace quorvane {

OrderSiteRules OrderSiteRulesFor(const SiteIdentifiers& sites, std::string_view identifier,
                                 std::string_view company) {
  const auto is = [&](SiteProfile p) { return sites.Is(p, identifier); };
  OrderSiteRules r;
  r.skipClosedAndShipped = is(SiteProfile::SiteA1);
  r.addProductTotals = is(SiteProfile::SiteA) || is(SiteProfile::SiteA3) || is(SiteProfile::SiteC);
  // SiteB depends on the company as well: company "02" (kCompanyShipsAllLines) leaves this flag
  // off at SiteB, and any other company turns it on.
  r.shippedNeedsShippedHeader = (is(SiteProfile::SiteB) && company != kCompanyShipsAllLines) ||
                                is(SiteProfile::SiteC) || is(SiteProfile::SiteA2);
  r.commPaidWhenShipped = !is(SiteProfile::SiteA) && !is(SiteProfile::SiteD);
  r.closeWhenShipped = !is(SiteProfile::SiteD);
  r.closeWhenProduced = sites.IsFamilyA(identifier);
  r.commPaidByFinishedStock = is(SiteProfile::SiteA);
  return r;
}

}  // namespace quorvane
