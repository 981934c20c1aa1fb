// Site profiles: the few business rules that differ by site are selected by the
// installation identifier stored in System.Serial.
//
// The identifier text of each profile is deployment configuration ([sites] of the
// configuration file); profiles not configured take compiled-in defaults that keep
// the lengths and prefixes the rules rely on (SiteA 17 characters; SiteA1..A4 SiteA's
// plus 3; SiteB..SiteE 17; SiteDx SiteD's plus 4; SiteEx SiteE's plus 5).
//
// Three tests: Is (whole match, exact and case-sensitive after trailing blanks are
// removed from the identifier), IsFamilyA (the first 17 characters equal SiteA's) and
// BeginsWithSiteA1 (the first 20 characters equal SiteA1's).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

enum class SiteProfile { SiteA, SiteA1, SiteA2, SiteA3, SiteA4, SiteB, SiteC, SiteD, SiteE, SiteDx, SiteEx };

inline constexpr std::array<SiteProfile, 11> kAllSiteProfiles = {
    SiteProfile::SiteA,  SiteProfile::SiteA1, SiteProfile::SiteA2, SiteProfile::SiteA3,
    SiteProfile::SiteA4, SiteProfile::SiteB,  SiteProfile::SiteC,  SiteProfile::SiteD,
    SiteProfile::SiteE,  SiteProfile::SiteDx, SiteProfile::SiteEx};

std::string_view ProfileName(SiteProfile p);                   // "SiteA1"
std::optional<SiteProfile> ProfileFromName(std::string_view);  // exact name
// The length of P's identifier at the sites: 17 for SiteA..SiteE, 20 for SiteA1..A4,
// 21 for SiteDx, 22 for SiteEx.
std::size_t ExpectedIdentifierLength(SiteProfile p);

class SiteIdentifiers {
 public:
  SiteIdentifiers();  // compiled-in defaults for every profile

  void Set(SiteProfile p, std::string identifier);
  const std::string& Of(SiteProfile p) const;

  // IDENTIFIER is System.Serial as read through the dataset (trailing blanks removed).
  bool Is(SiteProfile p, std::string_view identifier) const;
  bool IsFamilyA(std::string_view identifier) const;
  bool BeginsWithSiteA1(std::string_view identifier) const;

 private:
  std::array<std::string, 11> ids_;
};

}  // namespace quorvane
