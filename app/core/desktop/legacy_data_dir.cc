#include "app/core/desktop/legacy_data_dir.h"

namespace kelvara {

Task<void> migrateLegacyLinuxDataDir() { return readyTask(); }

}  // namespace kelvara
