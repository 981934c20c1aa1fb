// SiteSerials: System.Serial of each site profile for the end-to-end tests: the
// compiled-in identifiers (no configuration names others), and one that matches no
// profile.
#pragma once

namespace quorvane::testing {

struct Site {
  const char* name;
  const char* serial;
};

inline constexpr Site kSites[] = {
    {"Ordinary", "QV-SAMPLE-INSTALL-0001"},   {"SiteA", "QRV-SITEA-0000017"},
    {"SiteA1", "QRV-SITEA-0000017-A1"},       {"SiteA2", "QRV-SITEA-0000017-A2"},
    {"SiteA3", "QRV-SITEA-0000017-A3"},       {"SiteA4", "QRV-SITEA-0000017-A4"},
    {"SiteB", "QRV-SITEB-0000017"},           {"SiteC", "QRV-SITEC-0000017"},
    {"SiteD", "QRV-SITED-0000017"},           {"SiteE", "QRV-SITEE-0000017"},
    {"SiteDx", "QRV-SITED-0000017XTRA"},      {"SiteEx", "QRV-SITEE-0000017EXTRA"},
};

}  // namespace quorvane::testing
