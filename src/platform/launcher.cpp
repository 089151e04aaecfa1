// The launcher's rules that every system shares.
#include "platform/launcher.h"

namespace platform {

bool consoleMadeForProcess(const std::vector<std::uint32_t>& attached,
                           std::uint32_t self) {
  return attached.size() == 1 && attached.front() == self;
}

}  // namespace platform
