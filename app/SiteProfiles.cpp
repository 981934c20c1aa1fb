#include "app/SiteProfiles.h"

#include <cstddef>

namespace quorvane {
namespace {

// Lengths the matching rules rely on: family A is recognised by SiteA's first 17
// characters, the begins-with test by SiteA1's first 20.
constexpr size_t kFamilyALength = 17;
constexpr size_t kSiteA1Length = 20;
// The identifiers of the base profiles (SiteA..SiteE); SiteDx and SiteEx add 4 and 5.
constexpr size_t kBaseIdentifierLength = 17;

constexpr std::array<std::string_view, 11> kNames = {
    "SiteA", "SiteA1", "SiteA2", "SiteA3", "SiteA4", "SiteB",
    "SiteC", "SiteD",  "SiteE",  "SiteDx", "SiteEx"};

// Compiled-in identifiers, used for every profile the configuration does not name.
// They keep the lengths and prefixes of the real identifiers so that the family and
// begins-with tests behave as they do at the sites.
constexpr std::string_view kDefaultA = "QRV-SITEA-0000017";  // 17
constexpr std::string_view kDefaultB = "QRV-SITEB-0000017";
constexpr std::string_view kDefaultC = "QRV-SITEC-0000017";
constexpr std::string_view kDefaultD = "QRV-SITED-0000017";
constexpr std::string_view kDefaultE = "QRV-SITEE-0000017";

size_t Index(SiteProfile p) { return static_cast<size_t>(p); }

// The identifier column is read without trailing blanks; callers that hand over a
// raw text get the same treatment. Leading blanks are kept: they prevent a match.
std::string_view TrimTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool SamePrefix(std::string_view identifier, std::string_view profileId, size_t length) {
  if (identifier.size() < length || profileId.size() < length) return false;
  return identifier.substr(0, length) == profileId.substr(0, length);
}

}  // namespace

std::string_view ProfileName(SiteProfile p) { return kNames[Index(p)]; }

std::optional<SiteProfile> ProfileFromName(std::string_view name) {
  for (SiteProfile p : kAllSiteProfiles)
    if (kNames[Index(p)] == name) return p;
  return std::nullopt;
}

std::size_t ExpectedIdentifierLength(SiteProfile p) {
  switch (p) {
    case SiteProfile::SiteA1:
    case SiteProfile::SiteA2:
    case SiteProfile::SiteA3:
    case SiteProfile::SiteA4:
      return kSiteA1Length;
    case SiteProfile::SiteDx:
      return kBaseIdentifierLength + 4;
    case SiteProfile::SiteEx:
      return kBaseIdentifierLength + 5;
    default:
      return kBaseIdentifierLength;
  }
}

SiteIdentifiers::SiteIdentifiers() {
  const std::string a(kDefaultA);
  const std::string d(kDefaultD);
  const std::string e(kDefaultE);
  ids_[Index(SiteProfile::SiteA)] = a;
  ids_[Index(SiteProfile::SiteA1)] = a + "-A1";
  ids_[Index(SiteProfile::SiteA2)] = a + "-A2";
  ids_[Index(SiteProfile::SiteA3)] = a + "-A3";
  ids_[Index(SiteProfile::SiteA4)] = a + "-A4";
  ids_[Index(SiteProfile::SiteB)] = std::string(kDefaultB);
  ids_[Index(SiteProfile::SiteC)] = std::string(kDefaultC);
  ids_[Index(SiteProfile::SiteD)] = d;
  ids_[Index(SiteProfile::SiteE)] = e;
  ids_[Index(SiteProfile::SiteDx)] = d + "XTRA";
  ids_[Index(SiteProfile::SiteEx)] = e + "EXTRA";
}

void SiteIdentifiers::Set(SiteProfile p, std::string identifier) { ids_[Index(p)] = std::move(identifier); }

const std::string& SiteIdentifiers::Of(SiteProfile p) const { return ids_[Index(p)]; }

bool SiteIdentifiers::Is(SiteProfile p, std::string_view identifier) const {
  return TrimTrailingBlanks(identifier) == ids_[Index(p)];
}

bool SiteIdentifiers::IsFamilyA(std::string_view identifier) const {
  return SamePrefix(TrimTrailingBlanks(identifier), Of(SiteProfile::SiteA), kFamilyALength);
}

bool SiteIdentifiers::BeginsWithSiteA1(std::string_view identifier) const {
  return SamePrefix(TrimTrailingBlanks(identifier), Of(SiteProfile::SiteA1), kSiteA1Length);
}

}  // namespace quorvane
