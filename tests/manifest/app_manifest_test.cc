/*
 * Checks that the manifest built from the embedded asset table carries the identity constants, its
 * switches, one default window icon and two page scripts. It also checks that build_package_info
 * throws std::runtime_error for a version SemVer cannot read.
 */
#include "manifest/app_manifest.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "manifest/embedded_asset_table.h"
#include "manifest/identity.h"

namespace korvel::manifest {
namespace {

TEST(AppManifest, CarriesTheIdentityAndItsSwitches) {
  const auto manifest = build_app_manifest(embedded_asset_table());
  EXPECT_EQ(manifest.config.product_name, kProductName);
  EXPECT_EQ(manifest.config.version, kVersion);
  EXPECT_EQ(manifest.config.identifier, kIdentifier);
  EXPECT_TRUE(manifest.config.global_page_scripts);
  EXPECT_FALSE(manifest.config.content_security_policy);
  EXPECT_FALSE(manifest.config.freeze_prototype);
  EXPECT_FALSE(manifest.config.isolation);
  EXPECT_TRUE(manifest.config.extra_security_headers.empty());
  EXPECT_TRUE(manifest.config.windows.empty());
  EXPECT_FALSE(manifest.config.tray_from_config);

  EXPECT_EQ(manifest.package_info.name, kProductName);
  // The configured version must be one that SemVer reads, and read to the same numbers.
  const auto version = net::SemVer::parse(kVersion);
  ASSERT_TRUE(version) << kVersion;
  EXPECT_EQ(manifest.package_info.version, *version);
  EXPECT_EQ(manifest.package_info.authors, kAuthors);
  EXPECT_EQ(manifest.package_info.description, kDescription);

  // The manifest refers to the same table it was built from, not a copy.
  EXPECT_EQ(manifest.assets, &embedded_asset_table());
  ASSERT_TRUE(manifest.default_window_icon);
  EXPECT_FALSE(manifest.app_icon);
  EXPECT_FALSE(manifest.tray_icon);
  EXPECT_EQ(manifest.page_scripts.size(), 2u);
}

TEST(AppManifest, RefusesAVersionThatIsNotSemantic) {
  // "1.1" has no patch number, so it is not a semantic version.
  EXPECT_THROW(build_package_info("x", "1.1"), std::runtime_error);
}

}  // namespace
}  // namespace korvel::manifest
