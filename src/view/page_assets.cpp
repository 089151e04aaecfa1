#include "view/page_assets.h"

namespace view {

// Written by embed_page.cmake.
extern const PageAsset kPageAssets[];
extern const std::size_t kPageAssetCount;

const PageAsset* findPageAsset(const std::string& path) {
  const std::string wanted = path == "/" ? "/index.html" : path;
  for (std::size_t i = 0; i < kPageAssetCount; ++i)
    if (wanted == kPageAssets[i].path) return &kPageAssets[i];
  return nullptr;
}

}  // namespace view
